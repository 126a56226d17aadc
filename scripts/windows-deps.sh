#!/usr/bin/env bash
# windows-deps.sh DIR: builds static MinGW-w64 libpng and libjpeg-turbo from Debian's source packages
# into DIR/prefix, once. The source index comes through a private apt configuration in DIR, so the
# machine's own apt settings stay as they are.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$dir/prefix
stamp=$prefix/.built

if [ -f "$stamp" ]; then
    exit 0
fi

apt_dir=$dir/apt
rm -rf "$apt_dir" "$dir/src" "$dir/objects" "$prefix"
mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial,sources.list.d,preferences.d} "$dir/src"

# The Debian registry that this machine's apt already uses, for its own release.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
site=$(apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' |
    awk -v r="$codename" '$2 == r && $3 == "main" { print $1; exit }')
if [ -z "$site" ]; then
    echo "windows-deps.sh: no apt source for $codename main found" >&2
    exit 1
fi

echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $site $codename main" \
    >"$apt_dir/sources.list"
cat >"$apt_dir/apt.conf" <<CONF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::Etc::PreferencesParts "$apt_dir/preferences.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "$(id -un)";
CONF
export APT_CONFIG=$apt_dir/apt.conf
apt-get update -q -o Debug::NoLocking=1 >/dev/null
(cd "$dir/src" && apt-get source -q libpng1.6 libjpeg-turbo >/dev/null)

toolchain=$root/cmake/mingw-w64-x86_64.cmake
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
if command -v ccache >/dev/null; then
    common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

mkdir -p "$prefix/include" "$prefix/lib"

png_src=$(echo "$dir"/src/libpng1.6-*/)
cmake -S "$png_src" -B "$dir/objects/png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF >/dev/null
cmake --build "$dir/objects/png" --target png_static >/dev/null
cp "$dir/objects/png/libpng16.a" "$prefix/lib/libpng.a"
cp "$png_src/png.h" "$png_src/pngconf.h" "$dir/objects/png/pnglibconf.h" "$prefix/include/"

jpeg_src=$(echo "$dir"/src/libjpeg-turbo-*/)
cmake -S "$jpeg_src" -B "$dir/objects/jpeg" "${common[@]}" -Wno-dev \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
cmake --build "$dir/objects/jpeg" --target jpeg-static >/dev/null
cp "$dir/objects/jpeg/libjpeg.a" "$prefix/lib/"
# JUCE's JPEG loader asks for the library's internals (jpegint.h) too.
cp "$jpeg_src"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$dir/objects/jpeg/jconfig.h" "$prefix/include/"

touch "$stamp"
