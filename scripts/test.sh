#!/usr/bin/env bash
# Installs dependencies, then: builds the optimised tree and runs every CTest test in it (the tests
# labelled "desktop" on a virtual X server); builds the parsers' fuzz targets with clang and runs
# each briefly; builds the sanitizer tree (AddressSanitizer, UndefinedBehaviorSanitizer,
# LeakSanitizer) and runs every test again. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Runs the CTest tests of the current tree: the desktop ones (the real web engine in a GTK window)
# on a virtual X server with the cairo renderer and no accessibility bus (failing, not skipping,
# when no display opens), the others as they are.
run_tests() {
    ctest --output-on-failure -j2 --timeout "$1" -LE desktop
    VELMO_REQUIRE_DISPLAY=1 GTK_A11Y=none GSK_RENDERER=cairo \
        xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ctest --output-on-failure -j2 --timeout "$1" -L desktop
}

scripts/build.sh release
(cd build && run_tests 300)

# The parsers' libFuzzer targets, built with clang, and a short bounded run of each.
scripts/build.sh fuzz
(cd build-fuzz && LSAN_OPTIONS=suppressions=$PWD/../scripts/lsan.supp ctest --output-on-failure -L fuzz)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# System libraries (fontconfig, the web engine) keep allocations for the life of the process and
# are not built with the sanitizers: their leaks are not ours (scripts/lsan.supp says which).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
scripts/build.sh sanitize
(cd build-asan && run_tests 600)

