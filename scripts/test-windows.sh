#!/usr/bin/env bash
# The whole product built for 64-bit Windows with MinGW-w64 and tested under
# Wine: the unit tests, and the end-to-end tests in which brevanto-console.exe
# loads the plug-in, which starts fastload-sim.exe.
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
bash scripts/build-windows.sh "$dir" -DBREVANTO_TESTS=ON

source scripts/wine-session.sh "$dir"

echo "== Windows tests under Wine"
start=$(date +%s)
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 300
echo "== Windows tests passed in $(($(date +%s) - start)) s"
