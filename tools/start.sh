#!/bin/sh
# Builds KORVU and starts it on the bundled example program.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd examples
exec ../build/korvu -s demo
