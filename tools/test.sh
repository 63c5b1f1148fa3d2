#!/bin/sh
# Builds KORVU and runs every test, in a normal and in a sanitizer build (clang), then every fuzz
# target for 20 seconds.
# The conformance traces are read from ../shared beside the checkout; KORVU_SHARED_DIR names
# another place for them (a checkout elsewhere). Without them those tests fail, on purpose.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
jobs="$(nproc)"
shared="${KORVU_SHARED_DIR:+-DKORVU_SHARED_DIR=$KORVU_SHARED_DIR}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVU_WERROR=ON $shared >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
# korvu-dap under the DebugClient of VS Code's own adapter tests.
NODE_PATH=build/npm/node_modules node tests/vscode/debug_client_test.js build/korvu-dap
sh tools/sanitize-build.sh
(cd build-sanitize && ctest --output-on-failure -j"$jobs")
sh tools/fuzz.sh all 20
