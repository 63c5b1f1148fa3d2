#!/bin/sh
# Configures and builds build-sanitize: clang with AddressSanitizer and UndefinedBehaviorSanitizer
# (float-to-integer conversions and float division by zero included), nothing recovered, and the
# fuzz targets of tests/fuzz.
set -e
cd "$(dirname "$0")/.."
shared="${KORVU_SHARED_DIR:+-DKORVU_SHARED_DIR=$KORVU_SHARED_DIR}"
# A build folder configured for another compiler starts afresh.
if [ -f build-sanitize/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build-sanitize/CMakeCache.txt; then
  rm -rf build-sanitize
fi
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DKORVU_SANITIZE=ON \
  -DKORVU_FUZZ=ON -DKORVU_WERROR=ON $shared >/dev/null
cmake --build build-sanitize -j"$(nproc)"
