#!/usr/bin/env bash
# configure.sh PRESET [cmake arguments...]: configures the build of one preset in CMakePresets.json
# (into build/PRESET unless -B says otherwise), with ccache where it is installed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# CMake takes the compiler launcher from the environment when a build folder is first configured.
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

cmake --preset "$@"
