#!/usr/bin/env bash
# Installs dependencies, builds and runs the whole test suite twice: once optimised, once under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

scripts/build.sh release
(cd build && ctest --output-on-failure -j2 --timeout 300)

# The JSON reader's libFuzzer target, built with clang, and its short bounded run.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVELMO_FUZZ=ON -DVELMO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target json_fuzz
(cd build-fuzz && ctest --output-on-failure -R json_fuzz_smoke)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh sanitize
(cd build-asan && ctest --output-on-failure -j2 --timeout 600)

