#!/usr/bin/env bash
# Builds what the Windows build links against -- Qt Core, SQLite, pugixml and
# libcsv -- from Debian's own source packages with our MinGW-w64 toolchain,
# once, into a cache outside the build trees, and prints the folder.
#
# Usage: windows-deps.sh            prints the prefix, building it if needed
#
# The prefix is keyed on the four source versions and on the toolchain file
# and this script, so that a change to either builds anew; older prefixes stay
# until removed by hand. A build goes into a temporary folder that is renamed
# into place only when complete, so an interrupted run leaves nothing that a
# later run would take for finished. BREVANTO_WIN64_DEPS_CACHE moves the cache.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${BREVANTO_WIN64_DEPS_CACHE:-/var/cache/brevanto-win64-deps}"
toolchain="$root/cmake/mingw-w64.cmake"
jobs="$(nproc)"
say() { echo "$@" >&2; }

# Qt's host tools (moc, rcc) come from the Linux qt6-base-dev, whose version
# the Windows Qt must have; the other three follow the Linux build's packages.
bash "$root/scripts/install-deps.sh" --only cmake ninja-build g++-mingw-w64-x86-64 \
  qt6-base-dev qt6-base-dev-tools libsqlite3-dev libpugixml-dev libcsv-dev \
  dpkg-dev perl tcl xz-utils >&2
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
declare -A version=(
  [qt6-base]="$(source_version qt6-base-dev)"
  [sqlite3]="$(source_version libsqlite3-dev)"
  [pugixml]="$(source_version libpugixml-dev)"
  [libcsv]="$(source_version libcsv-dev)")
recipe="$(cat "$toolchain" "$0" | sha256sum | cut -c1-12)"
key="qt-${version[qt6-base]}_sqlite-${version[sqlite3]}_pugixml-${version[pugixml]}_csv-${version[libcsv]}_$recipe"
key="${key//[^A-Za-z0-9._-]/_}"
prefix="$cache/$key"
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
# Another run may have finished it while this one waited.
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi
# Under the lock, a build folder can only be one that a killed run left.
rm -rf "$cache"/.build.*

# --- A deb-src entry of our own, for the Debian mirrors the machine uses
# Its own file; the machine's other entries are read, never changed.
src_list=/etc/apt/sources.list.d/brevanto-deb-src.sources
debian_stanzas() {
  # Reads one deb822 file; a blank line ends a stanza.
  local line types="" uri="" suites="" comps="" keys="" enabled=yes
  emit() {
    if [[ " $types " == *" deb "* && $enabled != no && $uri =~ /debian(-security)?/?$ ]]; then
      echo "$uri|$suites|$comps|$keys"
    fi
    types="" uri="" suites="" comps="" keys="" enabled=yes
  }
  while IFS= read -r line || [[ -n "$line" ]]; do
    case "$line" in
      Types:*) types="$(echo ${line#Types:})" ;;
      URIs:*) uri="$(echo ${line#URIs:})" ;;
      Suites:*) suites="$(echo ${line#Suites:})" ;;
      Components:*) comps="$(echo ${line#Components:})" ;;
      Signed-By:*) keys="$(echo ${line#Signed-By:})" ;;
      Enabled:*) enabled="$(echo ${line#Enabled:})" ;;
      "") emit ;;
    esac
  done
  emit
}
debian_deb_entries() {
  # Entries of type deb whose URI is a Debian archive: "URI|suites|components|keyring"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" && "$f" != "$src_list" ]] || continue
    debian_stanzas <"$f"
  done
  # One-line entries: deb [options] URI suite component...
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '
      $1 == "deb" && $2 ~ /\/debian(-security)?\/?$/ {
        comps = $4; for (i = 5; i <= NF; i++) comps = comps " " $i
        print $2 "|" $3 "|" comps "|"
      }'
  done
}
write_src_list() {
  local uri suites comps keys
  echo "# Debian's source packages, for scripts/windows-deps.sh of the Brevanto build."
  while IFS='|' read -r uri suites comps keys; do
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\nSigned-By: %s\n\n' \
      "$uri" "$suites" "$comps" "${keys:-/usr/share/keyrings/debian-archive-keyring.gpg}"
  done < <(debian_deb_entries | sort -u)
}
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: ${version[qt6-base]}\$"; then
  entries="$(write_src_list)"
  if ! grep -q '^Types: deb-src' <<<"$entries"; then
    say "windows-deps: no Debian archive among the machine's apt sources; cannot fetch source packages"
    exit 1
  fi
  if [[ ! -f "$src_list" ]] || [[ "$(cat "$src_list")" != "$entries" ]]; then
    printf '%s\n' "$entries" >"$src_list"
  fi
  say "== Windows dependencies: reading Debian's source package lists"
  apt-get update -qq >&2
fi

# --- The build, in a temporary folder beside its final place
work="$(mktemp -d "$cache/.build.XXXXXX")"
# apt-get source downloads as its own user _apt, who must reach the folder.
chmod 755 "$work"
log="$work/build.log"
trap 'rm -rf "$work"' EXIT
failed() {
  cp "$log" "$cache/last-failure.log"
  say "windows-deps: failed; the end of $cache/last-failure.log:"
  tail -n 80 "$log" >&2
  exit 1
}
stage="$work/prefix"
mkdir -p "$stage/include" "$stage/lib" "$stage/lib/pkgconfig" "$work/src"
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
ar=x86_64-w64-mingw32-gcc-ar-posix

fetch() {  # fetch PACKAGE: unpacks Debian's source of the pinned version, prints its folder
  local name="$1"
  (cd "$work/src" && apt-get source -qq --only-source "$name=${version[$name]}") >>"$log" 2>&1 || failed
  find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "${name}-*" -printf '%p\n' | head -n 1
}

say "== Windows dependencies: building into $prefix (log: $log)"
say "   Qt Core ${version[qt6-base]}"
qt_src="$(fetch qt6-base)"
# Qt Core alone, shared, with its bundled zlib, PCRE2 and double-conversion.
cmake -S "$qt_src" -B "$work/qt-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$stage" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DBREVANTO_WINEPREFIX="$work/wine-prefix" \
  -DFEATURE_gui=OFF -DFEATURE_widgets=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF \
  -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_dbus=OFF -DFEATURE_system_zlib=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
  -DFEATURE_system_pcre2=OFF -DFEATURE_androiddeployqt=OFF >>"$log" 2>&1 || failed
cmake --build "$work/qt-build" --parallel "$jobs" >>"$log" 2>&1 || failed
cmake --install "$work/qt-build" >>"$log" 2>&1 || failed

say "   SQLite ${version[sqlite3]}"
sqlite_src="$(fetch sqlite3)"
# The amalgamation is made by a native build step (it needs tclsh).
(cd "$sqlite_src" && ./configure --disable-tcl && make sqlite3.c) >>"$log" 2>&1 || failed
$cc -O2 -DSQLITE_THREADSAFE=1 -c "$sqlite_src/sqlite3.c" -o "$work/sqlite3.o" >>"$log" 2>&1 || failed
$ar rcs "$stage/lib/libsqlite3.a" "$work/sqlite3.o" >>"$log" 2>&1 || failed
cp "$sqlite_src/sqlite3.h" "$sqlite_src/sqlite3ext.h" "$stage/include/"

say "   pugixml ${version[pugixml]}"
pugixml_src="$(fetch pugixml)"
$cxx -O2 -std=c++17 -c "$pugixml_src/src/pugixml.cpp" -o "$work/pugixml.o" >>"$log" 2>&1 || failed
$ar rcs "$stage/lib/libpugixml.a" "$work/pugixml.o" >>"$log" 2>&1 || failed
cp "$pugixml_src/src/pugixml.hpp" "$pugixml_src/src/pugiconfig.hpp" "$stage/include/"
# The Linux build finds pugixml through pkg-config; so does this one.
cat >"$stage/lib/pkgconfig/pugixml.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: pugixml
Description: Light-weight, simple and fast XML parser for C++ with XPath support.
Version: ${version[pugixml]%%-*}
Cflags: -I\${includedir}
Libs: -L\${libdir} -lpugixml
EOF

say "   libcsv ${version[libcsv]}"
csv_src="$(fetch libcsv)"
$cc -O2 -c "$csv_src/libcsv.c" -I"$csv_src" -o "$work/libcsv.o" >>"$log" 2>&1 || failed
$ar rcs "$stage/lib/libcsv.a" "$work/libcsv.o" >>"$log" 2>&1 || failed
cp "$csv_src/csv.h" "$stage/include/"

printf '%s\n' "${version[@]}" >"$stage/.versions"
touch "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
say "== Windows dependencies ready"
echo "$prefix"
