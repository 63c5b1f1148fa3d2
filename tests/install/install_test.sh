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
    share/man/man5/korvu.5.gz; do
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
echo "installed, moved and run: ok"
