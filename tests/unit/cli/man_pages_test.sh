#!/usr/bin/env bash
# Every option a program's --help prints appears in its man page, so the two stay in step; and
# every page renders without a warning (where groff is installed).
#
#   man_pages_test.sh MAN_DIR PROGRAM...    (the page of PROGRAM is MAN_DIR/PROGRAM.1)
set -u
man_dir=$1
shift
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

for program in "$@"; do
    page=$man_dir/$(basename "$program").1
    # The options' own lines: "  -i, --instance N ..." or "  --midi alsa|jack ...".
    options=$("$program" --help | grep -oE '^ +(-[A-Za-z], +)?--[a-z][a-z-]*' |
        grep -oE -- '--?[A-Za-z][a-z-]*')
    [[ -n $options ]] || { echo "FAIL $program --help lists no option"; failures=$((failures + 1)); }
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
