# fish completion for tessaro: the AVI file to open, and --help and --version.
complete -c tessaro -f -k -a '(__fish_complete_suffix .avi)'
complete -c tessaro -l help -d 'The usage'
complete -c tessaro -l version -d 'The version'
