#!/usr/bin/env bash
# Configures and builds one Windows tree against the cached Windows
# dependencies (scripts/windows-deps.sh builds them on first use).
# Usage: build-windows.sh DIR [extra cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
deps="$(bash "$root/scripts/windows-deps.sh")"
# A tree configured against other dependencies keeps their paths in its
# cache: it is configured afresh.
if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -q "^Qt6_DIR:PATH=$deps/" "$dir/CMakeCache.txt"; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
# Qt's toolchain file finds Qt and then hands over to ours; the prefix holds
# SQLite, pugixml and libcsv as well.
bash "$root/scripts/build.sh" "$dir" \
  -DCMAKE_TOOLCHAIN_FILE="$deps/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_PREFIX_PATH="$deps" -DBREVANTO_BENCH=OFF "$@"
