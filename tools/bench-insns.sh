#!/bin/sh
# Host instructions of one iteration of each korvu_bench benchmark named, counted by callgrind:
# tools/bench-insns.sh BUILD_DIR BENCHMARK... . Unlike the wall-clock figures these do not move
# with the machine's load, so two builds can be compared on a shared machine.
set -e
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR BENCHMARK..." >&2; exit 2; }
build="$1"
shift
out="$(mktemp -d)"
for b in "$@"; do
  valgrind --tool=callgrind --callgrind-out-file="$out/$b.cg" "$build/korvu_bench" \
    --benchmark_filter="^$b\$" --benchmark_min_time=0 >/dev/null 2>"$out/$b.log" &
done
wait
for b in "$@"; do
  printf '%-36s %s\n' "$b" "$(sed -n 's/.*refs: *//p' "$out/$b.log")"
done
rm -rf "$out"
