#!/usr/bin/env bash
# Renders the application on the headless host with a text ad, a banner-image ad and a search ad
# from the local ad network and writes docs/screenshots/{text,banner,search}.png. Builds first
# unless SCREENSHOTS_NO_BUILD is set (then build/ must be current).
set -euo pipefail
cd "$(dirname "$0")/.."

[[ -n "${SCREENSHOTS_NO_BUILD:-}" ]] || scripts/build.sh release

out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
source scripts/lib/adnet.sh
start_local_ad_network
trap 'stop_local_ad_network; rm -rf "$work"' EXIT
base=$ADNET_BASE

# shot NAME AD: the screen 3 seconds after launch, with AD as the first ad served.
shot() {
    local name=$1 ad=$2
    curl -fsS "$base/__reset" >/dev/null
    curl -fsS "$base/__next?ads=$ad" >/dev/null
    TORVANE_DOCUMENTS="$work/documents-$name" \
        build/torvane --headless --run-for 3.5 --screenshot-at "3:$out/$name.png"
    [[ -s "$out/$name.png" ]] || { echo "screenshots: no $out/$name.png" >&2; exit 1; }
    echo "screenshots: $out/$name.png ($ad)"
}

shot text text_url
shot banner banner_url
shot search search_box
