#!/usr/bin/env bash
# The GTK banner example (examples/gtk-banner) as an application outside the tree sees it: the
# Velmo package of build/ installed into a temporary prefix, the example built against it with
# pkg-config and run on a virtual X server against the local ad network (ADNET_BASE); its window
# with the first ad, docs/screenshots/gtk-banner-demo.png. Sourced by scripts/screenshots.sh,
# or run alone with the ad network's base URL as its argument.
set -euo pipefail
base=${1:-$ADNET_BASE}
out=docs/screenshots
shot_work=$(mktemp -d)
cmake --install build --prefix "$shot_work/prefix" --component Velmo >/dev/null
PKG_CONFIG_PATH=$(dirname "$(find "$shot_work/prefix" -name velmo-gtk.pc)")
export PKG_CONFIG_PATH
c++ -std=c++20 examples/gtk-banner/main.cpp -o "$shot_work/banner-demo" \
    $(pkg-config --cflags --libs velmo-gtk)
curl -fsS "$base/__reset" >/dev/null
curl -fsS "$base/__next?ads=banner_url" >/dev/null
VELMO_AD_SERVER=$base VELMO_STATIC_BASE=$base GTK_A11Y=none GSK_RENDERER=cairo \
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash -c '
    "$1/banner-demo" >"$1/demo.out" 2>&1 &
    for _ in $(seq 150); do grep -q "ad received" "$1/demo.out" && break; sleep 0.2; done
    sleep 1
    window=$(xdotool search --onlyvisible --name "Banner Demo" | head -n1)
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$2"
    kill %1' _ "$shot_work" "$out/gtk-banner-demo.png"
rm -rf "$shot_work"
[[ -s "$out/gtk-banner-demo.png" ]] || { echo "screenshots: no $out/gtk-banner-demo.png" >&2; exit 1; }
echo "screenshots: $out/gtk-banner-demo.png (examples/gtk-banner)"
