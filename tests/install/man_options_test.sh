#!/bin/bash
# Every option a program's --help lists is an entry of the OPTIONS of its manual page, and every
# entry there is in --help. The options of --help are read as bash completion reads them.
#   man_options_test.sh BIN_DIR SOURCE_DIR PROGRAM...
set -u
bin_dir=$1 source_dir=$2
shift 2
. "$source_dir/completion/korvu.bash"

# The options a page's OPTIONS section has an entry for: its lines that begin with one.
page_options() {
    sed -n '/^# OPTIONS/,/^# /p' "$1" | grep -E '^\*-' |
        grep -oE '\*--?[A-Za-z?][A-Za-z0-9-]*\*' | tr -d '*' | sort -u
}

status=0
for p in "$@"; do
    page="$source_dir/man/$p.1.scd"
    [ -f "$page" ] || { echo "FAIL: $p has no manual page man/$p.1.scd"; status=1; continue; }
    help=$(_korvu_options "$bin_dir/$p")
    listed=$(page_options "$page")
    [ -n "$help" ] || { echo "FAIL: $p --help lists no option"; status=1; }
    [ -n "$listed" ] || { echo "FAIL: $page has no OPTIONS entries"; status=1; }
    for o in $(comm -23 <(echo "$help") <(echo "$listed")); do
        echo "FAIL: $p --help lists $o, its manual page does not"
        status=1
    done
    for o in $(comm -13 <(echo "$help") <(echo "$listed")); do
        echo "FAIL: the manual page of $p has $o, $p --help does not"
        status=1
    done
done
[ $status = 0 ] && echo "options of $# programs: --help and manual pages agree"
exit $status
