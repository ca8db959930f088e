#!/usr/bin/env bash
# Installs dependencies, builds and runs Torvane. Without a display it runs on the headless host.
# Arguments are passed to the application (see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh release

args=("$@")
if [[ ${#args[@]} -eq 0 ]]; then
    mkdir -p build/screenshots
    args=(--headless --run-for 5 --screenshot-at 4:build/screenshots/torvane.png)
    echo "run: no arguments given; running headless for 5 s, screenshot in build/screenshots/torvane.png"
fi
exec build/torvane "${args[@]}"
