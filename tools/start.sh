#!/bin/sh
# Builds KORVU and starts it on the bundled example program. Only korvu is built (with the
# configuration and help files it reads), not the tests or benchmarks: tools/test.sh builds those.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target korvu
cd examples
exec ../build/korvu -s demo
