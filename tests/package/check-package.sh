#!/usr/bin/env bash
# Installs the Velmo package of a build tree into a fresh prefix and uses it as another
# application would: each installed header compiles alone and is in the reference, the consumer
# in consumer/ builds with find_package(Velmo) and with pkg-config, and both programs run. No
# internal header is installed.
# Usage: check-package.sh BUILD_DIR VERSION CXX [FLAGS]
# FLAGS: what the consumer must also be compiled and linked with to use the build's libraries
# (the sanitizer tree's instrumentation).
set -euo pipefail
build=$1 version=$2 cxx=$3 flags=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --component Velmo >/dev/null
includes=$prefix/include/velmo
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name velmo.pc)")
[[ $(pkg-config --modversion velmo) == "$version" ]] || fail "velmo.pc is not of version $version"

# The public headers, and nothing of the ad client's or kit's insides.
for header in adclient/core/VelmoView.h json/CJSONDeserializer.h kit/core/Bundle.h; do
    [[ -f $includes/$header ]] || fail "$header is not installed"
done
for header in adclient/core/VelmoController.h adclient/core/VelmoAd.h json/CJSONScanner.h \
    kit/core/BundleInfo.h kit/ui/Window.h; do
    [[ ! -e $includes/$header ]] || fail "the internal header $header is installed"
done
cflags=$(pkg-config --cflags velmo)
# The GTK banner widget's headers include GTK's, which velmo-gtk.pc brings.
gtk_cflags=""
if [[ -d $includes/embed/gtk ]]; then
    gtk_cflags=$(pkg-config --cflags velmo-gtk)
fi
# Each header compiles alone, and is in the reference, whose test fails on what it leaves
# undocumented (the reference reads the install list, build/docs/Doxyfile).
while read -r header; do
    name=${header#"$includes"/}
    echo "#include \"$name\"" >"$work/alone.cpp"
    "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only $cflags $gtk_cflags "$work/alone.cpp" ||
        fail "$name does not compile alone"
    grep -qF "/$name\"" "$build/docs/Doxyfile" || fail "$name is installed but not in the reference"
done < <(find "$includes" -name '*.h')
# The widget's C interface compiles as C.
if [[ -n $gtk_cflags ]]; then
    echo '#include "embed/gtk/VelmoBannerWidget.h"' >"$work/alone.c"
    cc -std=c11 -Wall -Wextra -Werror -fsyntax-only $gtk_cflags "$work/alone.c" ||
        fail "embed/gtk/VelmoBannerWidget.h does not compile as C"
fi

check_output() {
    local output
    output=$("$1") || fail "$1 failed"
    [[ $output == "Velmo "*": a 320x48 view" ]] || fail "$1 printed '$output'"
}

cmake -S "$here/consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    >/dev/null || fail "find_package(Velmo) failed"
cmake --build "$work/consumer" >/dev/null || fail "the consumer does not build with find_package"
check_output "$work/consumer/velmo-consumer"

"$cxx" -std=c++20 $flags $cflags "$here/consumer/main.cpp" -o "$work/velmo-consumer-pc" \
    $(pkg-config --libs velmo) || fail "the consumer does not build with pkg-config"
# A shared install is found like any library outside the system's folders.
LD_LIBRARY_PATH=$(pkg-config --variable=libdir velmo) check_output "$work/velmo-consumer-pc"
echo "check-package: the package installed in $prefix builds and runs its consumer"
