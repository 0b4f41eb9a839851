#!/usr/bin/env bash
# The completion in a real bash with bash-completion loaded: each case gives
# the words as bash splits them (at blanks and at "=") and the completions
# expected, one per line.
set -u
completion=$1
source /usr/share/bash-completion/bash_completion
source "$completion"
# Outside a completion that bash itself runs, compopt only complains.
compopt() { builtin compopt "$@" 2>/dev/null || true; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir "my docs" mydir
touch "my page.html" other.txt

failures=0
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    # The line as typed: words apart, but "=" joined to its neighbours.
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_LINE=${COMP_LINE// = /=}
    [[ $COMP_LINE == *' =' ]] && COMP_LINE=${COMP_LINE% =}=
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _ondrilo_index ondrilo-index "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got != "$want" ]]; then
        echo "FAIL: ${COMP_WORDS[*]}: got '$got', want '$want'"
        failures=$((failures + 1))
    else
        echo "ok: ${COMP_WORDS[*]} -> $got"
    fi
}

expect 'my docs|mydir' ondrilo-index my
expect 'my docs|my page.html|mydir' ondrilo-index -o my
expect 'my docs|my page.html|mydir' ondrilo-index --output = my
expect 'other.txt' ondrilo-index -r --output = oth
expect 'en|sl' ondrilo-index --language =
expect '--whole-tree' ondrilo-index --wh
expect '--output=' ondrilo-index --outp
expect '' ondrilo-index -H ''
expect '--relative' ondrilo-index --rel
expect '--exclude=' ondrilo-index --excl
expect '--max-depth=' ondrilo-index --max
expect '' ondrilo-index -x ''
expect '0|1|2|3|4|5|6|7|8|9' ondrilo-index --max-depth = ''
expect 'utf-8' ondrilo-index --charset = ut
expect 'classic|html5' ondrilo-index --format = ''
expect 'html5' ondrilo-index --format = h
expect '--format=' ondrilo-index --form
echo "$((17 - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
