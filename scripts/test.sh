#!/usr/bin/env bash
# Installs dependencies, then: builds the optimised tree and runs every CTest test in it; builds the
# parsers' fuzz targets with clang and runs each briefly; builds the sanitizer tree (AddressSanitizer,
# UndefinedBehaviorSanitizer, LeakSanitizer) and runs every test again. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

scripts/build.sh release
(cd build && ctest --output-on-failure -j2 --timeout 300)

# The parsers' libFuzzer targets, built with clang, and a short bounded run of each.
scripts/build.sh fuzz
(cd build-fuzz && ctest --output-on-failure -L fuzz)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh sanitize
(cd build-asan && ctest --output-on-failure -j2 --timeout 600)

