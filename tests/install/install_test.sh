#!/bin/sh
# cmake --install into a DESTDIR, the installed tree moved elsewhere, and its programs run from
# an unrelated folder: they find their data from their own path, the user's KORVU.CFG first.
#   install_test.sh BUILD_DIR CMAKE VERSION PROGRAM...
set -eu
build=$1 cmake=$2 version=$3
shift 3
tmp=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$tmp/dest" "$cmake" --install "$build" --prefix /opt/korvu >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install"; }
[ "$(ls "$tmp/dest")" = opt ] || fail "files outside the prefix: $(ls "$tmp/dest")"
prefix="$tmp/dest/opt/korvu"
for f in share/korvu/korvu.hlp share/korvu/KORVU.CFG share/korvu/examples/hello.s19 \
    share/korvu/examples/hello.lst share/korvu/examples/demo.s19 share/korvu/editors/vscode/package.json \
    share/man/man5/korvu.5.gz share/korvu/boards/evb.board share/korvu/boards/bare.board; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
for p in "$@"; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed"
    [ -f "$prefix/share/man/man1/$p.1.gz" ] || fail "no manual page for $p"
    [ -f "$prefix/share/bash-completion/completions/$p" ] || fail "no completion for $p"
done

moved="$tmp/moved"
mv "$prefix" "$moved"
mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
for p in "$@"; do
    out=$("$moved/bin/$p" --version) || fail "$p --version: status $?"
    [ "$out" = "$p $version" ] || fail "$p --version says '$out', not '$p $version'"
done
# The example and its listing (for the label) as installed.
"$moved/bin/korvu-run" --until done --expect-sci 'Hello from the 68HC11\r\n' \
    "$moved/share/korvu/examples/hello.s19" >"$tmp/run.out" 2>&1 || { cat "$tmp/run.out"; fail "korvu-run: status $?"; }
# The bundled boards, found from the program's own path.
"$moved/bin/korvu-run" --board list >"$tmp/boards.out" 2>&1 || { cat "$tmp/boards.out"; fail "korvu-run --board list: status $?"; }
grep -q '^evb  ' "$tmp/boards.out" || { cat "$tmp/boards.out"; fail "--board list lacks evb"; }
"$moved/bin/korvu-run" --board bare --until done --expect-sci 'Hello from the 68HC11\r\n' \
    "$moved/share/korvu/examples/hello.s19" >"$tmp/run.out" 2>&1 || { cat "$tmp/run.out"; fail "korvu-run --board bare: status $?"; }
# A source assembled by the installed korvu-as, its listing's label a stop for korvu-run.
printf '        ORG     $E000\nSTART   LDAA    #$2A\nDONE    BRA     DONE\n        ORG     $FFFE\n        FDB     START\n        END     START\n' >answer.asm
"$moved/bin/korvu-as" -l answer.asm || fail "korvu-as: status $?"
"$moved/bin/korvu-run" --until DONE --expect a=2A answer.s19 >"$tmp/run.out" 2>&1 ||
    { cat "$tmp/run.out"; fail "korvu-run on korvu-as's program: status $?"; }

tab=$(printf '\t')
help=$("$moved/bin/korvu" --help) || fail "korvu --help: status $?"
echo "$help" | grep -qx "help file:${tab}$moved/share/korvu/korvu.hlp" || fail "help file not found: $help"
echo "$help" | grep -qx "configuration:${tab}$moved/share/korvu/KORVU.CFG" || fail "default configuration not found: $help"
# The user's own configuration in the start folder comes first.
"$moved/bin/korvu-mkcfg" KORVU.CFG
"$moved/bin/korvu" --help | grep -qx "configuration:${tab}$tmp/elsewhere/KORVU.CFG" || fail "start folder's KORVU.CFG not first"
# KORVU_DATA_DIR names the one data folder.
mkdir "$tmp/data"
cp "$moved/share/korvu/korvu.hlp" "$tmp/data/KORVU.HLP"
KORVU_DATA_DIR="$tmp/data" "$moved/bin/korvu" --help | grep -qx "help file:${tab}$tmp/data/KORVU.HLP" ||
    fail "KORVU_DATA_DIR not taken"
KORVU_DATA_DIR="$tmp/elsewhere" "$moved/bin/korvu" --help | grep -qx "help file:${tab}none found" ||
    fail "KORVU_DATA_DIR does not replace the installed folder"

# A configuration saved from the menu goes to the start folder; the installed default stays.
mkdir "$tmp/fresh"
cp "$moved/share/korvu/KORVU.CFG" "$tmp/default.cfg"
# A tmux server of its own, in a terminal as korvu's users have.
session="install_test_$$"
t() { tmux -L "korvu_test_$session" "$@"; }
t -u new-session -d -x 80 -y 25 -s "$session" -e TERM=xterm-256color \
    "cd '$tmp/fresh' && '$moved/bin/korvu' -l -c; sleep 60"
trap 't kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
wait_for() {  # the text on the screen, looked for until it comes (or 30 s pass: a failure)
    for _ in $(seq 300); do
        t capture-pane -p -t "$session" | grep -qF "$1" && return 0
        sleep 0.1
    done
    t capture-pane -p -t "$session"
    fail "korvu never showed '$1'"
}
wait_for "Enter 1-E >"
t send-keys -t "$session" D
wait_for "Enter 1-6 from the above selections"
t send-keys -t "$session" 6
wait_for "Thank you for using the KORVU 68HC11 simulator"
[ -f "$tmp/fresh/KORVU.CFG" ] || fail "the menu saved no KORVU.CFG in the start folder"
cmp -s "$moved/share/korvu/KORVU.CFG" "$tmp/default.cfg" || fail "the installed default configuration was changed"
echo "installed, moved and run: ok"
