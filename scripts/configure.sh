#!/usr/bin/env bash
# configure.sh BUILD_DIR [cmake arguments...]: configures one build folder with Ninja and ccache.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@"
