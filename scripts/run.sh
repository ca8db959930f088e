#!/usr/bin/env bash
# Installs dependencies, builds and runs Torvane against the local ad network (velmo-adnet on a
# free loopback port), so it shows ads on a machine without network, and the three tabs show the
# network's stand-in pages (it is the web pages' proxy). On a desktop the window opens; without a
# display it runs on the headless host for five seconds and leaves a screenshot. Arguments are
# passed to the application (see README.md); VELMO_AD_SERVER set in the environment points it at
# another ad server instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh release

args=("$@")
if [[ ${#args[@]} -eq 0 && -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    mkdir -p build/screenshots
    args=(--headless --run-for 5 --screenshot-at 4:build/screenshots/torvane.png)
    echo "run: no arguments given; running headless for 5 s, screenshot in build/screenshots/torvane.png"
fi

if [[ -z "${VELMO_AD_SERVER:-}" ]]; then
    source scripts/lib/adnet.sh
    start_local_ad_network
    trap stop_local_ad_network EXIT
    base=$ADNET_BASE
    echo "run: local ad network at $base"
    export VELMO_AD_SERVER="$base/ad_source.php" VELMO_STATIC_BASE="$base" TORVANE_WEB_PROXY="$base"
    export TORVANE_DOCUMENTS="${TORVANE_DOCUMENTS:-$PWD/build/documents}"
fi

build/torvane "${args[@]}"
