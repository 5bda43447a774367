#!/usr/bin/env bash
# Installs what the build, the demo and the tests need on a Debian 12 machine.
# Usage: install-deps.sh [--tests] [--only PACKAGE...]
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libpugixml-dev libsqlite3-dev sqlite3 libcsv-dev python3)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev clang-format-14)
elif [[ "${1:-}" == "--only" ]]; then
  shift
  packages=("$@")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
