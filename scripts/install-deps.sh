#!/usr/bin/env bash
# Installs, as root on Debian bookworm, every package that the build and the tests need.
set -euo pipefail

packages=(
    cmake ninja-build g++ ccache pkg-config python3 patch
    # JUCE 7.0.5 with its bundled VST3 SDK; recommends are left out on purpose.
    juce-modules-source
    libfreetype-dev libfontconfig-dev libcurl4-gnutls-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
    # Windows x64 cross build (MinGW-w64), the image libraries' source packages, and wine to test it
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    libz-mingw-w64-dev dpkg-dev wine wine64
    # tests and benchmark; the CJK font lets the editor tests see real Japanese and Chinese glyphs
    libgtest-dev libbenchmark-dev xvfb xauth fonts-noto-cjk
    # hosts that load the built modules in the tests: Ardour's plug-in scanners, and VST 2.4
    # plug-ins built elsewhere for the test host
    ardour dpf-plugins-vst
)

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh: run as root (it uses apt-get)" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"
