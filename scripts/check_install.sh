#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks it as its users meet it:
# - the files installed, the library's soname and links, the desktop entry;
# - a C client built against the installed files alone, through pkg-config
#   and through the CMake package, that plays an item with the shipped WAVE
#   plug-in on "Null Output": its capture must hold the item; and a plug-in
#   built against the installed headers alone, which the library must load;
# - the player started through bin/vynplay without any library path: it must
#   load the installed library, play an AIFF item with the plug-in that its
#   read-only vynplay.ini names, and leave that file as it is;
# - the Debian package: the same files, its dependencies and its shlibs entry.
# Everything it writes stays in BUILD_DIR/install-check.
#   check_install.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(realpath "${1:-build}")
work=$build/install-check
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "install check: $*" >&2
  exit 1
}
# cached NAME: a value of the build's CMake cache.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

libdir=$(cached CMAKE_INSTALL_LIBDIR)
build_type=$(cached CMAKE_BUILD_TYPE)
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed: $work/install.log"

# Only the installed files: no other pkg-config file, no library path.
export PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
unset PKG_CONFIG_PATH LD_LIBRARY_PATH
version=$(pkg-config --modversion vynout) || fail "pkg-config finds no vynout"
major=${version%%.*}

# Files and links, relative to the prefix (the package's to /usr).
expected_files() {
  sort <<EOF
bin/vynplay
include/vynout/qv_plugin.h
include/vynout/vyn_abi.h
include/vynout/vynout.h
$libdir/cmake/vynout/vynoutConfig.cmake
$libdir/cmake/vynout/vynoutConfigVersion.cmake
$libdir/cmake/vynout/vynoutTargets-${build_type,,}.cmake
$libdir/cmake/vynout/vynoutTargets.cmake
$libdir/libvynout.so
$libdir/libvynout.so.$major
$libdir/libvynout.so.$version
$libdir/pkgconfig/vynout.pc
$libdir/vynplay/vqaif.so
$libdir/vynplay/vqwav.so
$libdir/vynplay/vynplay
$libdir/vynplay/vynplay.ini
share/applications/vynplay.desktop
share/icons/hicolor/scalable/apps/vynplay.svg
EOF
}
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed.txt"
diff -u <(expected_files) "$work/installed.txt" || fail "installed files differ from the list (+ extra, - missing)"

library=$prefix/$libdir/libvynout.so.$version
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libvynout.so.$major ]] || fail "soname of $library: '$soname'"
for link in libvynout.so libvynout.so.$major; do
  [[ $(realpath "$prefix/$libdir/$link") == "$library" ]] || fail "$link does not lead to $library"
done
[[ $(realpath "$prefix/bin/vynplay") == "$prefix/$libdir/vynplay/vynplay" ]] ||
  fail "bin/vynplay does not lead to the player's folder"
desktop=$prefix/share/applications/vynplay.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
grep -qx 'Exec=vynplay %f' "$desktop" || fail "the desktop entry starts no 'vynplay %f'"

# The client, through pkg-config and through the CMake package.
client_source=$source_dir/packaging/client
# shellcheck disable=SC2046 # pkg-config's flags are separate words
cc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$work/client-pkg-config" "$client_source/vynout_client.c" \
  $(pkg-config --cflags --libs vynout) -lm -Wl,-rpath,"$(pkg-config --variable=libdir vynout)" ||
  fail "the client does not build through pkg-config"
readelf -d "$work/client-pkg-config" | grep -q "(NEEDED).*\[libvynout.so.$major\]" ||
  fail "the client does not ask for libvynout.so.$major"
cmake -S "$client_source" -B "$work/client-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/client-cmake.log" ||
  fail "find_package(vynout) failed: $work/client-cmake.log"
grep -q "from $prefix/$libdir/cmake/vynout, plug-ins in $prefix/$libdir/vynplay$" "$work/client-cmake.log" ||
  fail "the CMake package is not the installed one: $work/client-cmake.log"
cmake --build "$work/client-cmake" >>"$work/client-cmake.log" || fail "the client does not build with CMake"

plugins=$(pkg-config --variable=plugindir vynout)
plugin=$work/client-cmake/client_plugin.so
[[ $("$work/client-pkg-config" credit "$plugin") == "client plug-in" ]] ||
  fail "the library does not load $plugin, built against the installed headers"
item=$work/item.wav
"$work/client-pkg-config" make "$item" || fail "cannot write $item"
for client in "$work/client-pkg-config" "$work/client-cmake/vynout_client"; do
  capture=$work/$(basename "$client").capture.wav
  VYNOUT_CAPTURE=$capture "$client" play "$plugins/vqwav.so" "$item" || fail "$client did not play"
  "$client" heard "$item" "$capture" || fail "the capture of $client is not the item"
done

# The player through its link: the library it loads, then what it plays.
player=$prefix/bin/vynplay
loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$player" | sed -n "s/^\s*libvynout.so.$major => \(.*\) (0x[0-9a-f]*)$/\1/p")
[[ -f $loaded && $(realpath "$loaded") == "$library" ]] || fail "the player loads '$loaded', not $library"
sox "$item" "$work/item.aiff" || fail "sox cannot make $work/item.aiff"
ini=$prefix/$libdir/vynplay/vynplay.ini
[[ $(stat -c %a "$ini") == 444 ]] || fail "$ini is not read-only"
ini_before=$(stat -c '%i %Y' "$ini")
mkdir -m 0700 "$work/runtime"
mkdir "$work/home"
capture=$work/player.capture.wav
env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
  VYNOUT_DEVICE="Null Output" VYNOUT_CAPTURE="$capture" "$player" "$work/item.aiff" >"$work/player.log" 2>&1 &
player_pid=$!
heard=2
give_up=$((SECONDS + 60))
while ((heard == 2 && SECONDS < give_up)) && kill -0 "$player_pid" 2>/dev/null; do
  sleep 0.1
  heard=0
  "$work/client-pkg-config" heard "$item" "$capture" 2>>"$work/player.log" || heard=$?
done
kill "$player_pid" 2>/dev/null || true
wait "$player_pid" 2>/dev/null || true
((heard == 0)) || fail "the player did not play the AIFF item whole (see $work/player.log)"
[[ $(stat -c '%i %Y' "$ini") == "$ini_before" ]] || fail "the player replaced $ini"
cmp -s "$ini" "$source_dir/packaging/vynplay.ini" || fail "the player changed the contents of $ini"

# The Debian package of the same build.
cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $work/cpack.log"
deb=$(find "$work/deb" -maxdepth 1 -name '*.deb')
[[ -f $deb ]] || fail "cpack made no .deb"
dpkg-deb -c "$deb" >"$work/deb-contents.txt"
# Lines "mode owner size date time ./path[ -> target]"; directories left out.
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$work/deb-contents.txt" | sort >"$work/deb-files.txt"
diff -u <(expected_files) "$work/deb-files.txt" || fail "the package's files differ from the list"
grep -q "^-r--r--r-- root/root .* \./usr/$libdir/vynplay/vynplay\.ini$" "$work/deb-contents.txt" ||
  fail "the package's vynplay.ini is not read-only"
grep -q " \./usr/bin/vynplay -> \.\./$libdir/vynplay/vynplay$" "$work/deb-contents.txt" ||
  fail "the package's bin/vynplay is not a relative link to the player"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libasound2 libqt6widgets6 libc6; do
  [[ ", $depends" == *", $package "* ]] || fail "the package does not depend on $package: $depends"
done
[[ $(dpkg-deb -I "$deb" shlibs) == "libvynout $major vyn (>= $version)" ]] ||
  fail "the package's shlibs entry: $(dpkg-deb -I "$deb" shlibs)"
echo "install check: $prefix, clients, player and $(basename "$deb") ($depends): ok"
