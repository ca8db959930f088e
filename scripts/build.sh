#!/usr/bin/env bash
# Configures and builds a tree. Usage: scripts/build.sh [release|sanitize|fuzz] [cmake args...]
#   release  -> build/        (optimised, with debug info; the default)
#   sanitize -> build-asan/   (clang; AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer)
#   fuzz     -> build-fuzz/   (clang, libFuzzer instrumentation; builds only the fuzz targets)
# Debug info is functions and line tables (-g1); for a debugger's view of variables, pass
# -DVELMO_FULL_DEBUG_INFO=ON.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
targets=()
shift || true
case "$flavour" in
    release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    # clang compiles the instrumented tree in two thirds of GCC's time; the release tree stays GCC,
    # so the two compilers' warnings both hold.
    sanitize)
        dir=build-asan
        args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
              -DVELMO_SANITIZE=ON -DVELMO_BENCH=OFF)
        ;;
    fuzz)
        dir=build-fuzz
        args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
              -DVELMO_FUZZ=ON -DVELMO_BENCH=OFF)
        targets=(--target fuzz_targets)
        ;;
    *) echo "usage: scripts/build.sh [release|sanitize|fuzz] [cmake args...]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j2 "${targets[@]}"
