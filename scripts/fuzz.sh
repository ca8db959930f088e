#!/usr/bin/env bash
# Long fuzz runs: builds the fuzz tree, then runs each named target (all five by default) for
# RUNS executions (10 million unless FUZZ_RUNS says otherwise), seeded like the CI smoke runs,
# keeping what each finds in fuzz-corpus/TARGET. Prints the final statistics of each run and exits
# non-zero when a target finds a fault (its reproducer is left in the current folder).
#   Usage: scripts/fuzz.sh [json_fuzz|strings_fuzz|url_fuzz|ad_response_fuzz|flex_fuzz ...]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${FUZZ_RUNS:-10000000}
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(json_fuzz strings_fuzz url_fuzz ad_response_fuzz flex_fuzz)

seeds_of() {
    case "$1" in
        json_fuzz) echo ../shared/json-corpus/test_parsing ;;
        strings_fuzz) echo tools/adnet/catalog/static/iphone/i18n/20090609 ;;
        url_fuzz) echo fuzz/seeds/url ;;
        ad_response_fuzz) echo tools/adnet/catalog/ads ;;
        flex_fuzz) echo fuzz/seeds/flex ;;
        *) echo "fuzz.sh: no target $1" >&2; exit 2 ;;
    esac
}

scripts/build.sh fuzz
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
for target in "${targets[@]}"; do
    seeds=$(seeds_of "$target")
    corpus=fuzz-corpus/$target
    mkdir -p "$corpus"
    [[ -d $seeds ]] || { echo "fuzz.sh: $seeds is absent; $target starts from its corpus only"; seeds=; }
    echo "fuzz.sh: $target, $runs runs"
    build-fuzz/fuzz/"$target" -runs="$runs" -max_len=4096 -print_final_stats=1 "$corpus" $seeds 2>&1 |
        grep -E "INITED|DONE|^Done|stat::|ERROR|SUMMARY"
done
