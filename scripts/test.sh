#!/usr/bin/env bash
# Installs dependencies, builds and runs the whole test suite twice: once optimised, once under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

scripts/build.sh release
(cd build && ctest --output-on-failure -j2 --timeout 300)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh sanitize
(cd build-asan && ctest --output-on-failure -j2 --timeout 600)
