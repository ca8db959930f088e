# Sourced by the scripts that run the application against the local ad network.

# Starts velmo-adnet on a free loopback port in the background, sets ADNET_BASE (its base URL)
# and ADNET_PID, and points the application at it (VELMO_AD_SERVER, VELMO_STATIC_BASE, which
# Torvane hands to the ad client). Fails when it does not print its URL within five seconds.
start_local_ad_network() {
    local out
    out=$(mktemp)
    build/tools/adnet/velmo-adnet --port 0 >"$out" &
    ADNET_PID=$!
    ADNET_BASE=""
    for _ in $(seq 100); do
        ADNET_BASE=$(head -n 1 "$out")
        [[ -n "$ADNET_BASE" ]] && break
        sleep 0.05
    done
    rm -f "$out"
    if [[ -z "$ADNET_BASE" ]]; then
        echo "the local ad network did not start" >&2
        return 1
    fi
    export VELMO_AD_SERVER="$ADNET_BASE/ad_source.php" VELMO_STATIC_BASE="$ADNET_BASE"
}

stop_local_ad_network() {
    kill "$ADNET_PID" 2>/dev/null || true
    wait "$ADNET_PID" 2>/dev/null || true
}
