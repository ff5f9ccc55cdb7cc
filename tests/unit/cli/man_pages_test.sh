#!/usr/bin/env bash
# Every option a program declares (as OPTION_LIST prints them) appears in its man page, long
# name and short, so a new option fails here until it is documented; every page has its FILES
# and BUGS sections, renders without a warning (groff) and passes mandoc's lint down to its style
# hints, where those are installed.
#
#   man_pages_test.sh MAN_DIR OPTION_LIST PROGRAM...    (the page of PROGRAM is MAN_DIR/PROGRAM.1)
set -u
man_dir=$1
option_list=$2
shift 2
failures=0

if command -v groff >/dev/null; then
    for page in "$man_dir"/*.1; do
        warnings=$(groff -man -ww -z "$page" 2>&1)
        if [[ -n $warnings ]]; then
            echo "FAIL $page renders with warnings:"
            echo "$warnings"
            failures=$((failures + 1))
        fi
    done
fi

if command -v mandoc >/dev/null; then
    for page in "$man_dir"/*.1; do
        lint=$(mandoc -T lint -W style "$page" 2>&1)
        if [[ -n $lint ]]; then
            echo "FAIL $page: mandoc -T lint says:"
            echo "$lint"
            failures=$((failures + 1))
        fi
    done
fi

for page in "$man_dir"/*.1; do
    for section in FILES BUGS; do
        if ! grep -qx ".SH $section" "$page"; then
            echo "FAIL $page has no $section section"
            failures=$((failures + 1))
        fi
    done
done

for program in "$@"; do
    page=$man_dir/$(basename "$program").1
    # --midi's values are the MIDI systems the build has, as --help names them ("alsa|jack"):
    # the page names the same, in the same order.
    systems=$("$program" --help | grep -oE -- '--midi [a-z]+(\|[a-z]+)*' | head -1 | cut -d' ' -f2)
    if [[ -n $systems ]]; then
        marked=""
        IFS='|' read -ra names <<<"$systems"
        for name in "${names[@]}"; do marked+="${marked:+|}\\fB$name\\fR"; done
        if ! grep -qF -- "\\-\\-midi \" $marked\"" "$page"; then
            echo "FAIL $page does not give --midi the values $systems"
            failures=$((failures + 1))
        fi
    fi
    # Each declared option's long name, and its short one where it has one.
    options=$("$option_list" "$(basename "$program")" | cut -f1,2 | tr '\t' '\n' | grep -vx -- -)
    [[ -n $options ]] || { echo "FAIL $program declares no option"; failures=$((failures + 1)); }
    for option in $options; do
        # In roff each '-' is written "\-"; "--late" must not be found inside "--late-on".
        escaped=${option//-/\\\\-}
        if ! grep -qE -- "${escaped}(\$|[^a-zA-Z\\\\]|\\\\[^-])" "$page"; then
            echo "FAIL $page does not mention $option"
            failures=$((failures + 1))
        fi
    done
done

[[ $failures -eq 0 ]] && echo "man pages: every option documented"
exit $((failures > 0))
