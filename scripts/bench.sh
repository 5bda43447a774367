#!/usr/bin/env bash
# Every benchmark, side by side in one run, and the report bench/RESULTS.md
# with its pictures bench/*.png (also printed). Installs what it needs and
# builds a Release tree in build-bench/ (the other scripts' trees are left
# alone). About 4 minutes, 8 on a busy machine; BENCH_QUICK=1 runs everything small and
# short (about a minute and a half once built), to try the script out.
#
#   1. host rows -> writer -> ring -> companion library inside FastLoad: the
#      drain (records dropped) and the stand-in with --discard, beside the
#      two-process calibration rings (one that publishes its indexes per
#      record, one that batches them) and the same rows as CSV through a pipe
#      to a child parser;
#   2. end to end into SQLite: brevanto-console + fastload-sim beside sqlite3
#      .import, a prepared-insert loop and the staged-file design (every
#      record into a file, then the stand-in loads the file), 4 and 12
#      columns, with Teradata's default primary index and without one, in
#      wall and in CPU time; a one-row job; elapsed time against row count;
#   3. memory over 1 M and 10 M rows, and heap allocations per row;
#   4. parseDecimalText beside strtod and std::from_chars;
#   5. system calls per million records.
#
# Every comparison is made of rounds: in each round every side runs once,
# one right after the other (the order turns from round to round), on the
# same two CPUs, and each ratio is taken within its round. The report
# gives the median ratio and its spread over the rounds; a shared machine's
# other work, and which two CPUs a round got, move single rounds a lot.
#
# Settings: BENCH_QUICK=1; BENCH_PIN=1 or 0 (pin, or not; by default only a
# machine that is not busy with other work); BENCH_ROUNDS (rounds of
# section 1, default 7); BENCH_SECONDS (each section 1 run, default 0.5);
# BENCH_SQL_ROWS (default 300000); BENCH_SQL_ROUNDS (default 7).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
startedAt=$EPOCHREALTIME
bash scripts/install-deps.sh
# What only the benchmarks need.
bash scripts/install-deps.sh --only libbenchmark-dev sqlite3 linux-perf strace gnuplot-nox \
  fonts-dejavu-core

echo "== Release build in build-bench/"
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DBREVANTO_TESTS=OFF -DBREVANTO_BENCH=ON
bin="$root/build-bench/bin"
for program in ring_bench batched_ring_bench writer_bench slow_reader_bench encoding_bench \
  sqlite_loop_bench brevanto-console fastload-sim libprocess_probe.so libstaged_inmod.so \
  process_tree_cpu; do
  [[ -e "$bin/$program" ]] || { echo "bench: $bin/$program was not built (is libbenchmark-dev installed?)"; exit 1; }
done

work="$root/build-bench/bench-work"
rm -rf "$work" && mkdir -p "$work"
results="$work/results.txt"  # "key value": figures measured once
samples="$work/samples.txt"  # "key round value cpus": one figure of one round
: >"$results"
: >"$samples"
# The user's own settings store stays untouched by every program below.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

quick="${BENCH_QUICK:-0}"
if [[ $quick == 1 ]]; then
  rounds="${BENCH_ROUNDS:-3}"; seconds="${BENCH_SECONDS:-0.2}"
  sqlRows="${BENCH_SQL_ROWS:-30000}"; sqlRounds="${BENCH_SQL_ROUNDS:-3}"
  jobRounds=5; scaleRows="10000 30000 100000"; scaleRounds=2; slowReaderRecords=300000
  memoryRows="100000 1000000"; syscallRows="50000 250000"; parseRepetitions=3
else
  rounds="${BENCH_ROUNDS:-7}"; seconds="${BENCH_SECONDS:-0.5}"
  sqlRows="${BENCH_SQL_ROWS:-300000}"; sqlRounds="${BENCH_SQL_ROUNDS:-7}"
  jobRounds=15; scaleRows="10000 30000 100000 300000 1000000"; scaleRounds=7
  slowReaderRecords=2000000
  memoryRows="1000000 10000000"; syscallRows="200000 2200000"; parseRepetitions=7
fi
batch=32
{
  echo "run.quick $quick"
  echo "run.commit $(git rev-parse --short=12 HEAD)"
  echo "run.branch $(git rev-parse --abbrev-ref HEAD)"
  echo "run.commitDate $(git log -1 --format=%cI)"
  # The report and its pictures from an earlier run do not count.
  echo "run.uncommitted $(git status --porcelain --untracked-files=no -- . ':!bench/RESULTS.md' ':!bench/*.png' | wc -l)"
  # The machine's cores, and the ones this run was allowed (taskset -c ...
  # around the script keeps it off the CPUs that other work uses).
  echo "run.cores $(getconf _NPROCESSORS_ONLN)"
  echo "run.allowedCpus $(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)"
  echo "run.cpu $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo | tr -s ' ' | tr ' ' '_')"
  echo "run.memoryGiB $(awk '/^MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)"
  echo "run.kernel $(uname -r)"
  echo "run.loadBefore $(cut -d' ' -f1-3 /proc/loadavg | tr ' ' '/')"
  echo "run.started $(date -u '+%Y-%m-%dT%H:%MZ')"
  echo "run.rounds $rounds"
  echo "run.seconds $seconds"
  echo "run.batch $batch"
} >>"$results"

# ---- rounds, CPU pairs, timing ------------------------------------------------
# The CPUs this script may use, and the pair that one group of runs (every
# side of one comparison in one round) runs on: both processes of a
# two-process figure, and every side of the group, on the same two CPUs, so
# that the group's ratio compares like with like even where a cache line
# takes much longer between some pairs of CPUs than others.
mapfile -t cpus < <(awk '/^Cpus_allowed_list/ {
    n = split($2, parts, ",")
    for (i = 1; i <= n; i++) { m = split(parts[i], r, "-"); for (c = r[1]; c <= r[m]; c++) print c } }' \
  /proc/self/status)
# On a machine that other work keeps busy (a load average above half its
# CPUs), a pinned pair often finds one of its CPUs taken and both processes
# take turns on the other: pinning then spreads the figures more than it
# steadies them. A check below runs the 31-byte pair the other way too.
pin="${BENCH_PIN:-auto}"
echo "run.pinChoice $pin" >>"$results"
if [[ $pin == auto ]]; then
  pin=$(awk -v n="$(getconf _NPROCESSORS_ONLN)" '{ print ($1 > n / 2) ? 0 : 1 }' /proc/loadavg)
fi
((${#cpus[@]} >= 2)) || pin=0
echo "run.pinned $pin" >>"$results"
# The two CPUs that were idle longest over the last 0.2 s (in steps of 40
# ms, as the kernel counts in 10 ms ticks): pinned to a CPU
# that other work keeps busy, both processes of a pair would share the other
# one and take turns. Among equally idle CPUs the choice turns with the
# round, so that the rounds meet different pairs.
cpuPair() {  # round [pin] -> "a,b", or "-" unpinned
  [[ ${2:-$pin} == 1 ]] || { echo "-"; return; }
  local before after
  before=$(grep '^cpu[0-9]' /proc/stat)
  sleep 0.2
  after=$(grep '^cpu[0-9]' /proc/stat)
  awk -v allowed="${cpus[*]}" -v r="$1" '
    BEGIN { n = split(allowed, a, " "); for (i = 1; i <= n; i++) place[a[i]] = i - 1 }
    FNR == NR { idle[$1] = $5 + $6; next }
    { c = substr($1, 4); if (c in place) print int(($5 + $6 - idle[$1]) / 4), ((place[c] - 2 * r) % n + n) % n, c }' \
    <(echo "$before") <(echo "$after") | sort -k1,1nr -k2,2n | head -2 | awk '{ print $3 }' | sort -n | paste -sd,
}
onPair() {  # pair command... : the command on the round's CPUs
  local pair="$1"; shift
  if [[ $pair == - ]]; then "$@"; else taskset -c "$pair" "$@"; fi
}
# The order in which round r runs its sides: turned by one each round, so
# that no side always comes first (right after a build of the table, say).
turned() {  # round side...
  local r="$1"; shift
  local sides=("$@") n=$#
  for ((k = 0; k < n; k++)); do echo "${sides[$(((k + r) % n))]}"; done
}
sample() { echo "$1 $2 $3 $4" >>"$samples"; }  # key round value cpus
# "RESULT key value" lines of a benchmark's output as samples of round r.
takeResults() {  # round cpus file [key-filter]
  grep '^RESULT ' "$3" | grep -E "${4:-.}" | while read -r _ key value; do sample "$key" "$1" "$value" "$2"; done
}
# Wall-clock seconds of one whole process into elapsedSeconds, and into
# cpuSeconds the CPU time (user + system) of it and of every process it led
# to, those it never waits for included (the console's name janitor, say):
# process_tree_cpu is the subreaper of all of them and waits for the last.
# The shell's `times` would count only the processes their parents waited
# for. `elapsed onPair PAIR command...` runs it on the round's CPUs. Keeps the
# command's exit status. Redirections of the call are the command's.
elapsed() {  # [onPair pair] command...
  local status=0 prefix=()
  if [[ $1 == onPair ]]; then
    [[ $2 == - ]] || prefix=(taskset -c "$2")
    shift 2
  fi
  rm -f "$work/tree-cpu.txt"
  "${prefix[@]}" "$bin/process_tree_cpu" "$work/tree-cpu.txt" "$@" || status=$?
  read -r elapsedSeconds cpuSeconds <"$work/tree-cpu.txt"
  return "$status"
}

# A run that fails is noted in failures.txt (with what it said) and run once
# more; a second failure ends the script. On this kind of shared machine a
# stand-in now and then finds the ring's name gone before it opens it.
failures="$work/failures.txt"
: >"$failures"
noteFailure() {  # what stderr-file
  echo "$1: $(head -c 400 "$2" | tr '\n' ' ')" >>"$failures"
  echo "  (failed, run again: $1)"
}
twice() {  # what command... ; stdout goes where the caller sends it
  local what="$1"
  shift
  "$@" 2>"$work/stderr.txt" && return 0
  noteFailure "$what" "$work/stderr.txt"
  "$@"
}

# ---- 1. transport ----------------------------------------------------------
echo "== 1. Writer -> ring -> companion library, calibration rings, CSV pipe ($rounds rounds)"
declare -A recordSize=([narrow]=31 [mixed]=1017 [text]=345)
for ((r = 1; r <= rounds; r++)); do
  for shape in narrow mixed text; do
    pair=$(cpuPair "$r")
    size=${recordSize[$shape]}
    # The smallest ring (memoryBufferSize 0: eleven slots, six of them the
    # writer's) beside the default one, for the 31-byte records.
    sides="drain spin batched csv discard"
    [[ $shape != narrow ]] || sides+=" small"
    for side in $(turned "$r" $sides); do
      out="$work/round-$r-$shape-$side.txt"
      case $side in
        small)
          twice "round $r, $shape, smallest ring" onPair "$pair" "$bin/writer_bench" \
            --seconds "$seconds" --repeat 1 --shapes "$shape" --targets drain --memory-buffer 0 >"$out" ;;
        drain | discard | csv)
          twice "round $r, $shape, $side" onPair "$pair" "$bin/writer_bench" --seconds "$seconds" \
            --repeat 1 --shapes "$shape" --targets "$side" >"$out" ;;
        spin)
          twice "round $r, $size B, $side" onPair "$pair" "$bin/ring_bench" --seconds "$seconds" \
            --sizes "$size" >"$out" ;;
        batched)
          twice "round $r, $size B, $side" onPair "$pair" "$bin/batched_ring_bench" \
            --seconds "$seconds" --sizes "$size" --batch "$batch" >"$out" ;;
      esac
      takeResults "$r" "$pair" "$out" '\.(rate|ring|spin|batched|allocations|countedRows|writerWaitsPerMillion|writerSignalsPerMillion|waitsPerMillion|signalsPerMillion|recordSize|lockedPerRecord|wallNsPerRecord) '
    done
  done
  echo "  round $r of $rounds: narrow drain $(awk -v r="$r" '$1 == "writer.narrow.drain.rate" && $2 == r { printf "%.2f M/s", $3 / 1e6 }' "$samples"), current calibration ring $(awk -v r="$r" '$1 == "ring.31.spin" && $2 == r { printf "%.2f M/s", $3 / 1e6 }' "$samples")"
done

# Does pinning steady them? The 31-byte pair again, in rounds of its own,
# pinned if the rounds above were not and free to go to any CPU if they were.
otherPin=$((1 - pin))
((${#cpus[@]} >= 2)) || otherPin=0
echo "run.checkPinned $otherPin" >>"$results"
echo "== 1. The same 31-byte pair $([[ $otherPin == 1 ]] && echo pinned || echo unpinned) ($rounds rounds)"
for ((r = 1; r <= rounds; r++)); do
  pair=$(cpuPair "$r" "$otherPin")
  for side in $(turned "$r" drain spin); do
    out="$work/check-$r-$side.txt"
    if [[ $side == drain ]]; then
      twice "check round $r, drain" onPair "$pair" "$bin/writer_bench" --seconds "$seconds" \
        --repeat 1 --shapes narrow --targets drain >"$out"
    else
      twice "check round $r, spin" onPair "$pair" "$bin/ring_bench" --seconds "$seconds" \
        --sizes 31 >"$out"
    fi
    grep -E '^RESULT (writer\.narrow\.drain\.rate|ring\.31\.spin) ' "$out" |
      while read -r _ key value; do sample "check.$key" "$r" "$value" "$pair"; done
  done
done

# The writer's own CPU per record, in CPU time of its thread, for the shapes
# of the writer's targets, each beside the memcpy floor that the same run
# measures and a 10 Gbit/s link's budget. The host hands out 16 rows in turn,
# as the console hands over the row it has just parsed into the same cells:
# the cells are in the cache, as they are there.
echo "== 1. The writer's CPU per record: narrow, text200, wide12 ($rounds rounds)"
for ((r = 1; r <= rounds; r++)); do
  pair=$(cpuPair "$r")
  out="$work/cpu-$r.txt"
  twice "CPU round $r" onPair "$pair" "$bin/writer_bench" --seconds "$seconds" --repeat 1 \
    --pool 16 --shapes narrow,text200,wide12 --targets drain >"$out"
  grep -E '^RESULT (writer\.[a-z0-9]+\.drain\.(cpuNsPerRecord|wallNsPerRecord|lockedPerRecord)|shape\.[a-z0-9]+\.(memcpyNs|linkBudgetNs|recordSize)) ' "$out" |
    while read -r _ key value; do sample "cpu.$key" "$r" "$value" "$pair"; done
done

# The writer's CPU per record with a reader twice as slow as the writer,
# against a reader that keeps up: a writer that spins while it waits for
# slots pays for the reader's slowness. slow_reader_bench alternates the two
# runs itself, round by round, and gives the median ratio.
echo "== 1. The writer's CPU with a reader twice as slow ($rounds rounds)"
twice "slow reader" onPair "$(cpuPair 1)" "$bin/slow_reader_bench" --records "$slowReaderRecords" \
  --rounds "$rounds" >"$work/slow-reader.txt"
grep -E '^RESULT slowReader\.' "$work/slow-reader.txt" | while read -r _ key value; do
  echo "$key $value"
done >>"$results"

# ---- 2. end to end into SQLite ----------------------------------------------
# The tables: 4 columns (integer, float, text, integer) and 12 columns (5
# integers, 3 floats, 4 texts), each with Teradata's default primary index
# (the first column, not unique: the stand-in builds an index on it and looks
# for a duplicate row before each insert) and with NO PRIMARY INDEX.
printf '%s\n' "bench-Pass-1" | "$bin/fastload-sim" --db "$work/accounts.db" --add-user bench >/dev/null
declare -A createTable=(
  [c4]="CREATE MULTISET TABLE T4 (ID INTEGER, PRICE FLOAT, NAME VARCHAR(40) CHARACTER SET UNICODE, QTY INTEGER)"
  [c12]="CREATE MULTISET TABLE T12 (I1 INTEGER, I2 INTEGER, I3 BIGINT, I4 SMALLINT, I5 INTEGER,
    F1 FLOAT, F2 FLOAT, F3 FLOAT, T1 VARCHAR(40) CHARACTER SET UNICODE, T2 VARCHAR(8), T3 CHAR(8),
    T4 VARCHAR(20))")
declare -A definitions=(
  [c4]="<Def name='ID' len='4' t='5'/><Def name='NAME' len='40'/><Def name='QTY' len='4' t='5'/>"
  [c12]="<Def name='I1' len='4' t='5'/><Def name='I2' len='4' t='5'/><Def name='I3' len='8' t='6'/>
    <Def name='I4' len='2' t='4'/><Def name='I5' len='4' t='5'/><Def name='T1' len='40'/>
    <Def name='T2' len='8'/><Def name='T3' len='8' t='3'/><Def name='T4' len='20'/>")
declare -A tableName=([c4]=T4 [c12]=T12)
tables="c4pi c4nopi c12pi c12nopi"
shapeOf() { echo "${1%pi}" | sed 's/no$//'; }
for shape in c4 c12; do
  "$bin/sqlite_loop_bench" --make-csv "$shape" "$sqlRows" "$work/$shape.csv"
  head -n 2 "$work/$shape.csv" >"$work/$shape-one-row.csv"
done

# One table: its action, and a database that holds it empty (made by the
# stand-in with its catalog entry, so that the console's script can drop and
# make it again, then emptied), which every run starts from a copy of.
makeTable() {  # table
  local table="$1" shape db action
  shape=$(shapeOf "$table")
  db="$work/run-$table.db"
  action="$work/action-$table.xml"
  local index=""
  [[ $table == *nopi ]] && index=" NO PRIMARY INDEX"
  cat >"$action" <<EOF
<TeradataWriter tableName='${tableName[$shape]}' tdPID='localhost' login='bench' password='bench-Pass-1' ep='0'
    fastLoadPath='$bin/fastload-sim' flOptions='--db "$db"'>
<CreateTable>${createTable[$shape]}$index</CreateTable>
<Definitions>${definitions[$shape]}</Definitions>
</TeradataWriter>
EOF
  # The staged-file design's first half: the same console and writer, with a
  # FastLoad (writer_bench's drain) that writes every record into a file.
  sed "s|fastLoadPath='[^']*' flOptions='[^']*'|fastLoadPath='$bin/writer_bench' flOptions='--drain --stage \"$work/stage.rec\"'|" \
    "$action" >"$work/action-$table-stage.xml"
  cp "$work/accounts.db" "$db"
  "$bin/brevanto-console" run --action "$action" --input "$work/$shape-one-row.csv" \
    2>"$work/setup-$table.log" || { cat "$work/setup-$table.log"; exit 1; }
  sqlite3 "$db" "DELETE FROM ${tableName[$shape]};" "VACUUM;"
  cp "$db" "$work/pristine-$table.db"
  { echo "DROP TABLE IF EXISTS ${tableName[$shape]};"; sqlite3 "$db" ".schema ${tableName[$shape]}"; } \
    >"$work/schema-$table.sql"
}
# One load of the table by one program, timed as a whole process (seconds
# in loadSeconds); also checks that it loaded every row.
load() {  # table program csv rows pair
  local table="$1" program="$2" csv="$3" rows="$4" pair="$5" shape db
  shape=$(shapeOf "$table")
  db="$work/run-$table.db"
  cp "$work/pristine-$table.db" "$db"
  case $program in
    console)
      if ! elapsed onPair "$pair" "$bin/brevanto-console" run --action "$work/action-$table.xml" \
        --input "$csv" 2>"$work/console-$table.log"; then
        noteFailure "console, $table, $rows rows" "$work/console-$table.log"
        cp "$work/pristine-$table.db" "$db"
        elapsed onPair "$pair" "$bin/brevanto-console" run --action "$work/action-$table.xml" \
          --input "$csv" 2>"$work/console-$table.log" || { cat "$work/console-$table.log"; exit 1; }
      fi ;;
    import)
      elapsed onPair "$pair" sqlite3 "$db" ".import --csv --skip 1 $csv ${tableName[$shape]}" ;;
    import-new)  # the one-row job's counterpart: the table made again, then the import
      elapsed onPair "$pair" sqlite3 "$db" ".read $work/schema-$table.sql" \
        ".import --csv --skip 1 $csv ${tableName[$shape]}" ;;
    staged)  # every record into a file first, then the stand-in loads the file
      twice "staged write, $table" elapsed onPair "$pair" "$bin/brevanto-console" run \
        --action "$work/action-$table-stage.xml" --input "$csv" 2>"$work/stage-$table.log"
      local writeSeconds="$elapsedSeconds" writeCpu="$cpuSeconds"
      stagedBytes=$(($(stat -c %s "$work/stage.rec") + $(stat -c %s "$work/stage.rec.script")))
      sed -e '/^NOTIFY /d' -e "s|inmod=[^;]*;|inmod=$bin/libstaged_inmod.so;|" "$work/stage.rec.script" \
        >"$work/stage-load.script"
      BENCH_STAGED_RECORDS="$work/stage.rec" elapsed onPair "$pair" "$bin/fastload-sim" -i UTF8 -c UTF8 \
        --db "$db" <"$work/stage-load.script" >"$work/stage-load-$table.log" ||
        { cat "$work/stage-load-$table.log"; exit 1; }
      rm -f "$work/stage.rec" "$work/stage.rec.script" "$work/stage-load.script"
      stagedWriteSeconds="$writeSeconds"
      stagedLoadSeconds="$elapsedSeconds"
      elapsedSeconds=$(awk -v a="$writeSeconds" -v b="$elapsedSeconds" 'BEGIN { printf "%.6f", a + b }')
      cpuSeconds=$(awk -v a="$writeCpu" -v b="$cpuSeconds" 'BEGIN { printf "%.3f", a + b }') ;;
    loop)
      elapsed onPair "$pair" "$bin/sqlite_loop_bench" --insert "$db" "$csv" "${tableName[$shape]}" \
        >"$work/loop.txt"
      awk '$2 == "insertSeconds" { print $3 }' "$work/loop.txt" >"$work/loop-insert.txt" ;;
    floor)  # SQLite's floor for the stand-in: 16-row statements on rows parsed beforehand
      elapsed onPair "$pair" "$bin/sqlite_loop_bench" --insert "$db" "$csv" "${tableName[$shape]}" 16 \
        >"$work/floor.txt"
      awk '$2 == "insertSeconds" { print $3 }' "$work/floor.txt" >"$work/floor-insert.txt"
      # The whole process on rows parsed beforehand: its time less its reading of the CSV.
      awk -v all="$elapsedSeconds" '$2 == "readSeconds" { printf "%.6f\n", all - $3 }' \
        "$work/floor.txt" >"$work/floor-process.txt" ;;
  esac
  local count
  count=$(sqlite3 "$db" "SELECT COUNT(*) FROM ${tableName[$shape]};")
  [[ $count == "$rows" ]] || { echo "bench: $program loaded $count of $rows rows ($table)"; exit 1; }
  loadSeconds="$elapsedSeconds"
  loadCpuSeconds="$cpuSeconds"
}

echo "== 2. End to end into SQLite ($sqlRows rows, $sqlRounds rounds)"
for table in $tables; do makeTable "$table"; done
for ((r = 1; r <= sqlRounds; r++)); do
  for table in $tables; do
    pair=$(cpuPair "$r")
    csv="$work/$(shapeOf "$table").csv"
    for program in $(turned "$r" console import loop staged floor); do
      load "$table" "$program" "$csv" "$sqlRows" "$pair"
      sample "e2e.$table.$program.seconds" "$r" "$loadSeconds" "$pair"
      sample "e2e.$table.$program.cpuSeconds" "$r" "$loadCpuSeconds" "$pair"
      if [[ $program == staged ]]; then
        sample "e2e.$table.stagedWrite.seconds" "$r" "$stagedWriteSeconds" "$pair"
        sample "e2e.$table.stagedLoad.seconds" "$r" "$stagedLoadSeconds" "$pair"
        sample "e2e.$table.staged.diskBytes" "$r" "$stagedBytes" "$pair"
      fi
      [[ $program != loop ]] || sample "e2e.$table.loopInsert.seconds" "$r" "$(cat "$work/loop-insert.txt")" "$pair"
      if [[ $program == floor ]]; then
        sample "e2e.$table.floorInsert.seconds" "$r" "$(cat "$work/floor-insert.txt")" "$pair"
        sample "e2e.$table.floorProcess.seconds" "$r" "$(cat "$work/floor-process.txt")" "$pair"
      fi
    done
  done
  echo "  round $r of $sqlRounds"
done
echo "e2e.rows $sqlRows" >>"$results"

echo "== 2. One-row job against a one-row .import ($jobRounds rounds)"
for ((r = 1; r <= jobRounds; r++)); do
  pair=$(cpuPair "$r")
  for program in $(turned "$r" console import-new); do
    load c4pi "$program" "$work/c4-one-row.csv" 1 "$pair"
    sample "job.$program.seconds" "$r" "$loadSeconds" "$pair"
    sample "job.$program.cpuSeconds" "$r" "$loadCpuSeconds" "$pair"
  done
done

echo "== 2. Elapsed time against row count: $scaleRows ($scaleRounds rounds)"
largest=$(echo "$scaleRows" | tr ' ' '\n' | sort -n | tail -1)
"$bin/sqlite_loop_bench" --make-csv c4 "$largest" "$work/scale.csv"
for rows in $scaleRows; do head -n $((rows + 1)) "$work/scale.csv" >"$work/scale-$rows.csv"; done
rm -f "$work/scale.csv"
for ((r = 1; r <= scaleRounds; r++)); do
  for rows in $scaleRows; do
    pair=$(cpuPair "$r")
    for program in $(turned "$r" console import); do
      load c4nopi "$program" "$work/scale-$rows.csv" "$rows" "$pair"
      sample "scale.$rows.$program.seconds" "$r" "$loadSeconds" "$pair"
    done
  done
done
rm -f "$work"/scale-*.csv
echo "scale.rows $scaleRows" >>"$results"

# ---- 3. memory and allocations of whole processes ------------------------------
# The probe, preloaded into the console and (inherited) into the stand-in,
# reports each one's peak resident memory and its allocations at exit.
probed() {  # table rows : one probed load of generated rows, not timed
  local table="$1" rows="$2" shape db
  shape=$(shapeOf "$table")
  db="$work/run-$table.db"
  cp "$work/pristine-$table.db" "$db"
  : >"$work/probe.txt"
  BENCH_PROBE_FILE="$work/probe.txt" LD_PRELOAD="$bin/libprocess_probe.so" \
    "$bin/brevanto-console" run --action "$work/action-$table.xml" \
    --input <("$bin/sqlite_loop_bench" --make-csv "$shape" "$rows" -) 2>"$work/probe-$table.log" ||
    { cat "$work/probe-$table.log"; exit 1; }
  local count
  count=$(sqlite3 "$db" "SELECT COUNT(*) FROM ${tableName[$shape]};")
  [[ $count == "$rows" ]] || { echo "bench: the probed load loaded $count of $rows rows ($table)"; exit 1; }
  awk -v t="$table" -v n="$rows" '
    $1 == "fastload-sim" { printf "probe.%s.%s.standin.peakKiB %s\nprobe.%s.%s.standin.allocations %s\n", t, n, $2, t, n, $3 }
    $1 ~ /^brevanto-con/ { printf "probe.%s.%s.console.peakKiB %s\nprobe.%s.%s.console.allocations %s\n", t, n, $2, t, n, $3 }' \
    "$work/probe.txt" >>"$results"
  rm -f "$db"
}
echo "== 3. Peak memory over $memoryRows rows (c4nopi, c4pi), allocations per row (every table)"
for table in c4nopi c4pi; do
  for rows in $memoryRows; do probed "$table" "$rows"; done
done
echo "memory.rows $memoryRows" >>"$results"
small=$((sqlRows / 3))
for table in $tables; do
  probed "$table" "$small"
  probed "$table" "$sqlRows"
done
echo "alloc.rows $small $sqlRows" >>"$results"

# ---- 4. decimal parser -----------------------------------------------------
echo "== 4. Decimal parser and record encoders ($parseRepetitions interleaved repetitions)"
# Google Benchmark's random interleaving runs one repetition of every
# benchmark per round, in a new order each round.
"$bin/encoding_bench" --benchmark_min_time=0.2 --benchmark_color=false \
  --benchmark_repetitions="$parseRepetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true --benchmark_out="$work/encoding.json" \
  --benchmark_out_format=json >"$work/encoding.txt" 2>&1
# Repetition k of each benchmark: round k + 1. One JSON member a line.
awk '/"name":/ { split($0, q, "\""); name = q[4] } /"run_type":/ { type = $2 }
     /"repetition_index":/ { round = $2 + 1 } /"items_per_second":/ { rate = $2 + 0 }
     /^ *}/ { if (type ~ /iteration/ && rate > 0) printf "encoding.%s.rate %d %s -\n", name, round, rate
              type = ""; rate = 0 }' "$work/encoding.json" |
  while read -r key round value cpus; do sample "$key" "$round" "$value" "$cpus"; done

# ---- 5. system calls per record ---------------------------------------------
# Two runs of the drain pipeline that differ only in their row count: the
# difference holds what each further record costs, without start and end.
echo "== 5. System calls per million records (writer and FastLoad process together)"
syscallTool="none"
if perf stat -e raw_syscalls:sys_enter -e syscalls:sys_enter_futex true >/dev/null 2>&1; then
  syscallTool="perf"
elif strace -f -c -o /dev/null true >/dev/null 2>&1; then
  syscallTool="strace"
fi
echo "syscalls.tool $syscallTool" >>"$results"
read -r syscallSmall syscallLarge <<<"$syscallRows"
echo "syscalls.rows $syscallSmall $syscallLarge" >>"$results"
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
    read -r allSmall futexSmall < <(countSyscalls "$shape" "$syscallSmall")
    read -r allLarge futexLarge < <(countSyscalls "$shape" "$syscallLarge")
    awk -v s="$shape" -v a="$allSmall" -v b="$allLarge" -v fa="$futexSmall" -v fb="$futexLarge" \
      -v n=$((syscallLarge - syscallSmall)) 'BEGIN {
      printf "syscalls.%s.perMillion %.1f\nsyscalls.%s.futexPerMillion %.1f\n", s, (b - a) * 1e6 / n, s, (fb - fa) * 1e6 / n }' \
      >>"$results"
    echo "  $shape: $(grep "^syscalls.$shape.perMillion" "$results" | cut -d' ' -f2) per million records"
  done
fi

# ---- the report --------------------------------------------------------------
{
  echo "run.loadAfter $(cut -d' ' -f1-3 /proc/loadavg | tr ' ' '/')"
  echo "run.minutes $(awk -v a="$startedAt" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", (b - a) / 60 }')"
} >>"$results"
bash "$root/scripts/bench_report.sh" "$work" "$root/bench"
echo
cat "$root/bench/RESULTS.md"
