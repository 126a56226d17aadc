#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing (apt-get through sudo when not root;
# started through sudo, it goes on as the invoking user). Then builds and runs every test: the plain
# build, then AddressSanitizer with UndefinedBehaviorSanitizer over all tests and ThreadSanitizer over
# the tests that exercise threads, then a short benchmark run.
# The update endpoint of these builds is a server that the tests start on the loopback address.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build test
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    exec sudo -u "$SUDO_USER" -H bash "$root/scripts/test.sh"
fi
bash scripts/check-owner.sh build/test build/asan build/tsan build/windows build/windows-deps

loopback=(-DSKARVEL_UPDATE_HOST=http://127.0.0.1:47650)
jobs=$(nproc)

# Nothing the tests start may reach a proxy or anything beyond this machine.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy='*'

bash scripts/configure.sh build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo "${loopback[@]}"
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$jobs"

bash scripts/configure.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZER=address "${loopback[@]}"
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"

bash scripts/configure.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZER=thread "${loopback[@]}"
cmake --build build/tsan --target thread_checks
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan --output-on-failure -L threads -j "$jobs"

# The Windows x64 modules, cross-built with MinGW-w64 and tested under wine in a private prefix
# whose server is ended afterwards.
wine_prefix=$root/build/windows/wineprefix
trap 'WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true' EXIT
bash scripts/build-windows.sh build/windows "${loopback[@]}"
ctest --test-dir build/windows --output-on-failure -j "$jobs"

if [ -x build/test/bench/skarvel_bench ]; then
    build/test/bench/skarvel_bench --benchmark_min_time=0.01
fi

# One full repaint of the editor with the software renderer, and its share of a core at 20 Hz.
if [ -x build/test/bench/editor_bench ]; then
    build/test/bench/editor_bench --benchmark_min_time=0.2
fi
