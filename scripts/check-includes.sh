#!/usr/bin/env bash
# Checks every project header a source file includes against docs/include-rules.txt: a file may
# include the headers of its own folder and those its rule lists. Prints each violation as
# "FILE: includes HEADER (RULE allows: ...)" and exits 1 when there is one.
# Usage: scripts/check-includes.sh [ROOT]   (ROOT: the tree to check, default this repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
rules=docs/include-rules.txt
[[ -f $rules ]] || { echo "check-includes: no $rules in $root" >&2; exit 2; }

mapfile -t entries < <(awk '!/^#/ && NF { print $1 }' "$rules")
mapfile -t files < <(for entry in "${entries[@]}"; do
    if [[ -d $entry ]]; then find "$entry" -name '*.h' -o -name '*.cpp'; elif [[ -f $entry ]]; then echo "$entry"; fi
done | sort -u)
((${#files[@]})) || { echo "check-includes: no files under the rules' entries" >&2; exit 2; }

awk -v rules="$rules" '
    BEGIN {
        while ((getline line < rules) > 0) {
            if (line ~ /^#/ || line !~ /[^ \t]/) continue
            n = split(line, word, /[ \t]+/)
            allowed[word[1]] = ""
            for (i = 2; i <= n; i++) allowed[word[1]] = allowed[word[1]] " " word[i]
        }
    }
    # The most specific entry naming the file: the file itself, else its nearest folder.
    function ruleFor(path) {
        while (path != "") {
            if (path in allowed) return path
            if (path !~ /\//) return ""
            sub(/\/[^\/]*$/, "", path)
        }
        return ""
    }
    function folderOf(path) {
        if (path !~ /\//) return ""
        sub(/\/[^\/]*$/, "", path)
        return path
    }
    function permitted(header, rule, own,    n, list, i) {
        if (own == "" ? header !~ /\// : index(header, own "/") == 1) return 1
        n = split(allowed[rule], list, " ")
        for (i = 1; i <= n; i++) {
            if (list[i] ~ /\/$/ ? index(header, list[i]) == 1 : header == list[i]) return 1
        }
        return 0
    }
    FNR == 1 {
        rule = ruleFor(FILENAME)
        own = (rule == FILENAME) ? folderOf(FILENAME) : rule
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        header = $0
        sub(/^[^"]*"/, "", header)
        sub(/".*$/, "", header)
        if (!permitted(header, rule, own)) {
            printf "%s: includes %s (%s allows:%s)\n", FILENAME, header, rule, allowed[rule]
            bad = 1
        }
    }
    END { exit bad }
' "${files[@]}"
