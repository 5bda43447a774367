#!/usr/bin/env bash
# Configures and builds one Windows tree against the cached Windows
# dependencies (scripts/windows-deps.sh builds them on first use).
# Usage: build-windows.sh DIR [extra cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
deps="$(bash "$root/scripts/windows-deps.sh")"
# Qt's toolchain file finds Qt and then hands over to ours; the prefix holds
# SQLite, pugixml and libcsv as well.
bash "$root/scripts/build.sh" "$dir" \
  -DCMAKE_TOOLCHAIN_FILE="$deps/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_PREFIX_PATH="$deps" -DBREVANTO_WINDOWS_DEPS="$deps" -DBREVANTO_BENCH=OFF "$@"
