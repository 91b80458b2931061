# Bash completion for muzak-render, muzak-play and muzak-demo (muzak itself
# takes no options: its arguments belong to the program it runs). Installed
# once under each command's name.

# _muzak_complete OPTIONS FILE_OPTIONS VALUE_OPTIONS [FOLDER_OPTIONS]: options
# after a dash, file names after FILE_OPTIONS and as operands, nothing after
# VALUE_OPTIONS, folders after FOLDER_OPTIONS.
_muzak_complete() {
    local options=$1 file_options=" $2 " value_options=" $3 " folder_options=" ${4:-} "
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    if [[ $folder_options == *" $prev "* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    elif [[ $file_options == *" $prev "* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    elif [[ $value_options == *" $prev "* ]]; then
        return 0
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

_muzak_render() {
    _muzak_complete "-o --output --force --loops --seconds --no-fade --mute --solo --seek --start --gain --stems --rate --bits --trace --info --json -q --quiet -h --help --version" \
        "-o --output --trace" "--loops --seconds --mute --solo --seek --start --gain --rate --bits" "--stems"
}

# The devices' names, one a line, as muzak-play lists them.
_muzak_play() {
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    if [[ $prev == --device ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$(muzak-play --list-devices 2>/dev/null)" -- "${COMP_WORDS[COMP_CWORD]}"))
        compopt -o filenames 2>/dev/null  # keeps spaces in names quoted
        return 0
    fi
    _muzak_complete "--loops --forever --seconds --no-fade --mute --solo --seek --start --gain --meters --rows --device --list-devices -q --quiet -h --help --version" \
        "" "--loops --seconds --mute --solo --seek --start --gain"
}

_muzak_demo() {
    _muzak_complete "--large --help --version" "" ""
}

complete -F _muzak_render muzak-render
complete -F _muzak_play muzak-play
complete -F _muzak_demo muzak-demo
