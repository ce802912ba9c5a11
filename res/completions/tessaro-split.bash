# bash completion for tessaro-split: its options, AVI files for the sources and for --info,
# folders for --output-dir, the rules of --audio-cut and --snap, files after --at @, nothing for the
# values that are numbers, times or templates.
_tessaro_split() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --output-dir)
            _filedir -d
            return
            ;;
        --audio-cut)
            COMPREPLY=($(compgen -W 'instant proportional' -- "$cur"))
            return
            ;;
        --snap)
            COMPREPLY=($(compgen -W 'before nearest after' -- "$cur"))
            return
            ;;
        --at)
            # A cut list from a file: --at @FILE.
            if [[ $cur == @* ]]; then
                local IFS=$'\n'
                COMPREPLY=($(compgen -P @ -f -- "${cur#@}"))
            fi
            return
            ;;
        --cut | --parts | --every | --max-size | --max-parts | --name)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--cut --parts --at --every --max-size --snap --max-parts
            --name --output-dir --mkdir --overwrite --keep-existing --no-sync --audio-cut --plan --json --info
            --help --version' -- "$cur"))
        return
    fi
    _filedir avi
} &&
    complete -F _tessaro_split tessaro-split
