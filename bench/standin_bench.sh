#!/usr/bin/env bash
# The stand-in end to end: brevanto-console + fastload-sim beside sqlite3
# .import and a prepared-insert loop (standin_bench --insert), for a 4-column
# table (int, float, text, int) and a 12-column one (5 int, 3 float, 4 text),
# each with the default primary index and with NO PRIMARY INDEX; and the
# one-row job (two process starts, plug-in, logon, table made, one row).
#
# Rounds alternate: in each round every side runs once, the order turning by
# one each round, each into a fresh copy of the same database; ratios are
# taken within a round and the median is shown. With OLD_BIN a second
# console + stand-in (an older build) runs in the same rounds.
#
# Usage: bench/standin_bench.sh BIN_DIR [ROWS] [ROUNDS]   (SHAPES="4 12", OLD_BIN=dir)
set -euo pipefail
bin="$(cd "$1" && pwd)"; rows="${2:-300000}"; rounds="${3:-5}"
old="${OLD_BIN:+$(cd "$OLD_BIN" && pwd)}"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
printf '%s\n' "bench-Pass-1" | "$bin/fastload-sim" --db "$work/accounts.db" --add-user bench >/dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

action() {  # file, bin dir, columns, definitions, index clause
  cat >"$1" <<XML
<TeradataWriter tableName='T' tdPID='localhost' login='bench' password='bench-Pass-1' ep='0'
    fastLoadPath='$2/fastload-sim' flOptions='--db "$work/run.db"'>
<CreateTable>CREATE MULTISET TABLE T ($3) $5</CreateTable>
<Definitions>$4</Definitions>
</TeradataWriter>
XML
}

# Seconds of one run of "$@" into a fresh copy of the pristine database.
timed() {
  cp "$work/pristine.db" "$work/run.db"
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}

variant() {  # shape, name, index clause
  local shape="$1" name="$2" index="$3" csv="$work/s$1.csv"
  [[ -f $csv ]] || { "$bin/standin_bench" --make-csv "$shape" "$rows" "$csv"; tail -n +2 "$csv" >"$csv.noheader"; head -n 2 "$csv" >"$csv.one"; }
  local columns defs
  if [[ $shape == 4 ]]; then
    columns="ID INTEGER, PRICE FLOAT, NAME VARCHAR(24), QTY INTEGER"
    defs="<Def name='NAME' len='24'/>"
  else
    columns="I1 INTEGER, I2 INTEGER, I3 INTEGER, I4 INTEGER, I5 INTEGER, F1 FLOAT, F2 FLOAT, F3 FLOAT, T1 VARCHAR(24), T2 VARCHAR(24), T3 VARCHAR(24), T4 VARCHAR(24)"
    defs="<Def name='T1' len='24'/><Def name='T2' len='24'/><Def name='T3' len='24'/><Def name='T4' len='24'/>"
  fi
  action "$work/new.xml" "$bin" "$columns" "$defs" "$index"
  [[ -z $old ]] || action "$work/old.xml" "$old" "$columns" "$defs" "$index"
  # The table made by the stand-in (with its catalog entry), then emptied.
  cp "$work/accounts.db" "$work/run.db"
  "$bin/brevanto-console" run --action "$work/new.xml" --input "$csv.one" 2>"$work/setup.log" || { cat "$work/setup.log"; exit 1; }
  sqlite3 "$work/run.db" "DELETE FROM T;"
  cp "$work/run.db" "$work/pristine.db"

  local sides=(console import loop job)
  [[ -z $old ]] || sides+=(old oldjob)
  : >"$work/times"
  for ((r = 0; r < rounds; ++r)); do
    for ((k = 0; k < ${#sides[@]}; ++k)); do
      local side=${sides[$(((k + r) % ${#sides[@]}))]} t
      case $side in
        console) t=$(timed "$bin/brevanto-console" run --action "$work/new.xml" --input "$csv") ;;
        old) t=$(timed "$old/brevanto-console" run --action "$work/old.xml" --input "$csv") ;;
        import) t=$(timed sqlite3 "$work/run.db" ".mode csv" ".import $csv.noheader T") ;;
        loop) t=$(timed "$bin/standin_bench" --insert "$work/run.db" "$csv" T) ;;
        job) t=$(timed "$bin/brevanto-console" run --action "$work/new.xml" --input "$csv.one") ;;
        oldjob) t=$(timed "$old/brevanto-console" run --action "$work/old.xml" --input "$csv.one") ;;
      esac
      echo "$r $side $t" >>"$work/times"
    done
  done
  # Every row loaded by the console.
  cp "$work/pristine.db" "$work/run.db"
  "$bin/brevanto-console" run --action "$work/new.xml" --input "$csv" 2>/dev/null
  [[ $(sqlite3 "$work/run.db" "SELECT COUNT(*) FROM T") == "$rows" ]] || { echo "bench: not every row was loaded"; exit 1; }

  get() { awk -v s="$1" '$2 == s { print $3 }' "$work/times" | median; }
  ratio() { awk -v a="$1" -v b="$2" '$2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 } END { for (r in x) print y[r] / x[r] }' "$work/times" | median; }
  printf '%2s cols %-17s console %.3f s  import %.3f s  loop %.3f s  one-row job %.1f ms  console/import %.2f  console/loop %.2f' \
    "$shape" "$name" "$(get console)" "$(get import)" "$(get loop)" "$(awk -v j="$(get job)" 'BEGIN { print j * 1000 }')" \
    "$(ratio console import)" "$(ratio console loop)"
  [[ -z $old ]] || printf '  old console %.3f s (new/old speed %.2f)  old one-row job %.1f ms' "$(get old)" "$(ratio console old)" \
    "$(awk -v j="$(get oldjob)" 'BEGIN { print j * 1000 }')"
  printf '\n'
}
for shape in ${SHAPES:-4 12}; do
  variant "$shape" "default index" ""
  variant "$shape" "NO PRIMARY INDEX" "NO PRIMARY INDEX"
done
