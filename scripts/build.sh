#!/usr/bin/env bash
# Configures and builds a tree. Usage: scripts/build.sh [release|sanitize] [extra cmake args...]
#   release  -> build/        (optimised, with debug info; the default)
#   sanitize -> build-asan/   (AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer)
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true
case "$flavour" in
    release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DVELMO_SANITIZE=ON -DVELMO_BENCH=OFF) ;;
    *) echo "usage: scripts/build.sh [release|sanitize] [cmake args...]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j2
