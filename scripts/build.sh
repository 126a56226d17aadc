#!/usr/bin/env bash
# Installs the dependencies (when run as root), builds the plug-ins in build/release, installs
# the two modules into the user's standard plug-in folders, ~/.vst3 and ~/.vst, and cross-builds the
# Windows x64 modules into dist/windows.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" -eq 0 ]; then
    bash scripts/install-deps.sh
fi

bash scripts/configure.sh build/release -DCMAKE_BUILD_TYPE=Release -DSKARVEL_BUILD_TESTS=OFF
cmake --build build/release

# Under sudo the modules go to the invoking user's folders, owned by that user.
owner=$(id -un)
home=$HOME
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    owner=$SUDO_USER
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
fi

artefacts=build/release/plugin/Skarvel_artefacts/Release
mkdir -p "$home/.vst3" "$home/.vst"
rm -rf "$home/.vst3/Skarvel.vst3"
cp -R "$artefacts/VST3/Skarvel.vst3" "$home/.vst3/"
cp "$artefacts/VST/Skarvel.so" "$home/.vst/Skarvel.so"
if [ "$owner" != "$(id -un)" ]; then
    chown "$owner": "$home/.vst3" "$home/.vst"
    chown -R "$owner": "$home/.vst3/Skarvel.vst3" "$home/.vst/Skarvel.so"
fi

echo "Installed the VST3 module as $home/.vst3/Skarvel.vst3"
echo "Installed the VST 2.4 module as $home/.vst/Skarvel.so"

bash scripts/build-windows.sh build/windows-release -DSKARVEL_BUILD_TESTS=OFF
artefacts=build/windows-release/plugin/Skarvel_artefacts/Release
rm -rf dist/windows
mkdir -p dist/windows
cp -R "$artefacts/VST3/Skarvel.vst3" dist/windows/
if [ -f "$artefacts/VST/Skarvel.dll" ]; then
    cp "$artefacts/VST/Skarvel.dll" dist/windows/
fi
echo "Windows x64 modules: $root/dist/windows"
