#!/usr/bin/env bash
# Every benchmark, side by side in one run, and the report bench/RESULTS.md
# (also printed). Installs what it needs, builds a Release tree in
# build-bench/ (the other scripts' trees are left alone).
#
#   1. host rows -> writer -> ring -> companion library inside FastLoad:
#      the drain (records dropped) and the stand-in with --discard, beside
#      the two-process calibration ring and the same rows as CSV through a
#      pipe to a child parser;
#   2. end to end into SQLite: brevanto-console + fastload-sim beside
#      sqlite3 .import and a prepared-statement loop, for a table without
#      and with a unique primary index;
#   3. parseDecimalText beside strtod and std::from_chars;
#   4. heap allocations per loaded row, kernel waits and system calls per
#      million records.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

# What only the benchmarks need.
bash scripts/install-deps.sh --only libbenchmark-dev hyperfine sqlite3 linux-perf strace

echo "== Release build in build-bench/"
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DBREVANTO_TESTS=OFF -DBREVANTO_BENCH=ON
bin="$root/build-bench/bin"
for program in ring_bench writer_bench encoding_bench sqlite_loop_bench brevanto-console fastload-sim; do
  [[ -x "$bin/$program" ]] || { echo "bench: $bin/$program was not built (is libbenchmark-dev installed?)"; exit 1; }
done

work="$root/build-bench/bench-work"
rm -rf "$work" && mkdir -p "$work"
results="$work/results.txt"
: >"$results"
# The user's own settings store stays untouched by every program below.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

seconds="${BENCH_SECONDS:-1}"
repeat="${BENCH_REPEAT:-3}"
sqlRows="${BENCH_SQL_ROWS:-400000}"

# ---- 1. transport ----------------------------------------------------------
echo "== 1. Calibration ring (two processes, copies and spins) and counted ring"
# As often as the writer's runs, and the median of each figure: a shared
# machine's other work moves single runs a lot.
for ((r = 1; r <= repeat; r++)); do
  "$bin/ring_bench" --seconds "$seconds" --sizes 31,345,1017 | tee -a "$work/ring.txt"
done
grep '^RESULT ' "$work/ring.txt" | cut -d' ' -f2- | sort -k1,1 -k2,2g |
  awk '{ v[$1] = v[$1] " " $2; n[$1]++ }
       END { for (k in v) { split(substr(v[k], 2), a, " "); print k, a[int((n[k] + 1) / 2)] } }' >>"$results"

echo "== 1. Writer -> ring -> companion library, and the CSV pipe"
"$bin/writer_bench" --seconds "$seconds" --repeat "$repeat" | tee "$work/writer.txt"
grep '^RESULT ' "$work/writer.txt" | cut -d' ' -f2- >>"$results"

# ---- 3. decimal parser -----------------------------------------------------
echo "== 3. Decimal parser and record encoders"
"$bin/encoding_bench" --benchmark_min_time=0.3 --benchmark_color=false | sed 's/\x1b\[[0-9;]*m//g' |
  tee "$work/encoding.txt"
awk '/parseDecimalText vs strtod/ { print "parse.vsStrtod", $NF }
     /parseDecimalText vs std::from_chars/ { print "parse.vsFromChars", $NF }
     /^BM_ParseDecimalText / { for (i = 1; i <= NF; i++) if ($i ~ /\/s$/) print "parse.rate", $i }
     /^BM_Strtod / { for (i = 1; i <= NF; i++) if ($i ~ /\/s$/) print "strtod.rate", $i }
     /^BM_FromChars / { for (i = 1; i <= NF; i++) if ($i ~ /\/s$/) print "fromChars.rate", $i }' \
  "$work/encoding.txt" >>"$results"

# ---- 4. system calls per record ---------------------------------------------
# Two runs of the drain pipeline that differ only in their row count: the
# difference holds what each further record costs, without start and end.
echo "== 4. System calls per million records (writer and FastLoad process together)"
syscallTool="none"
if perf stat -e raw_syscalls:sys_enter -e syscalls:sys_enter_futex true >/dev/null 2>&1; then
  syscallTool="perf"
elif strace -f -c -o /dev/null true >/dev/null 2>&1; then
  syscallTool="strace"
fi
echo "syscalls.tool $syscallTool" >>"$results"
countSyscalls() {  # shape rows -> "all futex"
  local shape="$1" rows="$2" out="$work/syscalls-$1-$2.txt"
  if [[ $syscallTool == perf ]]; then
    perf stat -x, -o "$out" -e raw_syscalls:sys_enter -e syscalls:sys_enter_futex -- \
      "$bin/writer_bench" --rows "$rows" --repeat 1 --shapes "$shape" --targets drain >"$out.log"
    awk -F, '/raw_syscalls:sys_enter/ { all = $1 } /sys_enter_futex/ { futex = $1 } END { print all, futex }' "$out"
  else
    strace -f -c -o "$out" "$bin/writer_bench" --rows "$rows" --repeat 1 --shapes "$shape" \
      --targets drain >"$out.log"
    awk '$NF == "total" { all = $4 } $NF == "futex" { futex = $4 } END { print all + 0, futex + 0 }' "$out"
  fi
}
if [[ $syscallTool != none ]]; then
  for shape in narrow mixed text; do
    read -r allSmall futexSmall < <(countSyscalls "$shape" 200000)
    read -r allLarge futexLarge < <(countSyscalls "$shape" 2200000)
    awk -v s="$shape" -v a="$allSmall" -v b="$allLarge" -v fa="$futexSmall" -v fb="$futexLarge" 'BEGIN {
      printf "syscalls.%s.perMillion %.1f\nsyscalls.%s.futexPerMillion %.1f\n", s, (b - a) / 2, s, (fb - fa) / 2 }' \
      >>"$results"
    grep '^RESULT writer\.' "$work/syscalls-$shape-2200000.txt.log" | sed "s/^RESULT writer\.$shape\.drain\./syscallRun.$shape./" |
      cut -d' ' -f2- >>"$results"
    echo "  $shape: $(grep "^syscalls.$shape.perMillion" "$results" | cut -d' ' -f2) per million records"
  done
fi

# ---- 2. end to end into SQLite ----------------------------------------------
echo "== 2. End to end into SQLite ($sqlRows rows)"
csv="$work/sales.csv"
"$bin/sqlite_loop_bench" --make-csv "$sqlRows" "$csv"
tail -n +2 "$csv" >"$work/sales-no-header.csv"
head -n 2 "$csv" >"$work/one-row.csv"
printf '%s\n' "bench-Pass-1" | "$bin/fastload-sim" --db "$work/accounts.db" --add-user bench >/dev/null

sqlVariant() {  # name, index clause
  local name="$1" index="$2" db="$work/run-$1.db"
  local action="$work/action-$name.xml"
  cat >"$action" <<EOF
<TeradataWriter tableName='SALES' tdPID='localhost' login='bench' password='bench-Pass-1' ep='0'
    fastLoadPath='$bin/fastload-sim' flOptions='--db "$db"'>
<CreateTable>CREATE MULTISET TABLE SALES (ID INTEGER NOT NULL, REGION VARCHAR(8),
    PRODUCT VARCHAR(40) CHARACTER SET UNICODE, QTY SMALLINT, PRICE FLOAT, DISCOUNT FLOAT, SKU CHAR(8))
$index</CreateTable>
<Definitions><Def name='REGION' len='8'/><Def name='PRODUCT' len='40'/><Def name='QTY' len='4' t='4'/><Def name='SKU' len='8' t='3'/></Definitions>
</TeradataWriter>
EOF
  # The same table for all three: made by the stand-in (with its catalog
  # entry, so that the console's script can drop and make it again), then
  # emptied.
  cp "$work/accounts.db" "$db"
  "$bin/brevanto-console" run --action "$action" --input "$work/one-row.csv" 2>"$work/setup-$name.log" ||
    { cat "$work/setup-$name.log"; exit 1; }
  sqlite3 "$db" "DELETE FROM SALES;"
  cp "$db" "$work/pristine-$name.db"
  sqlite3 "$db" ".schema SALES" >"$work/schema-$name.sql"

  hyperfine --style basic --runs "$repeat" --export-csv "$work/hyperfine-$name.csv" \
    --prepare "cp '$work/pristine-$name.db' '$db'" \
    -n console "'$bin/brevanto-console' run --action '$action' --input '$csv' 2>'$work/console-$name.log'" \
    --prepare "cp '$work/pristine-$name.db' '$db'" \
    -n import "sqlite3 '$db' '.mode csv' '.import $work/sales-no-header.csv SALES'" \
    --prepare "cp '$work/pristine-$name.db' '$db'" \
    -n loop "'$bin/sqlite_loop_bench' --insert '$db' '$csv' SALES" \
    --prepare "cp '$work/pristine-$name.db' '$db'" \
    -n job "'$bin/brevanto-console' run --action '$action' --input '$work/one-row.csv' 2>/dev/null" |
    tee "$work/hyperfine-$name.txt"
  awk -F, -v v="$name" 'NR > 1 { printf "sql.%s.%s.median %s\n", v, $1, $4 }' "$work/hyperfine-$name.csv" >>"$results"

  # Each load really loaded every row.
  for program in console import loop; do
    cp "$work/pristine-$name.db" "$db"
    case $program in
      console) "$bin/brevanto-console" run --action "$action" --input "$csv" 2>"$work/console-$name.log" ;;
      import) sqlite3 "$db" ".mode csv" ".import $work/sales-no-header.csv SALES" ;;
      loop)
        # Its insert and commit alone, SQLite's own limit.
        "$bin/sqlite_loop_bench" --insert "$db" "$csv" SALES | awk -v v="$name" '
          $2 == "insertSeconds" { printf "sql.%s.loopInsertOnly.seconds %s\n", v, $3 }' >>"$results"
        ;;
    esac
    local count
    count=$(sqlite3 "$db" "SELECT COUNT(*) FROM SALES;")
    [[ $count == "$sqlRows" ]] || { echo "bench: $program loaded $count of $sqlRows rows ($name)"; exit 1; }
  done
}
sqlVariant nopi "NO PRIMARY INDEX"
sqlVariant upi "UNIQUE PRIMARY INDEX (ID)"
echo "sql.rows $sqlRows" >>"$results"

# ---- the report --------------------------------------------------------------
bash "$root/scripts/bench_report.sh" "$results" "$work" >"$root/bench/RESULTS.md"
echo
cat "$root/bench/RESULTS.md"
