#!/usr/bin/env bash
# The stand-in end to end: brevanto-console + fastload-sim beside sqlite3
# .import and a prepared-insert loop, for a 4-column table (int, float, text,
# int) and a 12-column one (5 int, 3 float, 4 text), each with the default
# primary index and with NO PRIMARY INDEX; and the one-row job.
# Usage: bench/standin_bench.sh BIN_DIR [ROWS] [RUNS]   (figures on stdout)
set -euo pipefail
bin="$(cd "$1" && pwd)"; rows="${2:-300000}"; runs="${3:-7}"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
printf '%s\n' "bench-Pass-1" | "$bin/fastload-sim" --db "$work/accounts.db" --add-user bench >/dev/null

variant() {  # shape, name, index clause
  local shape="$1" name="$2" index="$3" db="$work/run.db" csv="$work/s$1.csv"
  [[ -f $csv ]] || { "$bin/standin_bench" --make-csv "$shape" "$rows" "$csv"; tail -n +2 "$csv" >"$csv.noheader"; head -n 2 "$csv" >"$csv.one"; }
  local columns defs
  if [[ $shape == 4 ]]; then
    columns="ID INTEGER, PRICE FLOAT, NAME VARCHAR(24), QTY INTEGER"
    defs="<Def name='NAME' len='24'/>"
  else
    columns="I1 INTEGER, I2 INTEGER, I3 INTEGER, I4 INTEGER, I5 INTEGER, F1 FLOAT, F2 FLOAT, F3 FLOAT, T1 VARCHAR(24), T2 VARCHAR(24), T3 VARCHAR(24), T4 VARCHAR(24)"
    defs="<Def name='T1' len='24'/><Def name='T2' len='24'/><Def name='T3' len='24'/><Def name='T4' len='24'/>"
  fi
  local action="$work/action.xml"
  cat >"$action" <<XML
<TeradataWriter tableName='T' tdPID='localhost' login='bench' password='bench-Pass-1' ep='0'
    fastLoadPath='$bin/fastload-sim' flOptions='--db "$db"'>
<CreateTable>CREATE MULTISET TABLE T ($columns) $index</CreateTable>
<Definitions>$defs</Definitions>
</TeradataWriter>
XML
  cp "$work/accounts.db" "$db"
  "$bin/brevanto-console" run --action "$action" --input "$csv.one" 2>"$work/setup.log" || { cat "$work/setup.log"; exit 1; }
  sqlite3 "$db" "DELETE FROM T;"
  cp "$db" "$work/pristine.db"
  hyperfine --style none --runs "$runs" --export-csv "$work/h.csv" \
    --prepare "cp '$work/pristine.db' '$db'" \
    -n console "'$bin/brevanto-console' run --action '$action' --input '$csv' 2>/dev/null" \
    -n import "sqlite3 '$db' '.mode csv' '.import $csv.noheader T'" \
    -n loop "'$bin/standin_bench' --insert '$db' '$csv' T" \
    -n job "'$bin/brevanto-console' run --action '$action' --input '$csv.one' 2>/dev/null" >/dev/null
  local c i l j
  c=$(awk -F, '$1=="console"{print $4}' "$work/h.csv"); i=$(awk -F, '$1=="import"{print $4}' "$work/h.csv")
  l=$(awk -F, '$1=="loop"{print $4}' "$work/h.csv"); j=$(awk -F, '$1=="job"{print $4}' "$work/h.csv")
  # Every row loaded by the console.
  cp "$work/pristine.db" "$db"
  "$bin/brevanto-console" run --action "$action" --input "$csv" 2>/dev/null
  [[ $(sqlite3 "$db" "SELECT COUNT(*) FROM T") == "$rows" ]] || { echo "bench: not every row was loaded"; exit 1; }
  awk -v s="$shape" -v n="$name" -v c="$c" -v i="$i" -v l="$l" -v j="$j" -v r="$rows" 'BEGIN {
    printf "%2s cols %-18s console %6.3f s  import %6.3f s  loop %6.3f s  one-row job %5.1f ms  console/import %.2f  console/loop %.2f  (%.0f k rows/s)\n",
      s, n, c, i, l, j * 1000, i / c, l / c, r / c / 1000 }'
}
for shape in ${SHAPES:-4 12}; do
  variant "$shape" "default index" ""
  variant "$shape" "NO PRIMARY INDEX" "NO PRIMARY INDEX"
done
