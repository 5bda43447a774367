#!/usr/bin/env bash
# Small loads under Wine, several at a time, each given a time limit: counts
# the loads that print every closing line and then never exit. Each load
# replaces a table that holds rows, so that FastLoad's output carries the
# stand-in's row-count line, which the writer reads on its output reader's
# thread. Prints "programs | loads | stuck | failed | ok".
#   stuck:  the last closing line was printed, yet the console had not ended
#           when the time limit ran out
#   failed: any other load that did not end with status 0 and every line
# Usage: wine-exit-trials.sh BUILD_DIR [LOADS, default 770] [AT_ONCE, default 5]
#          [BIN_DIR, default BUILD_DIR/bin] [LIMIT_S, default 30]
# BIN_DIR may hold the programs of another tree (an older build, say); they
# run in BUILD_DIR's Wine prefix.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(cd "$1" && pwd)"; loads="${2:-770}"; atOnce="${3:-5}"
bin="$(cd "${4:-$dir/bin}" && pwd)"; limit="${5:-30}"
source "$root/scripts/wine-session.sh" "$dir"
work="$(mktemp -d)"; trap 'rm -rf "$work"; stop_wineserver' EXIT
launch() { sh "$root/cmake/wine-launch.sh" wine "$@"; }
win() { winepath -w "$1" 2>/dev/null; }
closing='rows loaded into the table "T"'

worker() {
  local k="$1" n="$2" w="$work/$1"
  mkdir -p "$w"
  printf 'wine-trials-Pass-1\n' | launch "$bin/fastload-sim.exe" --db "$(win "$w/load.db")" \
    --add-user loader >/dev/null 2>&1
  printf 'ID:int,NAME\n1,a\n2,b\n3,c\n' >"$w/few.csv"
  cat >"$w/action.xml" <<XML
<TeradataWriter fastLoadPath='$(win "$bin/fastload-sim.exe")' flOptions='--db $(win "$w/load.db")' ep='0' tableName='T' login='loader' password='wine-trials-Pass-1'><CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20)) UNIQUE PRIMARY INDEX (ID)</CreateTable></TeradataWriter>
XML
  local args=(run --action "$(win "$w/action.xml")" --input "$(win "$w/few.csv")"
              --output "$(win "$w/out.txt")")
  # The first load makes the table that every later one replaces.
  launch "$bin/brevanto-console.exe" "${args[@]}" >/dev/null 2>&1
  for ((i = 0; i < n; i++)); do
    timeout -k 5 "$limit" sh "$root/cmake/wine-launch.sh" wine "$bin/brevanto-console.exe" \
      "${args[@]}" >"$w/err" 2>&1
    local code=$?
    if grep -qF "$closing" "$w/err" && grep -q 'holds 3 rows; this load replaces it' "$w/err"; then
      if [[ $code == 0 ]]; then echo ok; elif [[ $code == 124 || $code == 137 ]]; then echo stuck
      else echo failed; fi
    else
      echo failed; cp "$w/err" "$work/failed-$k-$i.txt"
    fi
  done >"$w/results"
}

for ((k = 0; k < atOnce; k++)); do
  worker "$k" $(( loads / atOnce + (k < loads % atOnce ? 1 : 0) )) &
done
wait
for f in "$work"/failed-*.txt; do [[ -e "$f" ]] && { echo "== $f"; tail -5 "$f"; }; done
count() { cat "$work"/*/results | grep -cx "$1"; }
echo "programs | loads | stuck | failed | ok"
echo "$bin | $(cat "$work"/*/results | wc -l) | $(count stuck) | $(count failed) | $(count ok)"
