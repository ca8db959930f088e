#!/usr/bin/env bash
# Renders the application on the headless host with a text ad, a banner-image ad and a search ad
# from the local ad network, the landing pages a tap opens (the browser half way through its
# opening and fully open, the contact alert, the canvas loading over the darkened screen, the
# search page with typed words, suggestions and the keyboard) and strips of the banner at several
# moments of the two flex ads, the keyboard's focus ring on the contact alert, and the text ad
# again at scale 2: docs/screenshots/{text,banner,search,browser-opening,browser,contact,
# focus-ring,canvas,search-page,flex_*,text-scale2}.png; then, on the desktop host under a virtual X server, the
# first tab with its ad, the three web tabs with their stand-in pages, and the browser and the
# canvas a tap opens, with their pages drawn by the web engine:
# docs/screenshots/desktop-{first,site,twitter,youtube,browser,canvas}.png, and the Site tab
# offline, docs/screenshots/desktop-offline.png; and the strip the flex previewer draws of the
# motion ad, docs/screenshots/velmo-flex-motion.png; and the GTK banner example's window with its
# ad, docs/screenshots/gtk-banner-demo.png (scripts/lib/gtk-banner-shot.sh). Builds first unless
# SCREENSHOTS_NO_BUILD is set (then build/ must be current).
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

# shot NAME AD [AT [ARGUMENTS...]]: the screen AT seconds after launch (3 by default), with AD
# as the first ad served and the further ARGUMENTS given to the application.
shot() {
    local name=$1 ad=$2 at=${3:-3}
    shift $(($# < 3 ? $# : 3))
    curl -fsS "$base/__reset" >/dev/null
    curl -fsS "$base/__next?ads=$ad" >/dev/null
    TORVANE_DOCUMENTS="$work/documents-$name" \
        build/torvane --headless --run-for "$(awk "BEGIN { print $at + 0.5 }")" \
        --screenshot-at "$at:$out/$name.png" "$@"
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
    TORVANE_DOCUMENTS="$work/documents-$ad" build/torvane --headless --run-for 4 "${args[@]}"
    python3 scripts/lib/png_strip.py "$out/$ad.png" 383 48 "${pictures[@]}"
    echo "screenshots: $out/$ad.png ($ad at $*)"
}

shot text text_url
shot banner banner_url
shot search search_box
# The text ad as a display of scale 2 shows it: 640 × 960 device pixels.
shot text-scale2 text_url 3 --scale 2
# A tap on the banner at 3 s; the click's answer arrives within a few milliseconds on loopback.
shot browser-opening text_url 3.25 --tap 3:160,407
shot browser text_url 4.5 --tap 3:160,407
shot contact text_contact 4 --tap 3:160,407
# Tab twice on the contact alert puts the focus ring on its second button.
shot focus-ring text_contact 4.2 --tap 3:160,407 --key 4:Tab --key 4.1:Tab
shot canvas text_canvas 4.5 --tap 3:160,407
# The search page is up about 1.2 s after the tap; "piz" is typed on its keyboard's P, I and Z
# keys, and the suggestions answer at once on loopback.
shot search-page search_box 5.5 --tap 3:160,407 --tap 4.5:304,297 --tap 4.6:240,297 \
    --tap 4.7:64,405

# desktop_shot NAME AD [ARGUMENTS...]: the desktop window 5 seconds after launch, with AD as the
# first ad served and the further ARGUMENTS (taps) given to the application; the web pages go
# through `proxy` (the local ad network unless set).
desktop_shot() {
    local name=$1 ad=$2
    shift 2
    curl -fsS "$base/__reset" >/dev/null
    curl -fsS "$base/__next?ads=$ad" >/dev/null
    TORVANE_WEB_PROXY="${proxy:-$base}" \
        TORVANE_DOCUMENTS="$work/documents-$name" GTK_A11Y=none GSK_RENDERER=cairo \
        xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
        build/torvane --desktop --run-for 5.5 "$@" --screenshot-at "5:$out/desktop-$name.png"
    [[ -s "$out/desktop-$name.png" ]] || { echo "screenshots: no $out/desktop-$name.png" >&2; exit 1; }
    echo "screenshots: $out/desktop-$name.png"
}

# The tabs are tapped after 1 second, the banner after 3.
desktop_shot first text_url
desktop_shot site text_url --tap 1:120,455
desktop_shot twitter text_url --tap 1:200,455
desktop_shot youtube text_url --tap 1:280,455
# Offline: a proxy that refuses every connection (nothing listens on the discard port).
proxy=http://127.0.0.1:9 desktop_shot offline text_url --tap 1:120,455
desktop_shot browser text_url --tap 3:160,407
desktop_shot canvas text_canvas --tap 3:160,407
# The showcase is swiped to its second page at 1.7 s and to its third at 2.7 s.
input=(--drag "1.7:300,407:40,407:0.25" --drag "2.7:300,407:40,407:0.25")
frames flex_showcase 1.0 1.3 2.4 3.3
input=()
frames flex_motion 0.4 0.9 1.4 2.6
# The flex previewer's strip of the motion ad, its assets from the catalogue.
build/tools/velmo-flex/velmo-flex render tools/adnet/catalog/ads/flex_motion.json \
    --at 0,0.5,1,2 -o "$out/velmo-flex-motion.png" --assets tools/adnet/catalog/static/iphone/img
echo "screenshots: $out/velmo-flex-motion.png (velmo-flex)"
# The GTK banner example, built against the installed package.
scripts/lib/gtk-banner-shot.sh "$base"
