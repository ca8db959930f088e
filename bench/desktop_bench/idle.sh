#!/usr/bin/env bash
# What the idle application costs over SECONDS (default 60) on each host, against the local ad
# network (so the first ad shows and the 20-second refresh timer runs), measured after 10 s of
# settling: CPU time of the process (all its threads; the web engine's own processes are not
# counted) and the main thread's wake-ups (its voluntary context switches: each sleep that ended).
# Both hosts run on one virtual X server. Needs a built build/ tree and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}

# counters PID: "CPU-TICKS MAIN-THREAD-WAKEUPS" of the process now.
counters() {
    local cpu main
    cpu=$(sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }')
    main=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status")
    echo "$cpu $main"
}

# measure HOST_OPTION: starts torvane, lets it settle for 10 s (launch, page loads, first ad),
# then prints what the next period cost.
measure() {
    build/torvane "$1" --run-for $((seconds + 15)) 2>/dev/null &
    local pid=$! before after
    sleep 10
    before=$(counters "$pid")
    sleep "$seconds"
    after=$(counters "$pid")
    kill "$pid"
    wait "$pid" || true
    echo "$before $after" | awk -v host="$1" -v hz="$(getconf CLK_TCK)" -v period="$seconds" '{
        printf "%-10s cpu %.2f s  main-thread wake-ups %d (%.2f/s)\n",
               host, ($3 - $1) / hz, $4 - $2, ($4 - $2) / period }'
}

# Inside the virtual X server (this script runs itself there).
if [[ "${2:-}" == inner ]]; then
    measure --headless
    measure --desktop
    exit 0
fi

source scripts/lib/adnet.sh
start_local_ad_network
trap stop_local_ad_network EXIT
export TORVANE_WEB_PROXY="$ADNET_BASE" TORVANE_DOCUMENTS
TORVANE_DOCUMENTS=$(mktemp -d)

GTK_A11Y=none GSK_RENDERER=cairo xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    "$0" "$seconds" inner
rm -rf "$TORVANE_DOCUMENTS"
