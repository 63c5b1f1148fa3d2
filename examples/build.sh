#!/bin/sh
# Rebuilds an example's .s19, .lst and .elf (with its DWARF line table) from its source with the
# Debian 68HC11 tools:
#   sh examples/build.sh examples/demo.s [OUTDIR]
# It works in a scratch folder on a copy of the source, so the files name only the base name
# (the line table's folder is ".": the source is found beside the .elf) and come out the same
# wherever they are built.
set -e
src="$1"
out="$(cd "${2:-$(dirname "$src")}" && pwd)"
base="$(basename "$src" .s)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cp "$src" "$tmp/$base.s"
cd "$tmp"
link() {
  m68hc11-ld -m m68hc11elf -Ttext 0xE000 --section-start .vectors=0xFFD6 -o "$2" "$1"
}
m68hc11-as -m68hc11 -a="$base.lst" -o "$base.o" "$base.s"
link "$base.o" plain.elf
m68hc11-objcopy -O srec --srec-len=16 plain.elf "$base.s19"
# The debugging information adds the assembler's own symbols to a listing: the .elf is
# assembled again for it.
m68hc11-as -m68hc11 -g --debug-prefix-map "$tmp"=. -o "$base-g.o" "$base.s"
link "$base-g.o" "$base.elf"
cp "$base.lst" "$base.s19" "$base.elf" "$out/"
