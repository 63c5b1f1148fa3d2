#!/bin/sh
# Builds KORVU and starts it on the bundled example program.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/korvu-trace --set pc=8000 --until 800E --steps 40 examples/loop.s19
