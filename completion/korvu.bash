# bash completion for KORVU's programs, installed under each program's name. The options are
# the ones the program's own --help lists; an option's value is completed by its kind: file
# names of that kind (and folders to go into), a folder, a word, or nothing for a number.

# The options `$1 --help` lists.
_korvu_options()
{
    "$1" --help 2>/dev/null | grep -oE '(^|[][[:space:],|(])--?[A-Za-z?][A-Za-z0-9-]*' |
        sed 's/^[][[:space:],|(]*//' | sort -u
}

# Whether `$1 --help` shows option $2 followed by a value (a capital word, or <word>).
_korvu_takes_value()
{
    local option=${2//\?/\\?}  # -? is an option, not a pattern
    "$1" --help 2>/dev/null | grep -qE "(^|[][[:space:],|(])$option[ =]+(<|[A-Z])"
}

_korvu_complete()
{
    local cur prev words cword
    _init_completion -s || return  # -s: --opt=VALUE is taken apart
    local program=${words[0]##*/}

    # The value of the option before: its kind by the program and the option.
    case $program:$prev in
        korvu:-s) _filedir s19; return ;;
        korvu:-r) _filedir sav; return ;;
        korvu-as:-o) _filedir s19; return ;;
        korvu-as:--listing) _filedir lst; return ;;
        korvu-as:-I | *:--png) _filedir -d; return ;;
        *:--logo-png | *:--plot-png | *:--io-png) _filedir png; return ;;
        *:--json) _filedir json; return ;;
        *:--vcd) _filedir vcd; return ;;
        *:--stimulus) _filedir stim; return ;;
        *:--sci-script) _filedir chat; return ;;
        *:--io-screen) _filedir def; return ;;
        *:--board) COMPREPLY=($(compgen -W 'evb' -- "$cur")); return ;;
        *:--trace | *:--sci-in | *:--sci-out | *:--map | *:--coverage | *:--profile | *:--device)
            _filedir
            return
            ;;
    esac
    if [[ $prev == -* ]] && _korvu_takes_value "${words[0]}" "$prev"; then
        return  # an address, a number, REG=HEX ...: nothing to offer
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_korvu_options "${words[0]}")' -- "$cur"))
        return
    fi
    # The files a program takes without an option.
    case $program in
        korvu-run | korvu-trace) _filedir 's19|elf|asm' ;;
        korvu-as) _filedir 'asm|s' ;;
        korvu-mkhlp) if ((cword == 1)); then _filedir txt; else _filedir hlp; fi ;;
        korvu-mkcfg) _filedir cfg ;;
        *) COMPREPLY=($(compgen -W '$(_korvu_options "${words[0]}")' -- "$cur")) ;;
    esac
} &&
    complete -F _korvu_complete korvu korvu-run korvu-trace korvu-dap korvu-as korvu-mkhlp korvu-mkcfg addemo iodemo
