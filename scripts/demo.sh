#!/usr/bin/env bash
# The main job: builds if needed, then loads examples/demo.csv through the
# TeradataWriter plug-in and the FastLoad stand-in into a SQLite database.
# Usage: demo.sh [--windows]   (--windows: the Windows build, run under Wine)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
windows=0
[[ "${1:-}" == "--windows" ]] && windows=1

if ((windows)); then
  bash scripts/install-deps.sh --only cmake ninja-build g++-mingw-w64-x86-64 wine64 wine googletest sqlite3
  # windows-deps.sh waits silently for the lock of a build already under way,
  # which can take minutes: say what the demo waits for.
  deps_cache="${BREVANTO_WIN64_DEPS_CACHE:-/var/cache/brevanto-win64-deps}"
  if [[ -e "$deps_cache/.lock" ]] && ! flock -n "$deps_cache/.lock" true 2>/dev/null; then
    echo "demo: waiting for another build of the Windows libraries (Qt Core, SQLite, pugixml," \
      "libcsv) into $deps_cache to finish; it holds $deps_cache/.lock" >&2
  fi
  bash scripts/build-windows.sh build-win64
  bin="$root/build-win64/bin"
  work="$root/build-win64/demo"
  source scripts/wine-session.sh build-win64
  # The programs get Windows paths (Z:\ is the root of the Linux file system).
  native_path() { winepath -w "$1" 2>/dev/null; }
  program() { local name="$1"; shift; sh cmake/wine-launch.sh wine "$bin/$name.exe" "$@"; }
else
  bash scripts/install-deps.sh
  mkdir -p build
  bash scripts/build.sh build -DBREVANTO_TESTS=OFF -DBREVANTO_BENCH=OFF
  bin="$root/build/bin"
  work="$root/build/demo"
  native_path() { echo "$1"; }
  program() { local name="$1"; shift; "$bin/$name" "$@"; }
fi
rm -rf "$work" && mkdir -p "$work"
db="$work/demo.db"

echo "== Creating the stand-in's account 'demo'"
printf '%s\n' "demo-password" | program fastload-sim --db "$(native_path "$db")" --add-user demo

echo "== Storing the action with its password scrambled"
fastload="$(native_path "$bin/fastload-sim")"
sed -e "s|@DB@|$(native_path "$db" | sed 's/[\\&|]/\\&/g')|g" \
    -e "s|@FASTLOAD@|$(printf '%s' "$fastload" | sed 's/[\\&|]/\\&/g')|g" \
    examples/demo-action.xml >"$work/action-clear.xml"
program brevanto-console save --action "$(native_path "$work/action-clear.xml")" >"$work/action.xml"
rm -f "$work/action-clear.xml"

echo "== Running the load"
status=0
program brevanto-console run --action "$(native_path "$work/action.xml")" \
  --input "$(native_path "$root/examples/demo.csv")" --output "$(native_path "$work/output.csv")" || status=$?

echo
echo "== Rows by status (0 loaded, 1 skipped, 2-8 rejected by the writer)"
awk -F, 'NR > 1 { n[$NF]++ } END { for (s in n) printf "  status %s: %d rows\n", s, n[s] }' "$work/output.csv" | sort
echo
echo "== A few rows of the loaded table"
sqlite3 -header -column "$db" "SELECT * FROM DEMO_SALES ORDER BY ID LIMIT 8;"
echo
sqlite3 "$db" "SELECT 'rows loaded: ' || COUNT(*) FROM DEMO_SALES;"
echo "Output rows: $work/output.csv   Database: $db"
# 3: the load finished with some rows left out of the table (the demo data
# holds a few on purpose); the closing warning above says where they are.
if [ "$status" -eq 3 ]; then
  echo "The load finished; some rows were left out of the table on purpose (exit status 3)."
  exit 0
fi
exit $status
