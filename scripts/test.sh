#!/usr/bin/env bash
# Installs dependencies, then: builds the optimised tree and runs every CTest test in it; builds the
# JSON fuzz target with clang and runs it briefly; builds the sanitizer tree (AddressSanitizer,
# UndefinedBehaviorSanitizer, LeakSanitizer) and runs every test again. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

scripts/build.sh release
(cd build && ctest --output-on-failure -j2 --timeout 300)

# The JSON reader's libFuzzer target, built with clang, and its short bounded run.
scripts/build.sh fuzz
(cd build-fuzz && ctest --output-on-failure -R json_fuzz_smoke)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh sanitize
(cd build-asan && ctest --output-on-failure -j2 --timeout 600)

