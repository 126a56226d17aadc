#!/usr/bin/env bash
# install-deps.sh [--dry-run] GROUP...: installs the Debian bookworm packages of the given groups
# that are missing: "build" (what building the modules needs) and "test" (what only the tests and
# the benchmark need). Nothing is asked of apt when everything is present. apt-get runs directly
# as root, otherwise through sudo; without either it says what to install. --dry-run only lists.
set -euo pipefail

build_packages=(
    cmake ninja-build g++ ccache pkg-config patch
    # JUCE 7.0.5 with its bundled VST3 SDK; recommends are left out on purpose.
    juce-modules-source
    libfreetype-dev libfontconfig-dev libcurl4-gnutls-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
    # Windows x64 cross build (MinGW-w64), and dpkg-source to unpack the image libraries' sources
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    libz-mingw-w64-dev dpkg-dev
)
test_packages=(
    libgtest-dev libbenchmark-dev
    # the editor tests on a virtual display; the CJK font lets them see real Japanese and Chinese glyphs;
    # the X test extension's library moves and presses the pointer for the host that opens the editor
    xvfb xauth fonts-noto-cjk libxtst-dev
    # the Windows tests under wine, and the check of the modules' imports
    wine wine64 python3
    # hosts that load the built modules in the tests: Ardour's plug-in scanners, and VST 2.4
    # plug-ins built elsewhere for the test host
    ardour dpf-plugins-vst
    # the update tests' private network with a name server that never answers (unshare, mount, ip)
    util-linux mount iproute2
)

dry_run=false
packages=()
for arg in "$@"; do
    case $arg in
        --dry-run) dry_run=true ;;
        build) packages+=("${build_packages[@]}") ;;
        test) packages+=("${test_packages[@]}") ;;
        *)
            packages=()
            break
            ;;
    esac
done
if [ ${#packages[@]} -eq 0 ]; then
    echo "usage: install-deps.sh [--dry-run] build|test..." >&2
    exit 2
fi

declare -A installed=()
while read -r name status; do
    if [ "$status" = installed ]; then
        installed[$name]=1
    fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for name in "${packages[@]}"; do
    if [ -z "${installed[$name]:-}" ]; then
        missing+=("$name")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    if $dry_run; then
        echo "install-deps.sh: every package is installed"
    fi
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "Install them as root (su -c 'apt-get install --no-install-recommends ${missing[*]}')," >&2
    echo "or install sudo and give yourself the right to use it, then run this again." >&2
    if $dry_run; then
        exit 0
    fi
    exit 1
fi
install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)

if $dry_run; then
    echo "install-deps.sh: missing: ${missing[*]}"
    echo "would run${as_root:+ through sudo}: apt-get update; apt-get install --no-install-recommends ${missing[*]}"
    exit 0
fi

echo "install-deps.sh: installing ${missing[*]}"
"${install[@]}" update -q
"${install[@]}" install -y -q --no-install-recommends "${missing[@]}"
