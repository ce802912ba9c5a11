# fish completion for tessaro-split: its options, AVI files for the sources and for --info,
# folders for --output-dir.
complete -c tessaro-split -f -k -a '(__fish_complete_suffix .avi)'
complete -c tessaro-split -l cut -x -d 'Two parts, cut at position P of 0..600'
complete -c tessaro-split -l parts -x -d 'N parts of equal length, N from 1 to 360'
complete -c tessaro-split -l at -x -d 'A cut at each of the times, separated by commas'
complete -c tessaro-split -l every -x -d 'A cut every DURATION'
complete -c tessaro-split -l max-size -x -d 'As few parts as possible, each at most SIZE bytes'
complete -c tessaro-split -l name -x -d 'How the parts are named: {name}, {k}, {k:03}'
complete -c tessaro-split -l output-dir -x -a '(__fish_complete_directories (commandline -ct))' -d 'The folder for the parts'
complete -c tessaro-split -l mkdir -d 'Create the --output-dir folder if missing'
complete -c tessaro-split -l overwrite -d 'Replace existing files without asking'
complete -c tessaro-split -l keep-existing -d 'Keep existing files and skip those parts'
complete -c tessaro-split -l no-sync -d "Don't wait for new parts to reach the disk"
complete -c tessaro-split -l plan -d 'Print what would be written and write nothing'
complete -c tessaro-split -l json -d 'One JSON document on standard output'
complete -c tessaro-split -l info -d 'Describe the streams of SOURCE.avi'
complete -c tessaro-split -l help -d 'The usage'
complete -c tessaro-split -l version -d 'The version'
