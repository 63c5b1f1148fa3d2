# bash completion for KORVU's programs, installed under each program's name. The options are
# the ones the program's own --help lists; an option's value is completed by its kind: file
# names of that kind (and folders to go into), a folder, a word, or nothing for a number.

# The options `$1 --help` lists.
_korvu_options()
{
    "$1" --help 2>/dev/null | grep -oE '(^|[][[:space:],|(])--?[A-Za-z?][A-Za-z0-9-]*' |
        sed 's/^[][[:space:],|(]*//' | sort -u
}

# The value --help shows after option $2 (FILE, DIR, ADDR, <addr> ...); empty when it takes none.
_korvu_value_of()
{
    local option=${2//\?/\\?}  # -? is an option, not a pattern
    "$1" --help 2>/dev/null | grep -oE "(^|[][[:space:],|(])$option[ =]+(<[a-z]+>|[A-Z][^][:space:],]*)" |
        head -n 1 | sed -E "s/.*$option[ =]+//"
}

_korvu_complete()
{
    local cur prev words cword
    _init_completion -s || return  # -s: --opt=VALUE is taken apart
    local program=${words[0]##*/}

    # The value of the option before: files of its kind by the program and the option, else
    # by the value its --help shows: a file, a folder, or nothing for an address, a number ...
    case $program:$prev in
        korvu:-s) _filedir s19; return ;;
        korvu:-r) _filedir sav; return ;;
        korvu-as:-o) _filedir s19; return ;;
        korvu-as:--listing) _filedir lst; return ;;
        *:--logo-png | *:--plot-png | *:--io-png) _filedir png; return ;;
        *:--json | *:--profile-json) _filedir json; return ;;
        *:--coverage) _filedir info; return ;;
        *:--stimulus) _filedir stim; return ;;
        *:--sci-script) _filedir chat; return ;;
        *:--io-screen) _filedir def; return ;;
        # The bundled boards by name, or a profile file of the user's.
        *:--board) COMPREPLY=($(compgen -W 'bare cme11 ct6811 evb evbu list' -- "$cur")); _filedir board; return ;;
        *:--mode) COMPREPLY=($(compgen -W 'single expanded bootstrap test' -- "$cur")); return ;;
    esac
    if [[ $prev == -* ]]; then
        case $(_korvu_value_of "${words[0]}" "$prev") in
            "") ;;
            FILE | OUT | "<file>") _filedir; return ;;
            DIR) _filedir -d; return ;;
            *) return ;;
        esac
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_korvu_options "${words[0]}")' -- "$cur"))
        return
    fi
    # The files a program takes without an option.
    case $program in
        korvu-run | korvu-trace) _filedir 's19|elf|asm' ;;
        korvu-as) _filedir asm ;;
        korvu-mkhlp) if ((cword == 1)); then _filedir txt; else _filedir hlp; fi ;;
        korvu-mkcfg) _filedir cfg ;;
        *) COMPREPLY=($(compgen -W '$(_korvu_options "${words[0]}")' -- "$cur")) ;;
    esac
} &&
    complete -F _korvu_complete korvu korvu-run korvu-trace korvu-dap korvu-as korvu-mkhlp korvu-mkcfg addemo iodemo
