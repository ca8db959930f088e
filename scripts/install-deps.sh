#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Idempotent: packages already installed are skipped; apt-get update runs at most once.
set -euo pipefail

packages=(
    build-essential
    cmake
    ninja-build
    pkg-config
    clang
    clang-format
    libclang-rt-14-dev
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    librlottie-dev
    libcurl4-openssl-dev
    libcairo2-dev
    libpango1.0-dev
    libgdk-pixbuf-2.0-dev
    libsqlite3-dev
    zlib1g-dev
    libcpp-httplib-dev
    rapidjson-dev
    nlohmann-json3-dev
    fonts-liberation
    curl
    locales
    # The desktop host, its sandboxed web engine and the display its tests run on.
    libgtk-4-dev
    libwebkitgtk-6.0-dev
    bubblewrap
    xdg-dbus-proxy
    xvfb
    xauth
    libxtst-dev
    # The desktop's files and their validators; a session bus, and the tools that look at it and
    # at the display, for the test of a second launch.
    desktop-file-utils
    appstream
    groff-base
    librsvg2-common
    dbus-daemon
    libglib2.0-bin
    x11-utils
    # The package test clicks the example's banner from outside its process; the screenshot
    # script takes a picture of the example's window (xwd, netpbm).
    xdotool
    x11-apps
    netpbm
    # The accessibility test reads the window's tree over AT-SPI on a session bus of its own.
    at-spi2-core
    python3-pyatspi
    # The reference of the installed headers, checked by a test.
    doxygen
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi

if ((${#missing[@]} > 0)); then
    echo "install-deps: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale, so that tests can prove numbers are written independently of it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "install-deps: generating the de_DE.UTF-8 locale"
    $sudo sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
fi
