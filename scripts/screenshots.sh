#!/usr/bin/env bash
# Renders the application on the headless host with a text ad, a banner-image ad and a search ad
# from the local ad network and writes docs/screenshots/{text,banner,search}.png; then, on the
# desktop host under a virtual X server, the first tab with its ad and the three web tabs with
# their stand-in pages: docs/screenshots/desktop-{first,site,twitter,youtube}.png. Builds first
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

# desktop_shot NAME [X]: the desktop window 5 seconds after launch, with the tab under screen
# point (X, 455) tapped after 1 second when X is given.
desktop_shot() {
    local name=$1 tap=()
    [[ -z "${2:-}" ]] || tap=(--tap "1:$2,455")
    curl -fsS "$base/__reset" >/dev/null
    curl -fsS "$base/__next?ads=text_url" >/dev/null
    VELMO_AD_SERVER="$base/ad_source.php" VELMO_STATIC_BASE="$base" TORVANE_WEB_PROXY="$base" \
        TORVANE_DOCUMENTS="$work/documents-$name" GTK_A11Y=none GSK_RENDERER=cairo \
        xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
        build/torvane --desktop --run-for 5.5 "${tap[@]}" --screenshot-at "5:$out/desktop-$name.png"
    [[ -s "$out/desktop-$name.png" ]] || { echo "screenshots: no $out/desktop-$name.png" >&2; exit 1; }
    echo "screenshots: $out/desktop-$name.png"
}

desktop_shot first
desktop_shot site 120
desktop_shot twitter 200
desktop_shot youtube 280
