#!/usr/bin/env bash
# Runs startup_bench [RUNS] on a virtual X server, with the local ad network as the ad server and
# the web pages' proxy, and an empty documents folder: both programs start as on a user's desktop
# session with the environment the desktop tests use. Needs a built build/ tree and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/../.."

source scripts/lib/adnet.sh
start_local_ad_network
trap 'stop_local_ad_network; rm -rf "$TORVANE_DOCUMENTS"' EXIT
export TORVANE_WEB_PROXY="$ADNET_BASE" TORVANE_DOCUMENTS
TORVANE_DOCUMENTS=$(mktemp -d)

GTK_A11Y=none GSK_RENDERER=cairo xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    build/bench/startup/startup_bench "${1:-11}"
