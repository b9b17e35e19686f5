#!/bin/bash
# Builds the library, the tool and the tests, and runs every test.
#   scripts/test.sh             a debug build in build/
#   scripts/test.sh --sanitize  with AddressSanitizer and UBSan, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages cmake g++ make libgtest-dev nlohmann-json3-dev
# Independent dBASE readers and writers, for the tests that read our tables
# back with them or read tables they wrote.
offer_packages python3-dbfread python3-dbf libdbd-xbase-perl

build=build
options=(-DCMAKE_BUILD_TYPE=Debug)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  options+=(-DQUILLBOX_SANITIZE=ON)
fi
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2
