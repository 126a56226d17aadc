#!/usr/bin/env bash
# Refreshes the pictures in docs/ on purpose: runs the tests that take them, which save them in the
# build folders (build/test, and build/windows when it has been built), and copies them into docs/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy='*'

ctest --test-dir build/test --output-on-failure -R '^editor_tests$'
for name in editor about update-prompt; do
    cp -v "build/test/screenshots/$name.png" "docs/$name.png"
done

if [ -d build/windows ]; then
    ctest --test-dir build/windows --output-on-failure -R '^(wine_prefix|windows_editor)$'
    cp -v build/windows/screenshots/editor-windows.png docs/editor-windows.png
fi
