#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing (apt-get through sudo when not root;
# started through sudo, it goes on as the invoking user). Then builds and runs every test: the plain
# build, AddressSanitizer with UndefinedBehaviorSanitizer over all tests, ThreadSanitizer over the
# tests that exercise threads, and the Windows modules under wine; then a short benchmark run.
# The builds are the presets of CMakePresets.json; their update endpoint is the loopback address,
# where the tests serve it themselves.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build test
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    exec sudo -u "$SUDO_USER" -H bash "$root/scripts/test.sh"
fi
bash scripts/check-owner.sh build/test build/asan build/tsan build/windows build/windows-deps
mkdir -p build/logs

# Nothing the tests start may reach a proxy or anything beyond this machine.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy='*'

# The four builds and then their four test runs go on at the same time, each step's output kept
# in build/logs and printed whole when it ends. A build spends most of its time on a few large JUCE
# sources that keep one core each busy, so together the builds use the machine's cores far better
# than one after another. Each gets half the cores: the four together load every core about twice.
# At their peak they compile four of JUCE's largest sources at once, about 7 GB; with less memory
# available the builds run one after another, each with every core.
if [ "$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)" -ge $((8 * 1024 * 1024)) ]; then
    builds_at_once=true
    export CMAKE_BUILD_PARALLEL_LEVEL=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
else
    builds_at_once=false
fi
declare -A running=()
set -m # each step in a process group of its own, so that a failure or Ctrl-C ends all of it

start() { # start NAME COMMAND...: runs the command in the background into build/logs/NAME.log
    local name=$1
    shift
    "$@" </dev/null >"build/logs/$name.log" 2>&1 &
    running[$name]=$!
}

finish() { # finish NAME: waits for the step, prints its output, and stops here if it failed
    local name=$1 status=0
    [ -n "${running[$name]:-}" ] || return 0
    wait "${running[$name]}" || status=$?
    unset "running[$name]"
    echo "===== $name (build/logs/$name.log)"
    cat "build/logs/$name.log"
    if [ "$status" -ne 0 ]; then
        echo "===== $name failed (exit status $status)" >&2
        exit "$status"
    fi
}

wine_prefix=$root/build/windows/wineprefix
cleanup() {
    for pid in "${running[@]}"; do
        kill -- "-$pid" 2>/dev/null || true
    done
    wait
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

build() { # build NAME COMMAND...: starts a build, and waits for it where builds go one by one
    start "$@"
    if [ "$builds_at_once" = false ]; then
        finish "$1"
    fi
}

configure_and_build() { # configure_and_build PRESET: the preset's configure and build
    bash scripts/configure.sh "$1" && cmake --build --preset "$1"
}

build build-plain configure_and_build test
build build-asan configure_and_build asan
build build-tsan configure_and_build tsan
# The Windows x64 modules, cross-built with MinGW-w64 and tested under wine in a private prefix.
build build-windows bash scripts/build-windows.sh windows
for name in build-plain build-asan build-tsan build-windows; do
    finish "$name"
done

jobs=$(nproc)
start test-plain ctest --preset test -j "$jobs"
start test-asan ctest --preset asan -j "$jobs"
start test-tsan ctest --preset tsan -j "$jobs"
start test-windows ctest --preset windows -j "$jobs"
for name in test-plain test-asan test-tsan test-windows; do
    finish "$name"
done

# The benchmarks on a quiet machine.
if [ -x build/test/bench/skarvel_bench ]; then
    build/test/bench/skarvel_bench --benchmark_min_time=0.01
fi

# One full repaint of the editor with the software renderer, and its share of a core at 20 Hz.
if [ -x build/test/bench/editor_bench ]; then
    build/test/bench/editor_bench --benchmark_min_time=0.2
fi
