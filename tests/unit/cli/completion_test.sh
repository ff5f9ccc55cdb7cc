#!/usr/bin/env bash
# The completions of rqt60-cli and rqt60-sim for bash, zsh and fish: what they offer where it
# matters (commands, values, --port's names from `rqt60-cli list --json`), and that every option
# the program declares (as OPTION_LIST prints them) is offered by its long name and its short
# one, a value after those that take one, so a new option fails here until each shell has it.
# zsh's are checked for each option's _arguments entry and for loading, fish's and bash's by
# completing; a shell that is not installed is left out.
#
#   completion_test.sh COMPLETION_DIR OPTION_LIST RQT60_CLI RQT60_SIM
set -u
dir=$1
option_list=$2
cli=$3
sim=$4
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Copy numbers of this test's own (a private runtime directory, mode 0700 as mktemp makes it):
# the programs it runs are copy 1 whatever else of this user's runs beside it.
export XDG_RUNTIME_DIR=$scratch

expect() {
    local what=$1 wanted=$2 got=$3
    if [[ $got != "$wanted" ]]; then
        echo "FAIL $what: offered \"$got\", wanted \"$wanted\""
        failures=$((failures + 1))
    fi
}

# A program's declared options, one a line: "--name -x VALUE", "-" for none.
declared() {
    "$option_list" "$(basename "$1")" | tr '\t' ' '
}
# Their long names; with "short", their short names; with "value", the names of those that take
# a value.
declared_names() {
    case ${2:-long} in
        long) declared "$1" | cut -d' ' -f1 ;;
        short) declared "$1" | cut -d' ' -f2 | grep -vx -- - ;;
        value) declared "$1" | awk '$3 != "-" { print $1; if ($2 != "-") print $2 }' ;;
    esac
}

# --midi's values, as a program's --help names them: the MIDI systems the build has.
midi_systems() {
    "$1" --help | grep -oE -- '--midi [a-z]+(\|[a-z]+)*' | head -1 | cut -d' ' -f2 | tr '|' ' '
}
cli_systems=$(midi_systems "$cli")
sim_systems=$(midi_systems "$sim")

# A stand-in for rqt60-cli that lists ports whose names have blanks, colons, parentheses and a
# quote, as ALSA gives them, and records how it was asked.
fake=$scratch/bin/rqt60-cli
mkdir -p "$scratch/bin"
cat >"$fake" <<END
#!/bin/sh
echo "\$*" >>"$scratch/asked"
cat <<'JSON'
{
  "schema": 1,
  "outputs": [
    {"index": 0, "name": "Midi Through:Midi Through Port-0 14:0", "match": false},
    {"index": 1, "name": "TARN RQT-60:TARN RQT-60 MIDI 1 24:0", "match": true},
    {"index": 2, "name": "TARN RQT-60 (2):TARN RQT-60 (2) MIDI 1 28:0", "match": false},
    {"index": 3, "name": "Say \"hi\"", "match": false}
  ],
  "inputs": [
    {"index": 0, "name": "Input Only:0", "match": false}
  ]
}
JSON
END
chmod +x "$fake"

# ---- bash: the completion function run on the words as bash would split them.
bash_offers() {
    local fn=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$fn"
    echo "${COMPREPLY[*]}"
}
# shellcheck source=/dev/null
source "$dir/bash/rqt60-cli"
# shellcheck source=/dev/null
source "$dir/bash/rqt60-sim"

expect "bash: a command" "update" "$(bash_offers _rqt60_cli rqt60-cli up)"
expect "bash: commands after an option's value" "list version update verify" \
    "$(bash_offers _rqt60_cli rqt60-cli -i 3 "")"
expect "bash: no second command" "" "$(bash_offers _rqt60_cli rqt60-cli update "")"
expect "bash: an option after the command" "--midi" "$(bash_offers _rqt60_cli rqt60-cli update --mi)"
expect "bash: --midi's values" "$cli_systems" "$(bash_offers _rqt60_cli rqt60-cli list --midi "")"
expect "bash: the simulator's --midi values" "$sim_systems" \
    "$(bash_offers _rqt60_sim rqt60-sim --midi "")"
expect "bash: --midi=" "jack" "$(bash_offers _rqt60_cli rqt60-cli list --midi = j)"
expect "bash: --instance's values" "1 10 11 12 13 14 15 16 17 18 19" \
    "$(bash_offers _rqt60_cli rqt60-cli update -i 1)"
expect "bash: no options after --" "" "$(bash_offers _rqt60_cli rqt60-cli -- --a)"
expect "bash: fault kinds" "enter erase" "$(bash_offers _rqt60_sim rqt60-sim --drop-on e)"
expect "bash: read damage" "checksum" "$(bash_offers _rqt60_sim rqt60-sim --corrupt-read c)"
expect "bash: a simulator option" "--refuse-update-mode --refuse-other-reads" \
    "$(bash_offers _rqt60_sim rqt60-sim --ref)"
# --port: the names, escaped for the line unless typed in quotes; bash splits a word at its
# colons and replaces only what follows the last one.
expect "bash: --port's names" \
    'TARN\ RQT-60:TARN\ RQT-60\ MIDI\ 1\ 24:0 TARN\ RQT-60\ \(2\):TARN\ RQT-60\ \(2\)\ MIDI\ 1\ 28:0' \
    "$(bash_offers _rqt60_cli "$fake" update -p TA)"
expect "bash: --port= after a colon" 'TARN\ RQT-60\ \(2\)\ MIDI\ 1\ 28:0' \
    "$(bash_offers _rqt60_cli "$fake" update --port = 'TARN\ RQT-60\ (2)' :)"
expect "bash: --port in quotes" 'TARN RQT-60 MIDI 1 24:0' \
    "$(bash_offers _rqt60_cli "$fake" update -p '"TARN RQT-60' : T)"
expect "bash: --port, a quote in the name" 'Say\ \"hi\"' \
    "$(bash_offers _rqt60_cli "$fake" -m jack update -p S)"
expect "bash: the MIDI system asked for" "--midi jack list --json" "$(tail -1 "$scratch/asked")"
expect "bash: the simulated device's port" 'TARN\ RQT-60' \
    "$(bash_offers _rqt60_cli "$cli" -s update -p "")"

for pair in "_rqt60_cli $cli" "_rqt60_sim $sim"; do
    read -r fn program <<<"$pair"
    offered=" $(bash_offers "$fn" "$(basename "$program")" -) "
    for option in $(declared_names "$program") $(declared_names "$program" short); do
        if [[ $offered != *" $option "* ]]; then
            echo "FAIL bash: $(basename "$program"): $option is not offered"
            failures=$((failures + 1))
        fi
    done
done
# The word after an option that takes a value is the value, not the command.
for option in $(declared_names "$cli" value); do
    expect "bash: $option's value is no command" "list version update verify" \
        "$(bash_offers _rqt60_cli rqt60-cli "$option" update "")"
done

# ---- zsh: every option has its _arguments entry, and the functions load under compinit.
if command -v zsh >/dev/null; then
    for program in "$cli" "$sim"; do
        file=$dir/zsh/_$(basename "$program")
        zsh -n "$file" || { echo "FAIL zsh: $file does not parse"; failures=$((failures + 1)); }
        if ! grep -qF -- ":MIDI system:($(midi_systems "$program"))" "$file"; then
            echo "FAIL zsh: $(basename "$program"): --midi's values are not $(midi_systems "$program")"
            failures=$((failures + 1))
        fi
        # '--force[...]', '--midi=[...]', {-m+,--midi=}, {-a,--all}; '=' or '+' for a value.
        while read -r long short value; do
            [[ $value == - ]] && after='(\[|\}|,)' || after='(=|\+)'
            for option in "$long" "$short"; do
                [[ $option == - ]] && continue
                if ! grep -qE -- "[\"'{(),]${option}${after}" "$file"; then
                    echo "FAIL zsh: $(basename "$program"): $option has no _arguments entry" \
                        "(with a value: $value)"
                    failures=$((failures + 1))
                fi
            done
        done < <(declared "$program")
    done
    loaded=$(zsh -f -c "fpath=($dir/zsh \$fpath); autoload -Uz compinit; compinit -u -D
        print -r -- \$_comps[rqt60-cli] \$_comps[rqt60-sim]" 2>&1)
    expect "zsh: the completions compinit finds" "_rqt60-cli _rqt60-sim" "$loaded"
fi

# ---- fish: completing as fish does.
if command -v fish >/dev/null; then
    fish_offers() {  # the line to complete; prints the offers without their descriptions
        PATH="$scratch/bin:$PATH" fish --no-config -c \
            "source $dir/fish/rqt60-cli.fish; source $dir/fish/rqt60-sim.fish; complete -C'$1'" |
            cut -f1 | tr '\n' ' ' | sed 's/ $//'
    }
    expect "fish: commands" "list update verify version" "$(fish_offers 'rqt60-cli ')"
    expect "fish: no second command" "" "$(fish_offers 'rqt60-cli update ')"
    expect "fish: --midi's values" "$cli_systems" "$(fish_offers 'rqt60-cli --midi ')"
    expect "fish: the simulator's --midi values" "$sim_systems" "$(fish_offers 'rqt60-sim --midi ')"
    expect "fish: fault kinds" "enter erase" "$(fish_offers 'rqt60-sim --drop-on e')"
    expect "fish: --port's names" \
        "TARN RQT-60 (2):TARN RQT-60 (2) MIDI 1 28:0 TARN RQT-60:TARN RQT-60 MIDI 1 24:0" \
        "$(fish_offers 'rqt60-cli update -p TARN')"
    expect "fish: a quote in a name" 'Say "hi"' "$(fish_offers 'rqt60-cli --midi=alsa -p S')"
    expect "fish: the MIDI system asked for" "--midi alsa list --json" "$(tail -1 "$scratch/asked")"
    for program in "$cli" "$sim"; do
        name=$(basename "$program")
        offered=" $(fish_offers "$name -") $(fish_offers "$name --") "
        for option in $(declared_names "$program") $(declared_names "$program" short); do
            if [[ $offered != *" $option "* ]]; then
                echo "FAIL fish: $name: $option is not offered"
                failures=$((failures + 1))
            fi
        done
        # An option that takes a value says so (-r or -x), or fish offers options after it.
        for option in $(declared_names "$program" value); do
            [[ $option == --* ]] || continue
            if ! grep -qE -- "-l ${option#--} .*-[rx]( |$)" "$dir/fish/$name.fish"; then
                echo "FAIL fish: $name: $option takes a value, but its completion says not"
                failures=$((failures + 1))
            fi
        done
    done
fi

[[ $failures -eq 0 ]] && echo "completions: all offered as expected"
exit $((failures > 0))
