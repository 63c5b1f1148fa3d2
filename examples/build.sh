#!/bin/sh
# Rebuilds an example's .s19 and .lst from its source with the Debian 68HC11 tools:
#   sh examples/build.sh examples/demo.s [OUTDIR]
# It works in a scratch folder on a copy of the source, so the files name only the base name
# and come out the same wherever they are built.
set -e
src="$1"
out="$(cd "${2:-$(dirname "$src")}" && pwd)"
base="$(basename "$src" .s)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cp "$src" "$tmp/$base.s"
cd "$tmp"
m68hc11-as -m68hc11 -a="$base.lst" -o "$base.o" "$base.s"
m68hc11-ld -m m68hc11elf -Ttext 0xE000 --section-start .vectors=0xFFD6 -o "$base.elf" "$base.o"
m68hc11-objcopy -O srec --srec-len=16 "$base.elf" "$base.s19"
cp "$base.lst" "$base.s19" "$out/"
