#!/usr/bin/env bash
# Checks that the given static libraries define no external C++ symbol outside the project's
# namespaces (and the standard library's): every class and function sits in its library's
# namespace. Prints each offending symbol demangled and exits 1 when there is one.
# Usage: scripts/check-symbols.sh LIBRARY...
set -euo pipefail
(($#)) || { echo "usage: scripts/check-symbols.sh LIBRARY..." >&2; exit 2; }

# A mangled name's first component, after the special-name prefixes (vtables, type information,
# guard variables, thunks, local statics) and cv-qualifiers, must be one of the namespaces.
offenders=$(nm -g --defined-only "$@" | awk '
    NF == 3 && $3 ~ /^_Z/ {
        rest = substr($3, 3)
        while (sub(/^(T[VIST]|GV|Thn?[0-9]+_|Tv[n0-9_]+_|Tc[hvn0-9_]+_|Z)/, "", rest)) {}
        sub(/^N?[rVKRO]*/, "", rest)
        # The standard library, type information of compound types (pointers, functions), and
        # the standard placement new and delete that unoptimised builds emit out of line.
        if (rest ~ /^(S[tabsiod]|[PRF]|nwmPv|dlPvS_)/) next
        if (!match(rest, /^[0-9]+/)) { print $3; next }
        first = substr(rest, RLENGTH + 1, substr(rest, 1, RLENGTH) + 0)
        if (first !~ /^(kit|velmo|velmo_json|hosts|headless|desktop|torvane|__gnu_cxx)$/) print $3
    }' | sort -u)

if [[ -n $offenders ]]; then
    echo "C++ symbols outside the project's namespaces:"
    c++filt <<<"$offenders"
    exit 1
fi
