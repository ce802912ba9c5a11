# bash completion for tessaro-split: its options, AVI files for the sources and for --info,
# folders for --output-dir, nothing for the values that are numbers, times or templates.
_tessaro_split() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --output-dir)
            _filedir -d
            return
            ;;
        --cut | --parts | --at | --every | --max-size | --name)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--cut --parts --at --every --max-size --name --output-dir
            --mkdir --overwrite --keep-existing --no-sync --plan --json --info --help
            --version' -- "$cur"))
        return
    fi
    _filedir avi
} &&
    complete -F _tessaro_split tessaro-split
