#!/usr/bin/env bash
# On a display with a session bus: a person's second launch of torvane asks the running one to
# show its window and exits 0 without a window of its own; a scripted run beside it has its own.
# Every address it is given is loopback, where nothing answers.
# Usage: dbus-run-session -- check-unique-launch.sh TORVANE APPLICATION_ID
set -euo pipefail
torvane=$1 id=$2

if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
    [[ -z ${VELMO_REQUIRE_DISPLAY:-} ]] || { echo "no display although VELMO_REQUIRE_DISPLAY is set"; exit 1; }
    echo "no display: run under xvfb-run"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-unique-XXXXXX")
first=
cleanup() {
    [[ -n $first ]] && kill "$first" 2>/dev/null && wait "$first" || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-unique-launch: $*" >&2
    cat "$work"/*.log >&2 || true
    exit 1
}
export TORVANE_DOCUMENTS=$work/documents TORVANE_WEB_PROXY=http://127.0.0.1:9
export VELMO_AD_SERVER=http://127.0.0.1:9/ad_source.php VELMO_STATIC_BASE=http://127.0.0.1:9

owns_name() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$id" | grep -q true
}
# How many Torvane windows are on screen.
torvane_windows() {
    local count=0 id
    for id in $(xwininfo -root -tree | awk '/"Torvane"/ { print $1 }'); do
        if xwininfo -id "$id" | grep -q IsViewable; then
            count=$((count + 1))
        fi
    done
    echo "$count"
}

"$torvane" --desktop 2>"$work/first.log" &
first=$!
for _ in $(seq 300); do
    owns_name && (($(torvane_windows) == 1)) && break
    kill -0 "$first" 2>/dev/null || fail "the first launch ended"
    sleep 0.1
done
owns_name || fail "the first launch did not take $id on the session bus"
(($(torvane_windows) == 1)) || fail "the first launch shows no window"

timeout 30 "$torvane" --desktop 2>"$work/second.log" || fail "the second launch exited with $?"
grep -q "already running" "$work/second.log" || fail "the second launch did not join the first"
! grep -E "WARNING|CRITICAL" "$work/second.log" || fail "the second launch left the bus untidily"
kill -0 "$first" 2>/dev/null || fail "the first launch ended with the second"
(($(torvane_windows) == 1)) || fail "the second launch opened a window"

timeout 60 "$torvane" --desktop --run-for 2 --events "$work/events.jsonl" 2>"$work/scripted.log" ||
    fail "the scripted run exited with $?"
grep -q '"type":"window-painted"' "$work/events.jsonl" || fail "the scripted run painted no window"
echo "check-unique-launch: one window for two launches, and one of its own for the scripted run"
