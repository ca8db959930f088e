#!/usr/bin/env bash
# Installs the Velmo package of a build tree into a fresh prefix, builds the GTK banner example
# (examples/gtk-banner) out of tree against it with find_package(Velmo) and with pkg-config, and
# runs both on the display against the local ad network: the first ad arrives with the example's
# identity in the request, and a click on the banner opens the landing window.
# Usage: check-gtk-example.sh BUILD_DIR SOURCE_DIR ADNET CXX [FLAGS]
# FLAGS: what the example must also be compiled and linked with (the sanitizer tree's).
set -euo pipefail
build=$1 source=$2 adnet=$3 cxx=$4 flags=${5:-}
[[ -n ${DISPLAY:-} ]] || { echo "check-gtk-example: no display: run under xvfb-run"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-gtk-example-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-gtk-example: $*" >&2
    for file in "$work"/*.out; do echo "--- $file" >&2; cat "$file" >&2; done
    exit 1
}
# Waits up to $2 seconds for a line matching $3 in file $1.
await() {
    local deadline=$((SECONDS + $2))
    until grep -qE "$3" "$1" 2>/dev/null; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component Velmo >/dev/null
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name velmo-gtk.pc)")
libdir=$(pkg-config --variable=libdir velmo)

cmake -S "$source/examples/gtk-banner" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    >/dev/null || fail "find_package(Velmo) failed for the example"
cmake --build "$work/cmake" >/dev/null || fail "the example does not build with find_package"
"$cxx" -std=c++20 $flags "$source/examples/gtk-banner/main.cpp" -o "$work/banner-demo-pc" \
    $(pkg-config --cflags --libs velmo-gtk) || fail "the example does not build with pkg-config"

# Runs one build of the example against a fresh ad network, clicks its banner, and checks.
run_example() {
    local program=$1 name=$2
    "$adnet" --port 0 --log "$work/$name-requests.log" >"$work/$name-adnet.out" 2>&1 &
    pids+=($!)
    await "$work/$name-adnet.out" 10 '^http://' || fail "velmo-adnet did not start"
    local base
    base=$(head -n1 "$work/$name-adnet.out")
    LD_LIBRARY_PATH=$libdir VELMO_AD_SERVER=$base VELMO_STATIC_BASE=$base GTK_A11Y=none \
        "$program" >"$work/$name.out" 2>&1 &
    local demo=$!
    pids+=($demo)
    await "$work/$name.out" 30 'banner-demo: ad received' || fail "$name: no ad arrived"
    grep -qE 'GET /ad_source\.php\?.*pub_data(%5B|\[)identifier(%5D|\])=com\.example\.BannerDemo' \
        "$work/$name-requests.log" || fail "$name: the ad request does not name com.example.BannerDemo"

    # The banner sits at the bottom of the window, centred, above a 12-point margin.
    local window
    window=$(xdotool search --sync --onlyvisible --pid "$demo" --name 'Banner Demo' | head -n1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep 0.5
    xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT - 36)) click 1
    await "$work/$name.out" 20 'banner-demo: landing window opened' ||
        fail "$name: the click opened no landing window"
    kill "$demo"
    echo "check-gtk-example: $name: $(grep -m1 'ad received' "$work/$name.out")"
}

run_example "$work/cmake/banner-demo" find_package
run_example "$work/banner-demo-pc" pkg-config
echo "check-gtk-example: the example built both ways got its ad and opened its landing window"
