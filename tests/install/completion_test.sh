#!/bin/bash
# bash completion of KORVU's programs as bash-completion runs it: the options of each program's
# --help, and for an option's value the files of its kind, a folder, a word or nothing.
#   completion_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd)
. /usr/share/bash-completion/bash_completion
. "$source_dir/completion/korvu.bash"
export PATH="$bin_dir:$PATH"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
touch prog.s19 LOUD.S19 prog.elf prog.asm prog.s prog.lst korvu.sav pins.stim io.def md.chat notes.txt help.hlp KORVU.CFG out.png
mkdir folder

# The completions of a command line whose last word is being typed, sorted, on one line.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _korvu_complete "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

status=0
check() {  # expected, then the command line
    local expected=$1
    shift
    local got
    got=$(complete_words "$@")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$*' completes to '$got', not '$expected'"
        status=1
    fi
}

# Program files by kind, folders to go into beside them.
check "LOUD.S19 folder prog.s19" korvu -s ''
check "folder korvu.sav" korvu -r ''
check "LOUD.S19 folder prog.asm prog.elf prog.s19" korvu-run ''
check "LOUD.S19 folder prog.asm prog.elf prog.s19" korvu-trace --quiet ''
check "folder pins.stim" korvu-run --stimulus ''
check "folder md.chat" korvu-run --sci-script ''
check "folder io.def" korvu-run --io-screen ''
check "folder out.png" korvu-run --io-screen io.def --io-png ''
check "folder" addemo --png ''
# Any file where --help shows FILE, and no file for a value of another kind.
check "KORVU.CFG LOUD.S19 folder help.hlp io.def korvu.sav md.chat notes.txt out.png pins.stim prog.asm prog.elf prog.lst prog.s prog.s19" \
    korvu-run --trace ''
check "" korvu-run --device ''
check "" korvu-run --expect-sci ''
check "LOUD.S19 folder prog.asm prog.elf prog.s19" korvu-run --until-wai ''
check "folder notes.txt" korvu-mkhlp ''
check "folder help.hlp" korvu-mkhlp notes.txt ''
check "KORVU.CFG folder" korvu-mkcfg ''
check "folder prog.asm" korvu-as -s ''  # -s is a switch here, not korvu's -s FILE
check "LOUD.S19 folder prog.s19" korvu-as -o ''
check "folder prog.lst" korvu-as --listing=''
check "folder" korvu-as -I ''
check "" korvu-as -D ''
# Values that are no file: a word, or nothing for an address, a number, REG=HEX.
check "bare cme11 ct6811 evb evbu folder list" korvu-run --board ''
check "cme11 ct6811" korvu --board c
check "" korvu-run --start ''
check "" korvu-run --set ''
check "" korvu-trace --steps ''
check "" korvu -b ''
check "--board --device --help --logo-png --map --mode --speed --version -? -a -b -c -e -g -i -l -m -p -q -r -s -x" korvu -? -
check "" korvu-dap --port ''
# Options, from each program's own --help.
check "--start --steps --stimulus" korvu-run --st
check "--sci-in --sci-out --sci-pty --sci-pty-link --sci-script" korvu-run --sci
check "--dump" korvu-trace --du
check "--help --port --stdio --version" korvu-dap -
check "--fast --help --png --version" iodemo ''
check "--board --device --help --logo-png --map --mode --speed --version -? -a -b -c -e -g -i -l -m -p -q -r -s -x" korvu -a -
check "bootstrap" korvu-run --mode b
check "--version" korvu --v
[ $status = 0 ] && echo "completion: ok"
exit $status
