#!/bin/sh
# The Debian package: made by cpack from the build, its control fields and file list, lintian
# without errors, and the package unpacked into a throw-away root (never onto this machine),
# where its programs run from an unrelated folder.
#   package_test.sh BUILD_DIR CPACK VERSION PROGRAM...
set -eu
build=$(cd "$1" && pwd -P) cpack=$2 version=$3
shift 3
tmp=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
deb="$tmp/out/korvu_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$tmp/out")"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libncursesw6; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "no long description"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$tmp/files"
for f in /usr/share/doc/korvu/copyright /usr/share/doc/korvu/changelog.gz /usr/share/korvu/korvu.hlp \
    /usr/share/korvu/KORVU.CFG /usr/share/korvu/examples/demo.s19 /usr/share/korvu/examples/demo.lst \
    /usr/share/korvu/examples/demo.s /usr/share/korvu/editors/vscode/package.json /usr/share/man/man5/korvu.5.gz \
    /usr/share/korvu/boards/evb.board /usr/share/korvu/boards/cme11.board; do
    grep -qx "$f" "$tmp/files" || fail "$f not in the package"
done
for p in "$@"; do
    for f in "/usr/bin/$p" "/usr/share/man/man1/$p.1.gz" "/usr/share/bash-completion/completions/$p"; do
        grep -qx "$f" "$tmp/files" || fail "$f not in the package"
    done
done
# Everything under /usr, nothing of the build tree.
if grep -v -e '^/$' -e '^/usr/' "$tmp/files"; then fail "files outside /usr"; fi
if grep -F -e "$build/" "$tmp/files" || grep -e '\.o$' -e 'CMakeFiles' "$tmp/files"; then fail "build files in the package"; fi

lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log"; fail "lintian found errors"; }

dpkg -x "$deb" "$tmp/root"
mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
"$tmp/root/usr/bin/korvu-run" --until done --expect-sci 'Hello from the 68HC11\r\n' \
    "$tmp/root/usr/share/korvu/examples/hello.s19" >"$tmp/run.out" 2>&1 || { cat "$tmp/run.out"; fail "korvu-run: status $?"; }
"$tmp/root/usr/bin/korvu" --help | grep -qx "help file:	$tmp/root/usr/share/korvu/korvu.hlp" || fail "help file not found"
MANWIDTH=80 man -l "$tmp/root/usr/share/man/man1/korvu-run.1.gz" 2>&1 | grep -q -- "--sci-script" ||
    fail "man korvu-run does not show its options"
echo "package $(basename "$deb"): ok"
