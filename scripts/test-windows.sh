#!/usr/bin/env bash
# The Windows build of everything that needs no Qt (OS layer, ring and
# counters, record encoding, password cipher, BrevantoTeradata.dll),
# cross-compiled with MinGW-w64 and tested under Wine.
# Usage: test-windows.sh [build dir, default build-win64]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
dir="${1:-build-win64}"

# The cross compilers (the -posix ones come with g++-mingw-w64-x86-64),
# Wine for 64-bit programs with its launcher, and GoogleTest's sources, which
# the cross build compiles itself.
bash scripts/install-deps.sh --only cmake ninja-build g++-mingw-w64-x86-64 wine64 wine googletest

echo "== Windows build (MinGW-w64)"
bash scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DBREVANTO_WITH_QT=OFF -DBREVANTO_BENCH=OFF

# The same prefix and settings as the tests' emulator (cmake/mingw-w64.cmake).
WINEPREFIX="$(sed -n 's/^BREVANTO_WINEPREFIX:PATH=//p' "$dir/CMakeCache.txt")"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml="
mkdir -p "$WINEPREFIX"

# One wineserver for the whole suite: without it every test program would
# start Wine's services anew and wait for them.
stop_wineserver() { wineserver -k >/dev/null 2>&1 || true; }
stop_wineserver  # one left behind by an interrupted run
trap stop_wineserver EXIT
wineserver -p
# The first program of a prefix sets it up and starts the services.
sh cmake/wine-launch.sh wine cmd /c exit >/dev/null 2>&1

echo "== Windows tests under Wine"
start=$(date +%s)
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 120
echo "== Windows tests passed in $(($(date +%s) - start)) s"
