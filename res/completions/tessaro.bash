# bash completion for tessaro: the AVI file to open, and --help and --version.
_tessaro() {
    local cur prev words cword
    _init_completion || return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        return
    fi
    _filedir avi
} &&
    complete -F _tessaro tessaro
