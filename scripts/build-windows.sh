#!/usr/bin/env bash
# build-windows.sh PRESET: cross-builds the Windows x64 modules with MinGW-w64 in the preset's build
# folder (windows: with the tests run under wine; windows-release: the modules alone). The static
# image libraries are built once into build/windows-deps, where both presets find them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/windows-deps.sh build/windows-deps
bash scripts/configure.sh "$1"
cmake --build --preset "$1"
