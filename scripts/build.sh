#!/usr/bin/env bash
# Installs the dependencies (when run as root) and builds the plug-ins in build/release.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" -eq 0 ]; then
    bash scripts/install-deps.sh
fi

bash scripts/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DSKARVEL_BUILD_TESTS=OFF
cmake --build build/release
