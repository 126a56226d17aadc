#!/usr/bin/env bash
# build-windows.sh BUILD_DIR [cmake arguments...]: cross-builds the Windows x64 modules with MinGW-w64
# (Release). The static image libraries are built once into build/windows-deps and reused.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift

deps=$root/build/windows-deps
bash "$root/scripts/windows-deps.sh" "$deps"

bash "$root/scripts/configure.sh" "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DSKARVEL_WINDOWS_DEPS="$deps/prefix" "$@"
cmake --build "$dir"
