#!/usr/bin/env bash
# Installs the packages that building needs (through sudo when not root), builds the plug-ins in
# build/release, installs the two modules into the user's standard plug-in folders, ~/.vst3 and
# ~/.vst, and cross-builds the Windows x64 modules into dist/windows.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh build

# Started through sudo: the packages are in, the rest runs as the invoking user, so that nothing
# in the checkout or in the plug-in folders ends up owned by root.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    exec sudo -u "$SUDO_USER" -H bash "$root/scripts/build.sh"
fi

bash scripts/check-owner.sh build/release build/windows-release build/windows-deps dist

# The presets' builds (CMakePresets.json): the release modules have no tests and no test-only code.
bash scripts/configure.sh release
cmake --build --preset release

artefacts=build/release/plugin/Skarvel_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/Skarvel.vst3"
cp -R "$artefacts/VST3/Skarvel.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/Skarvel.so" "$HOME/.vst/Skarvel.so"

echo "Installed the VST3 module as $HOME/.vst3/Skarvel.vst3"
echo "Installed the VST 2.4 module as $HOME/.vst/Skarvel.so"

bash scripts/build-windows.sh windows-release
artefacts=build/windows-release/plugin/Skarvel_artefacts/Release
rm -rf dist/windows
mkdir -p dist/windows
cp -R "$artefacts/VST3/Skarvel.vst3" dist/windows/
if [ -f "$artefacts/VST/Skarvel.dll" ]; then
    cp "$artefacts/VST/Skarvel.dll" dist/windows/
fi
echo "Windows x64 modules: $root/dist/windows"
