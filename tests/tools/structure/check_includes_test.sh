#!/usr/bin/env bash
# The include checker passes this repository and reports exactly the one forbidden include of its
# fixture tree (a lower layer including an upper layer's header that its rule does not list).
set -uo pipefail
checker=$1
fixture=$(dirname "$0")/fixture

output=$("$checker" "$fixture")
status=$?
expected='lower/Lower.h: includes upper/Upper.h (lower allows: upper/Allowed.h)'
if [[ $status -ne 1 || "$output" != "$expected" ]]; then
    printf 'expected status 1 and:\n%s\ngot status %d and:\n%s\n' "$expected" "$status" "$output"
    exit 1
fi
