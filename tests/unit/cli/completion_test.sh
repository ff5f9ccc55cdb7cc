#!/usr/bin/env bash
# Sources the bash completions of rqt60-cli and rqt60-sim and checks what they offer, and that
# "--" offers every long option the program's --help prints, so they stay in step.
#
#   completion_test.sh COMPLETION_DIR RQT60_CLI RQT60_SIM
set -u
dir=$1
cli=$2
sim=$3
failures=0

# Completes the last of the words as bash would, with the function `fn`; prints the offers.
offers() {
    local fn=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$fn"
    echo "${COMPREPLY[*]}"
}

expect() {
    local what=$1 wanted=$2 got=$3
    if [[ $got != "$wanted" ]]; then
        echo "FAIL $what: offered \"$got\", wanted \"$wanted\""
        failures=$((failures + 1))
    fi
}

# shellcheck source=/dev/null
source "$dir/rqt60-cli"
# shellcheck source=/dev/null
source "$dir/rqt60-sim"

expect "a command" "update" "$(offers _rqt60_cli rqt60-cli up)"
expect "commands after an option's value" "list version update verify" \
    "$(offers _rqt60_cli rqt60-cli -i 3 "")"
expect "no second command" "" "$(offers _rqt60_cli rqt60-cli update "")"
expect "an option after the command" "--midi" "$(offers _rqt60_cli rqt60-cli update --mi)"
expect "--midi's values" "alsa jack" "$(offers _rqt60_cli rqt60-cli list --midi "")"
expect "--midi=" "jack" "$(offers _rqt60_cli rqt60-cli list --midi = j)"
expect "--instance's values" "1 10 11 12 13 14 15 16 17 18 19" \
    "$(offers _rqt60_cli rqt60-cli update -i 1)"
expect "no options after --" "" "$(offers _rqt60_cli rqt60-cli -- --a)"
expect "fault kinds" "enter erase" "$(offers _rqt60_sim rqt60-sim --drop-on e)"
expect "read damage" "checksum" "$(offers _rqt60_sim rqt60-sim --corrupt-read c)"
expect "a simulator option" "--refuse-update-mode --refuse-long-reads" \
    "$(offers _rqt60_sim rqt60-sim --ref)"

for pair in "_rqt60_cli $cli" "_rqt60_sim $sim"; do
    read -r fn program <<<"$pair"
    offered=" $(offers "$fn" "$(basename "$program")" --) "
    for option in $("$program" --help | grep -oE '^ +(-[A-Za-z], +)?--[a-z][a-z-]*' |
        grep -oE -- '--[a-z][a-z-]*'); do
        if [[ $offered != *" $option "* ]]; then
            echo "FAIL $(basename "$program"): $option from --help is not offered"
            failures=$((failures + 1))
        fi
    done
done

[[ $failures -eq 0 ]] && echo "completions: all offered as expected"
exit $((failures > 0))
