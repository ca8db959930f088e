#!/usr/bin/env bash
# Installs a build tree into a fresh prefix and checks it: every program and data file lands where
# the desktop looks for it, the programs run from bin/, velmo-adnet serves the catalogue installed
# beside it, and the metainfo and manual page carry the project's version.
# Usage: check-install.sh BUILD_DIR APPLICATION_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3

prefix=$(mktemp -d "${TMPDIR:-/tmp}/torvane-install-XXXXXX")
adnet_pid=
cleanup() {
    [[ -n $adnet_pid ]] && kill "$adnet_pid" 2>/dev/null
    rm -rf "$prefix"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/torvane bin/torvane-contacts bin/velmo-json bin/velmo-adnet \
    "share/applications/$id.desktop" "share/icons/hicolor/scalable/apps/$id.svg" \
    "share/metainfo/$id.metainfo.xml" share/man/man1/torvane.1 \
    share/velmo-adnet/catalog/rotation.txt; do
    [[ -f $prefix/$file ]] || fail "$file is not installed"
done
for program in torvane torvane-contacts velmo-json velmo-adnet; do
    [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
    answer=$("$prefix/bin/$program" --version) || fail "bin/$program --version failed"
    [[ $answer == "$program $version" ]] || fail "bin/$program --version says '$answer'"
done
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo has no release $version"
grep -q "\"Torvane $version\"" "$prefix/share/man/man1/torvane.1" ||
    fail "the manual page is not of version $version"

# The installed ad network finds its installed catalogue and serves an ad from it, on loopback.
"$prefix/bin/velmo-adnet" --help | grep -qx "Default catalogue: $prefix/share/velmo-adnet/catalog" ||
    fail "velmo-adnet does not default to its installed catalogue"
exec {served}< <(exec "$prefix/bin/velmo-adnet" --port 0)
adnet_pid=$!
read -r -t 20 -u "$served" base || fail "velmo-adnet printed no base URL"
curl -sf --max-time 10 "$base/ad_source.php" | grep -q '{' || fail "velmo-adnet served no ad"
echo "check-install: installed and ran from $prefix"
