#!/usr/bin/env bash
# Renders the application on the headless host with a text ad, a banner-image ad and a search ad
# from the local ad network and writes docs/screenshots/{text,banner,search}.png, and strips of
# the banner at several moments of the two flex ads (docs/screenshots/flex_*.png). Builds first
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
    VELMO_AD_SERVER="$base/ad_source.php" VELMO_STATIC_BASE="$base" \
        TORVANE_DOCUMENTS="$work/documents-$name" \
        build/torvane --headless --run-for 3.5 --screenshot-at "3:$out/$name.png"
    [[ -s "$out/$name.png" ]] || { echo "screenshots: no $out/$name.png" >&2; exit 1; }
    echo "screenshots: $out/$name.png ($ad)"
}

# frames AD TIMES...: the banner band (48 rows above the tab bar) at each time after launch, with
# AD as the first ad served, stacked top to bottom into $out/AD.png. Options in the array
# `input` (drags, taps) are passed on.
input=()
frames() {
    local ad=$1
    shift
    local args=("${input[@]}") pictures=()
    for time in "$@"; do
        args+=(--screenshot-at "$time:$work/$ad-$time.png")
        pictures+=("$work/$ad-$time.png")
    done
    curl -fsS "$base/__reset" >/dev/null
    curl -fsS "$base/__next?ads=$ad" >/dev/null
    VELMO_AD_SERVER="$base/ad_source.php" VELMO_STATIC_BASE="$base" \
        TORVANE_DOCUMENTS="$work/documents-$ad" \
        build/torvane --headless --run-for 4 "${args[@]}"
    python3 scripts/lib/png_strip.py "$out/$ad.png" 383 48 "${pictures[@]}"
    echo "screenshots: $out/$ad.png ($ad at $*)"
}

shot text text_url
shot banner banner_url
shot search search_box
# The showcase is swiped to its second page at 1.7 s and to its third at 2.7 s.
input=(--drag "1.7:300,407:40,407:0.25" --drag "2.7:300,407:40,407:0.25")
frames flex_showcase 1.0 1.3 2.4 3.3
input=()
frames flex_motion 0.4 0.9 1.4 2.6
