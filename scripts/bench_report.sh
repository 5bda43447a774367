#!/usr/bin/env bash
# Turns what scripts/bench.sh collected into the Markdown report and its
# pictures. Usage: bench_report.sh WORK_DIR OUT_DIR
#   WORK_DIR/results.txt  "key value...": figures measured once
#   WORK_DIR/samples.txt  "key round value cpus": one figure of one round
# Writes OUT_DIR/RESULTS.md and OUT_DIR/*.png (with gnuplot).
set -euo pipefail
work="$1"
out="$2"
results="$work/results.txt"
samples="$work/samples.txt"
plots="$work/plots"
mkdir -p "$plots" "$out"

val() { awk -v k="$1" '$1 == k { $1 = ""; print substr($0, 2); found = 1; exit } END { if (!found) print "" }' "$results"; }

# The statistics are scripts/bench_stats.py's (it says what each answers);
# a summary is "median min max n" over the rounds.
# One Python for the whole report: requests go to it a line at a time.
coproc BENCH_STATS { exec python3 -S -E "$(dirname "$0")/bench_stats.py" serve; }
benchStats() {
  local IFS=$'\x1f' answer
  printf '%s\n' "$*" >&"${BENCH_STATS[1]}"
  IFS= read -r -d '' answer <&"${BENCH_STATS[0]}"
  printf '%s' "$answer"
}
stat() { benchStats stat "$samples" "$1"; }  # KEY -> summary over the rounds
# ratio A B -> summary of A/B, each A with the B of its own round
ratio() { benchStats ratio "$samples" "$1" "$2"; }
# Field k (1 median, 2 min, 3 max, 4 n) of a summary.
field() { echo "$1" | cut -d' ' -f"$2"; }
# "median (min–max)" of a summary, each multiplied by SCALE, with FORMAT.
show() { benchStats show "$@"; }  # summary scale format [unit]
# Rows per second from a summary of seconds (the spread turns round).
rate() { benchStats rate "$1" "$2"; }  # rows summary -> summary of rows/s
# "met" / "**missed**" for a median against a bound.
atLeast() { benchStats at-least "$1" "$2"; }
atMost() { benchStats at-most "$1" "$2"; }
count() { benchStats count "$1"; }
oneValue() { if [[ -n $1 ]]; then echo "$1 $1 $1 1"; else echo "- - - 0"; fi; }

rounds=$(val run.rounds)
batch=$(val run.batch)
rows=$(val e2e.rows)
if [[ $(val run.pinned) == 1 ]]; then
  pinned="runs on the same two CPUs (\`taskset\`): the two that were idle longest just before, so that other work on the machine does not make both processes of a pair share one CPU"
elif [[ $(val run.pinChoice) == auto ]]; then
  pinned="runs unpinned, as the machine was busy when the run began (a load average above half its CPUs): a pinned pair then often finds one of its CPUs taken by other work, and both processes take turns on the other (BENCH_PIN=1 pins all the same)"
else
  pinned="runs unpinned"
fi
declare -A shapeLabel=([narrow]="narrow, 31 B" [text]="text, 345 B" [mixed]="mixed, 1017 B")
declare -A cpuLabel=([narrow]="31 B, five numbers" [text200]="200 B, mostly text" [wide12]="124 B, 12 mixed columns")
declare -A cpuBound=([narrow]=18 [text200]=80 [wide12]=55)
declare -A recordSize=([narrow]=31 [mixed]=1017 [text]=345)
declare -A tableLabel=([c4pi]="4 columns, default PI" [c4nopi]="4 columns, NO PI"
  [c12pi]="12 columns, default PI" [c12nopi]="12 columns, NO PI")
declare -A tableTic=([c4pi]="4 columns, PI" [c4nopi]="4 columns, NO PI"
  [c12pi]="12 columns, PI" [c12nopi]="12 columns, NO PI")
tables="c4pi c4nopi c12pi c12nopi"
quickNote=""
[[ $(val run.quick) == 1 ]] && quickNote=" **Quick mode (BENCH_QUICK=1): small and short runs, for trying the script out; the figures are not the ones to judge by.**"
uncommitted=$(val run.uncommitted)
commitNote="commit \`$(val run.commit)\` of branch \`$(val run.branch)\` (committed $(val run.commitDate))"
[[ ${uncommitted:-0} != 0 ]] && commitNote+=", with $uncommitted uncommitted changed files"
# A machine that other work kept busy (a load average above half its cores
# before or after): noisier figures, and ratios that may lean either way.
busyNote=$(awk -v b="$(val run.loadBefore)" -v a="$(val run.loadAfter)" -v n="$(val run.cores)" 'BEGIN {
  split(b, x, "/"); split(a, y, "/"); m = x[1] > y[1] ? x[1] : y[1]
  if (n > 0 && m > n / 2) printf " **The machine was busy with other work (a load average of up to %.1f on %d cores): the figures are noisier than on a quiet machine, and a ratio may lean either way; run it again when the machine is quiet before judging a target.**", m, n }')

# ---- the figures the pictures and the tables share -------------------------
for shape in narrow text mixed; do
  size=${recordSize[$shape]}
  declare "drain_$shape=$(stat "writer.$shape.drain.rate")"
  declare "discard_$shape=$(stat "writer.$shape.discard.rate")"
  declare "csv_$shape=$(stat "csv.$shape.rate")"
  declare "spin_$shape=$(stat "ring.$size.spin")"
  declare "batched_$shape=$(stat "ring.$size.batched")"
  declare "counted_$shape=$(stat "ring.$size.ring")"
done
get() { local name="$1_$2"; echo "${!name}"; }

# ---- pictures --------------------------------------------------------------
havePlot=0
command -v gnuplot >/dev/null && havePlot=1
common="set terminal pngcairo size 1000,600 font 'DejaVu Sans,11' noenhanced
set border 3; set xtics nomirror; set ytics nomirror; set grid ytics lc rgb '#dddddd'
set key top right box opaque"
# Grouped bars with min–max error bars: each data line a group label, then
# median, lowest and highest of every series; the series' titles and colours
# as "title|colour" arguments.
groupedBars() {  # data png title ylabel extra-settings series...
  local data="$1" png="$2" title="$3" ylabel="$4" extra="$5"
  shift 5
  local groups plot="" column=2 series tics
  groups=$(grep -vc '^#' "$data")
  for series in "$@"; do
    tics=""
    [[ $column != 2 ]] || tics=":xtic(1)"
    plot+="${plot:+, }'$data' using $column:$((column + 1)):$((column + 2))$tics title '${series%|*}' lc rgb '${series#*|}'"
    column=$((column + 3))
  done
  gnuplot <<EOF || echo "bench_report: gnuplot could not draw a picture" >&2
$common
set output '$png'
set title '$title'
set ylabel '$ylabel'
$extra
set style data histogram
set style histogram errorbars gap 2 lw 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set key below maxrows 2 samplen 2
set xrange [-0.6:$groups - 0.4]
plot $plot
EOF
}
# One data line per group: its label, then median, lowest and highest of
# each series' summary, times SCALE.
barLine() {  # label scale summary...
  local line="\"$1\"" scale="$2" summary
  shift 2
  for summary in "$@"; do
    line+=" $(benchStats bar "$scale" "$summary")"
  done
  echo "$line"
}

{
  echo "# shape, then median, lowest and highest of: drain discard csv spin batched"
  for shape in narrow text mixed; do
    barLine "${shapeLabel[$shape]}" 1e-6 "$(get drain "$shape")" "$(get discard "$shape")" \
      "$(get csv "$shape")" "$(get spin "$shape")" "$(get batched "$shape")"
  done
} >"$plots/transport.dat"
{
  echo "# table, then median, lowest and highest of: console import loop loopInsert staged"
  for table in $tables; do
    barLine "${tableTic[$table]}" 1e-3 \
      "$(rate "$rows" "$(stat "e2e.$table.console.seconds")")" "$(rate "$rows" "$(stat "e2e.$table.import.seconds")")" \
      "$(rate "$rows" "$(stat "e2e.$table.loop.seconds")")" "$(rate "$rows" "$(stat "e2e.$table.loopInsert.seconds")")" \
      "$(rate "$rows" "$(stat "e2e.$table.staged.seconds")")"
  done
} >"$plots/e2e.dat"
{
  echo "# shape, then median, lowest and highest of: writer CPU, memcpy, link budget"
  for shape in narrow text200 wide12; do
    barLine "${cpuLabel[$shape]}" 1 "$(stat "cpu.writer.$shape.drain.cpuNsPerRecord")" \
      "$(stat "cpu.shape.$shape.memcpyNs")" "$(stat "cpu.shape.$shape.linkBudgetNs")"
  done
} >"$plots/cpu.dat"
# The 31-byte rounds one by one: which CPU pair, and how far apart.
awk '$1 == "writer.narrow.drain.rate" { d[$2] = $3; c[$2] = $4 } $1 == "ring.31.spin" { s[$2] = $3 }
     $1 == "ring.31.batched" { b[$2] = $3 } $1 == "ring.31.ring" { k[$2] = $3 }
     END { for (r = 1; r in d || r in s; r++) printf "%d \"%s\" %s %s %s %s\n", r, c[r] == "-" ? "r" r : "r" r " (CPUs " c[r] ")",
           (r in d) ? d[r] / 1e6 : "NaN", (r in s) ? s[r] / 1e6 : "NaN", (r in b) ? b[r] / 1e6 : "NaN",
           (r in k) ? k[r] / 1e6 : "NaN" }' "$samples" >"$plots/rounds31.dat"

if [[ $havePlot == 1 ]]; then
  groupedBars "$plots/transport.dat" "$out/bench-transport.png" \
    "Writer -> ring -> companion library, and what it is measured against (median of $rounds rounds; bars: min to max)" \
    "million records per second (log scale)" "set logscale y; set yrange [0.05:*]" \
    "drain (writer + ring + companion)|#1f77b4" "stand-in --discard|#9467bd" \
    "CSV pipe to a child parser|#7f7f7f" "calibration ring (an index per record)|#ff7f0e" \
    "calibration ring (indexes every $batch records)|#d62728"
  groupedBars "$plots/e2e.dat" "$out/bench-end-to-end.png" \
    "End to end into SQLite, $rows rows (PI: the default primary index; median of $(field "$(stat e2e.c4pi.console.seconds)" 4) rounds; bars: min to max)" \
    "thousand rows per second" "set yrange [0:*]" \
    "brevanto-console + fastload-sim|#1f77b4" "sqlite3 .import|#ff7f0e" \
    "prepared-insert loop (whole process)|#2ca02c" "prepared-insert loop (insert and commit only)|#98df8a" \
    "staged file: records into a file, then the stand-in loads it|#8c564b"
  groupedBars "$plots/cpu.dat" "$out/bench-writer-cpu.png" \
    "Writer CPU per record against its floor (CPU time of the writer thread; median of $rounds rounds; bars: min to max)" \
    "nanoseconds per record" "set yrange [0:*]" \
    "writer (encoders, ring, host calls)|#1f77b4" "memcpy of the finished record|#7f7f7f" \
    "10 Gbit/s link budget|#2ca02c"
  gnuplot <<EOF || echo "bench_report: gnuplot could not draw a picture" >&2
$common
set output '$out/bench-rounds-31.png'
set title '31-byte records, round by round ($([[ $(val run.pinned) == 1 ]] && echo 'each round pinned to the pair of CPUs that was idle longest' || echo 'unpinned'))'
set ylabel 'million records per second (log scale)'
set xlabel '$([[ $(val run.pinned) == 1 ]] && echo 'round (CPU pair)' || echo 'round')'
set logscale y
set xtics rotate by -30
set key outside right top
set offsets 0.5, 0.5, 0, 0
plot '$plots/rounds31.dat' using 1:3:xtic(2) with linespoints pt 7 ps 1.4 lc rgb '#1f77b4' title 'drain', \
  '' using 1:4 with linespoints pt 5 ps 1.2 lc rgb '#ff7f0e' title 'calibration, index per record', \
  '' using 1:5 with linespoints pt 9 ps 1.4 lc rgb '#d62728' title 'calibration, batched', \
  '' using 1:6 with linespoints pt 13 ps 1.2 lc rgb '#2ca02c' title 'counted ring (ring_bench)'
EOF
fi

# Elapsed time against row count, with a straight line fitted to each
# program's medians: the fixed cost and the cost per row.
scaleRows=$(val scale.rows)
: >"$plots/scale.dat"
for program in console import; do
  for n in $scaleRows; do
    s=$(stat "scale.$n.$program.seconds")
    [[ $(field "$s" 4) != 0 ]] && echo "$program $n $s" >>"$plots/scale.dat"
  done
done
# Least squares of the relative error (bench_stats.py fit).
fit() { benchStats fit "$plots/scale.dat" "$1"; }  # program -> "fixed_seconds seconds_per_row"
read -r consoleFixed consoleSlope <<<"$(fit console)"
read -r importFixed importSlope <<<"$(fit import)"
fitLabel() { awk -v a="$2" -v b="$3" -v p="$1" 'BEGIN { if (a == "-") print p; else printf "%s: %.0f ms + %.2f µs per row\n", p, a * 1e3, b * 1e6 }'; }
if [[ $havePlot == 1 && -s $plots/scale.dat ]]; then
  grep '^console ' "$plots/scale.dat" >"$plots/scale-console.dat" || true
  grep '^import ' "$plots/scale.dat" >"$plots/scale-import.dat" || true
  gnuplot <<EOF || echo "bench_report: gnuplot could not draw a picture" >&2
$common
set output '$out/bench-scaling.png'
set title 'Elapsed time against row count, 4 columns, NO PRIMARY INDEX (median; bars: min to max)'
set xlabel 'rows loaded (log scale)'
set ylabel 'seconds, whole processes (log scale)'
set logscale xy
set format x '%.0s%c'
set key top left
set samples 200
fc(x) = $consoleFixed + $consoleSlope * x
fi(x) = $importFixed + $importSlope * x
plot '$plots/scale-console.dat' using 2:3:4:5 with yerrorbars pt 7 ps 1.3 lc rgb '#1f77b4' title 'brevanto-console + fastload-sim', \
  fc(x) with lines lw 2 lc rgb '#1f77b4' title '$(fitLabel "fit" "$consoleFixed" "$consoleSlope")', \
  '$plots/scale-import.dat' using 2:3:4:5 with yerrorbars pt 5 ps 1.3 lc rgb '#ff7f0e' title 'sqlite3 .import', \
  fi(x) with lines lw 2 dt 2 lc rgb '#ff7f0e' title '$(fitLabel "fit" "$importFixed" "$importSlope")'
EOF
fi

# ---- the figures the targets need ----------------------------------------------
vsSpin=$(ratio writer.narrow.drain.rate ring.31.spin)
vsBatched=$(ratio writer.narrow.drain.rate ring.31.batched)
job=$(stat job.console.seconds)
jobImport=$(stat job.import-new.seconds)
jobRatio=$(ratio job.console.seconds job.import-new.seconds)
memRows=$(val memory.rows)
read -r memSmall memLarge <<<"$memRows"
peak() { val "probe.${3:-c4nopi}.$1.$2.peakKiB"; }
growth() {  # process -> "large/small" as a summary, the larger of the two tables
  awk -v a="$(peak "$memSmall" "$1")" -v b="$(peak "$memLarge" "$1")" \
    -v c="$(peak "$memSmall" "$1" c4pi)" -v d="$(peak "$memLarge" "$1" c4pi)" 'BEGIN {
      if (a > 0 && b > 0) { g = b / a; if (c > 0 && d > 0 && d / c > g) g = d / c; print g, g, g, 1 }
      else print "- - - 0" }'
}
read -r allocSmall allocLarge <<<"$(val alloc.rows)"
perRowAllocations() {  # table process -> per further row
  awk -v a="$(val "probe.$1.$allocSmall.$2.allocations")" -v b="$(val "probe.$1.$allocLarge.$2.allocations")" \
    -v n=$((allocLarge - allocSmall)) 'BEGIN { if (a == "" || b == "" || n <= 0) printf "n/a"; else { x = (b - a) / n; printf "%.2f", (x < 0.005 && x > -0.005) ? 0 : x } }'
}
writerAllocations() {  # shape target -> allocations per row over all rounds
  awk -v s="$1" -v t="$2" '$1 == "writer." s "." t ".allocations" { a += $3 } $1 == "writer." s "." t ".countedRows" { n += $3 }
    END { if (n > 0) printf "%.4f", a / n; else printf "n/a" }' "$samples"
}
worstWriter=$(for shape in narrow mixed text; do writerAllocations "$shape" drain; echo; writerAllocations "$shape" discard; echo; done |
  awk '$1 != "n/a" { seen = 1; if ($1 + 0 > m) m = $1 + 0 } END { if (seen) printf "%.4f", m; else printf "n/a" }')

# ---- the report --------------------------------------------------------------
{
cat <<EOF
# Benchmark results

Made by \`bash scripts/bench.sh\` from $commitNote, started $(val run.started) and $(val run.minutes)
minutes long, on a machine with $(val run.cores) cores ($(val run.cpu | tr '_' ' ')), of which the run was allowed CPUs $(val run.allowedCpus), $(val run.memoryGiB) GiB of
memory and Linux $(val run.kernel); load average $(val run.loadBefore | tr '/' ' ') (1, 5 and 15 minutes)
before the run and $(val run.loadAfter | tr '/' ' ') after it. A
Release build.$quickNote$busyNote

How to read it. Each comparison is made of rounds: in a round every side runs once, one right
after the other, the order turned by one each round, and every side of a round ${pinned}. Each
ratio is taken within its round, so a slow stretch of the machine slows both sides of it. Figures
are given as the median over the rounds and, in brackets, the lowest and the highest. Two-process
figures here are bimodal: a cache line handed from one vCPU to another takes about 35 ns on some
pairs and about 215 ns on others, and which pairs are fast changes within seconds, so single
rounds differ by several times; the spread shows it.

## Targets

| target | measured: median (lowest–highest) | verdict |
|---|---|---|
EOF
for table in $tables; do
  v=$(ratio "e2e.$table.import.seconds" "e2e.$table.console.seconds")
  echo "| ${tableLabel[$table]}: console + stand-in ≥ 2.0 × sqlite3 .import | $(show "$v" 1 %.2f ×) | $(atLeast "$v" 2.0) |"
done
for table in $tables; do
  v=$(ratio "e2e.$table.import.cpuSeconds" "e2e.$table.console.cpuSeconds")
  echo "| ${tableLabel[$table]}: console + stand-in ≥ 1.8 × sqlite3 .import in CPU time (user + system of every process, the name janitor included) | $(show "$v" 1 %.2f ×) | $(atLeast "$v" 1.8) |"
done
for shape in narrow text200 wide12; do
  v=$(stat "cpu.writer.$shape.drain.cpuNsPerRecord")
  echo "| the writer's CPU per record, ${cpuLabel[$shape]}: at most ${cpuBound[$shape]} ns (memcpy $(show "$(stat "cpu.shape.$shape.memcpyNs")" 1 %.1f " ns"), 10 Gbit/s budget $(show "$(stat "cpu.shape.$shape.linkBudgetNs")" 1 %.1f " ns")) | $(show "$v" 1 %.1f " ns") | $(atMost "$v" "${cpuBound[$shape]}") |"
done
v=$(oneValue "$(val slowReader.ratio)")
echo "| the writer's CPU per record with a reader 2 × slower: at most 1.2 × its CPU per record with a reader that keeps up (\`slow_reader_bench\`, $(val slowReader.cpuKeptUp) and $(val slowReader.cpuSlow) ns) | $(show "$v" 1 %.2f ×) | $(atMost "$v" 1.2) |"
for table in $tables; do
  v=$(ratio "e2e.$table.loopInsert.seconds" "e2e.$table.console.seconds")
  echo "| ${tableLabel[$table]}: console + stand-in ≥ 0.8 × the prepared-insert loop (its insert and commit) | $(show "$v" 1 %.2f ×) | $(atLeast "$v" 0.8) |"
done
for table in $tables; do
  v=$(ratio "e2e.$table.console.seconds" "e2e.$table.floorInsert.seconds")
  echo "| ${tableLabel[$table]}: console + stand-in within 10 % of SQLite's floor (its time at most 1.1 × the insert and commit alone of 16-row statements on rows parsed beforehand, $(show "$(stat "e2e.$table.floorInsert.seconds")" 1 %.3f " s")) | $(show "$v" 1 %.2f ×) | $(atMost "$v" 1.1) |"
done
for table in $tables; do
  v=$(ratio "e2e.$table.console.seconds" "e2e.$table.floorProcess.seconds")
  echo "| ${tableLabel[$table]}: console + stand-in against the same floor as a whole process less its reading of the CSV (its start, open, inserts, commit, close, and its exit, which gives back the parsed rows' memory; $(show "$(stat "e2e.$table.floorProcess.seconds")" 1 %.3f " s")) | $(show "$v" 1 %.2f ×) | for judging |"
done
for shape in narrow text200 wide12; do
  v=$(stat "cpu.writer.$shape.drain.lockedPerRecord")
  echo "| locked instructions of the counters per record, ${cpuLabel[$shape]} (free-slot takes and hand-overs, each a batch; two before either was batched) | $(show "$v" 1 %.3f) | for judging |"
done
v=$(ratio writer.narrow.drainMb0.wallNsPerRecord writer.narrow.drain.wallNsPerRecord)
echo "| the smallest ring (memoryBufferSize 0, eleven slots), 31 B: wall time per record $(show "$(stat writer.narrow.drainMb0.wallNsPerRecord)" 1e-3 %.2f " µs"), against the default ring's | $(show "$v" 1 %.1f ×) | for judging |"
cat <<EOF
| one-row job under 20 ms | $(show "$job" 1000 %.1f " ms") | $(atMost "$job" 0.020) |
| one-row job at most 12 × a one-row .import | $(show "$jobRatio" 1 %.1f ×) | $(atMost "$jobRatio" 12) |
| one-row job in CPU time (every process), against a one-row .import (no bound) | $(show "$(stat job.console.cpuSeconds)" 1000 %.1f " ms"); $(show "$(ratio job.console.cpuSeconds job.import-new.cpuSeconds)" 1 %.1f ×) | for judging |
| 31-byte records: writer → ring → companion ≥ 1.0 × the calibration ring, an index per record | $(show "$vsSpin" 1 %.2f ×) | $(atLeast "$vsSpin" 1.0) |
| 31-byte records: writer → ring → companion ≥ 1.0 × the batched calibration ring, the fair copy-and-spin limit | $(show "$vsBatched" 1 %.2f ×) | $(atLeast "$vsBatched" 1.0) |
| peak memory flat from $(count "$memSmall") to $(count "$memLarge") rows, console (at most 1.1 ×, the larger of both tables) | $(show "$(growth console)" 1 %.2f ×) | $(atMost "$(growth console)" 1.1) |
| the same, stand-in | $(show "$(growth standin)" 1 %.2f ×) | $(atMost "$(growth standin)" 1.1) |
| no allocation per row in the writer (worst row shape, drain and --discard) | $worstWriter per row | $(awk -v w="$worstWriter" 'BEGIN { if (w == "n/a") print "not measured"; else print (w + 0 == 0) ? "met" : "**missed**" }') |

## 1. Writer → ring → companion library

The writer runs in-process on a tiny host (rows from memory, output rows dropped), so no CSV parsing
of a console host is in its figures (\`writer_bench\`). Pushed through it:

- *drain*: a bare FastLoad that calls the companion library and drops each record: the transport
  alone;
- *stand-in --discard*: \`fastload-sim --discard\`, which converts each record and inserts it into
  SQLite, then rolls back;
- *CSV pipe*: the same host cells formatted as CSV into a pipe, read and parsed into the same
  fixed-width record by a child process.

Beside them, two processes that only copy records through a ring of the same geometry (no writer,
no counters), the calibration rings: *an index per record* (\`ring_bench\`) publishes the written
and the read index after every record and reads the other side's every time; *batched*
(\`batched_ring_bench\`) publishes them every $batch records, or before it would wait, and reads the
other side's only when its own copy says the ring is full or empty, so that a cache line changes
hands about once per $batch records. That is the fair copy-and-spin limit of a two-process ring. The
*counted ring* of \`ring_bench\` uses the cross-process counters with a reader that takes and gives
back one slot at a time.

The rows, as the host hands them over: *narrow*, five numbers (INTEGER, BIGINT, FLOAT, SMALLINT and
an integer loaded as FLOAT), a 31-byte record; *text*, six texts with non-ASCII characters, a
numeric CHAR(16) and a FLOAT read from text, 345 bytes; *mixed*, BIGINT, FLOAT and a 20-character
name in a CHAR(1000), 1017 bytes. Each run lasts $(val run.seconds) s after a warm-up; $rounds rounds.

![Records per second per row shape](bench-transport.png)

Million records per second:

| row | drain | stand-in --discard | CSV pipe | calibration, index per record | calibration, batched | counted ring |
|---|---:|---:|---:|---:|---:|---:|
EOF
for shape in narrow text mixed; do
  line="| ${shapeLabel[$shape]}"
  for side in drain discard csv spin batched counted; do line+=" | $(show "$(get "$side" "$shape")" 1e-6 %.2f)"; done
  echo "$line |"
done
cat <<EOF

Ratios, each within its round:

| row | drain / calibration, index per record (≥ 1.0 for 31 B) | drain / calibration, batched | drain / CSV pipe | --discard / CSV pipe |
|---|---:|---:|---:|---:|
EOF
for shape in narrow text mixed; do
  size=${recordSize[$shape]}
  echo "| ${shapeLabel[$shape]} | $(show "$(ratio "writer.$shape.drain.rate" "ring.$size.spin")" 1 %.2f) | $(show "$(ratio "writer.$shape.drain.rate" "ring.$size.batched")" 1 %.2f) | $(show "$(ratio "writer.$shape.drain.rate" "csv.$shape.rate")" 1 %.2f) | $(show "$(ratio "writer.$shape.discard.rate" "csv.$shape.rate")" 1 %.2f) |"
done
cat <<EOF

The smallest ring beside the default one, 31-byte records, drain, in the same rounds: with
\`memoryBufferSize='0'\` the ring has eleven slots, six of which the writer may own at once, fewer
than the reader's batch:

| ring | records/s | wall time per record | writer's kernel waits per million records | locked instructions per record |
|---|---:|---:|---:|---:|
EOF
for target in drain drainMb0; do
  label="default, 1 MiB"
  [[ $target == drain ]] || label="smallest, 0 MiB (eleven slots)"
  echo "| $label | $(show "$(stat "writer.narrow.$target.rate")" 1e-6 %.2f " M") | $(show "$(stat "writer.narrow.$target.wallNsPerRecord")" 1 %.1f " ns") | $(show "$(stat "writer.narrow.$target.writerWaitsPerMillion")" 1 %.0f) | $(show "$(stat "writer.narrow.$target.lockedPerRecord")" 1 %.3f) |"
done
cat <<EOF

The 31-byte rounds one by one, with the CPUs each round ran on:

![31-byte records round by round](bench-rounds-31.png)

| round | CPUs | drain | calibration, index per record | calibration, batched | counted ring | drain / calibration |
|---:|---|---:|---:|---:|---:|---:|
EOF
awk '$1 == "writer.narrow.drain.rate" { d[$2] = $3; c[$2] = $4 } $1 == "ring.31.spin" { s[$2] = $3 }
     $1 == "ring.31.batched" { b[$2] = $3 } $1 == "ring.31.ring" { k[$2] = $3 }
     function m(x) { return x == "" ? "n/a" : sprintf("%.2f M/s", x / 1e6) }
     END { for (r = 1; r in d || r in s; r++) printf "| %d | %s | %s | %s | %s | %s | %s |\n", r, c[r], m(d[r]), m(s[r]), m(b[r]), m(k[r]),
           (d[r] != "" && s[r] > 0) ? sprintf("%.2f", d[r] / s[r]) : "n/a" }' "$samples"

# (highest - lowest) / median of a summary, in per cent.
width() { benchStats spread "$1"; }
mainRatio=$(ratio writer.narrow.drain.rate ring.31.spin)
checkRatio=$(ratio check.writer.narrow.drain.rate check.ring.31.spin)
pinLabel() { [[ $1 == 1 ]] && echo "pinned, the idlest CPU pair per round" || echo "unpinned"; }
cat <<EOF

Does pinning steady them? The same 31-byte pair in rounds of its own, run the other way (pinned if
the rounds above were not, unpinned if they were), beside the rounds above (width: highest less
lowest, over the median):

| 31-byte records | drain, M/s | calibration, index per record, M/s | drain / calibration | width of the ratio |
|---|---:|---:|---:|---:|
| $(pinLabel "$(val run.pinned)") (the rounds above) | $(show "$drain_narrow" 1e-6 %.2f) | $(show "$spin_narrow" 1e-6 %.2f) | $(show "$mainRatio" 1 %.2f) | $(width "$mainRatio") |
| $(pinLabel "$(val run.checkPinned)") | $(show "$(stat check.writer.narrow.drain.rate)" 1e-6 %.2f) | $(show "$(stat check.ring.31.spin)" 1e-6 %.2f) | $(show "$checkRatio" 1 %.2f) | $(width "$checkRatio") |
EOF

cat <<EOF

### The writer's own CPU per record

What a user's host pays for the writer: CPU time of the writer's thread (\`clock_gettime\` with
\`CLOCK_THREAD_CPUTIME_ID\`, not wall time) over the measured window, divided by the records, with
the drain as FastLoad (it mostly keeps up; any spin of the writer in \`acquire\` while the drain is
behind counts in the figure). The host hands out 16 rows in turn, so that their cells are in the
cache, as the console's are: it parses each row into the same cells just before it hands it over.
Beside it, in the same run, one \`memcpy\` of the finished record into
the next slot of a ring of the same geometry (the floor of any writer), and what a record may cost
to keep a 10 Gbit/s link full (its bits at 10¹⁰ bits per second). *narrow* is the 31-byte row of
section 1; *text200*: six texts with non-ASCII characters, a numeric CHAR(16), an INTEGER and a
FLOAT from text; *wide12*: the 12-column table of section 2. $rounds rounds, each $(val run.seconds) s
after a warm-up.

![The writer's CPU per record against the floor](bench-writer-cpu.png)

| record | writer CPU per record | wall time per record | \`memcpy\` of the record | a 10 Gbit/s link's budget | cores to keep 10 Gbit/s full | target |
|---|---:|---:|---:|---:|---:|---:|
EOF
for shape in narrow text200 wide12; do
  c=$(stat "cpu.writer.$shape.drain.cpuNsPerRecord")
  b=$(stat "cpu.shape.$shape.linkBudgetNs")
  cores=$(awk -v c="$(field "$c" 1)" -v b="$(field "$b" 1)" 'BEGIN { if (b > 0 && c != "-") printf "%.1f", c / b; else printf "n/a" }')
  echo "| ${cpuLabel[$shape]} | $(show "$c" 1 %.1f " ns") | $(show "$(stat "cpu.writer.$shape.drain.wallNsPerRecord")" 1 %.1f " ns") | $(show "$(stat "cpu.shape.$shape.memcpyNs")" 1 %.1f " ns") | $(show "$b" 1 %.1f " ns") | $cores | ≤ ${cpuBound[$shape]} ns, $(atMost "$c" "${cpuBound[$shape]}") |"
done
cat <<EOF

## 2. End to end into SQLite

Whole processes, each into a fresh copy of the same database and table, $rows rows: \`brevanto-console
run\` with the plug-in and \`fastload-sim\` (CSV parsing, writer, ring, companion library, conversion
and insert); \`sqlite3 .import\` of the same CSV file; a C++ loop over one prepared INSERT in one
transaction (\`sqlite_loop_bench\`, which reads the CSV into memory first; timed as a whole process
and, inside it, its insert and commit alone, SQLite's own limit); the same loop with 16-row
statements (the stand-in stores 64 rows a statement), its insert and commit alone, is SQLite's
floor for the stand-in; beside it the same process as a whole less its reading of the CSV (its
start, the open, the inserts, the commit, the close, and the exit, which also gives back the
parsed rows' memory).

The tables. *4 columns*: ID INTEGER, PRICE FLOAT, NAME VARCHAR(40) CHARACTER SET UNICODE, QTY
INTEGER; a row reads \`17,27.17,Espresso Bohnen 1kg 17,18\`. *12 columns*: five integers (INTEGER,
INTEGER, BIGINT, SMALLINT, INTEGER), three FLOATs and four texts (VARCHAR(40) UNICODE, VARCHAR(8),
a numeric CHAR(8) and VARCHAR(20)). *Default PI*: no index clause, so Teradata's default, a
non-unique primary index on the first column; the stand-in builds an SQLite index on it and, as
FastLoad drops duplicate rows, looks for an equal row before each insert. .import and the loop load
into the very table the stand-in made, index included. *NO PI*: NO PRIMARY INDEX, no index.

![Rows per second end to end](bench-end-to-end.png)

Thousand rows per second (whole processes unless said otherwise):

| table | console + stand-in | sqlite3 .import | loop | loop, insert and commit only | console / .import (≥ 2.0) | console / loop insert (≥ 0.8) | console / loop process |
|---|---:|---:|---:|---:|---:|---:|---:|
EOF
for table in $tables; do
  line="| ${tableLabel[$table]}"
  for program in console import loop loopInsert; do line+=" | $(show "$(rate "$rows" "$(stat "e2e.$table.$program.seconds")")" 1e-3 %.0f)"; done
  for base in import loopInsert loop; do line+=" | $(show "$(ratio "e2e.$table.$base.seconds" "e2e.$table.console.seconds")" 1 %.2f)"; done
  echo "$line |"
done
cat <<EOF

The same loads in CPU time: user + system of every process of each side (the console, the
stand-in it waits for and the name janitor it never waits for, all counted by \`process_tree_cpu\`,
the subreaper of each run; \`sqlite3\`; the loop with its CSV reading), in seconds, and the ratios in CPU
time, each within its round (the loop's insert and commit alone is timed on the wall clock inside
it, so it has no CPU figure); the last column is the console side's CPU time over its wall time,
the CPUs it kept busy:

| table | console + stand-in, CPU s | sqlite3 .import, CPU s | loop process, CPU s | console / .import in CPU (≥ 1.8) | console / loop process in CPU | console side, CPUs busy |
|---|---:|---:|---:|---:|---:|---:|
EOF
for table in $tables; do
  line="| ${tableLabel[$table]}"
  for program in console import loop; do line+=" | $(show "$(stat "e2e.$table.$program.cpuSeconds")" 1 %.3f)"; done
  for base in import loop; do line+=" | $(show "$(ratio "e2e.$table.$base.cpuSeconds" "e2e.$table.console.cpuSeconds")" 1 %.2f)"; done
  line+=" | $(show "$(ratio "e2e.$table.console.cpuSeconds" "e2e.$table.console.seconds")" 1 %.2f)"
  echo "$line |"
done
cat <<EOF

The staged-file design beside the ring, the same records: the console and the writer as above,
with a FastLoad (\`writer_bench\`'s drain with \`--stage\`) that writes every record into a file
(its length, then its bytes), and then the stand-in, run once more, loading that file through an
input module that reads it (\`staged_inmod\`): the design some peer loaders use. Time and CPU time
are those of both halves together; the peak disk is the file's size (and its script's). Ratios
over 1 mean the ring is faster, each within its round:

| table | ring: console + stand-in, s | staged: write, s | staged: load, s | staged in all, s | staged / ring, wall | staged / ring, CPU | peak disk of the staged file |
|---|---:|---:|---:|---:|---:|---:|---:|
EOF
for table in $tables; do
  line="| ${tableLabel[$table]}"
  for key in console stagedWrite stagedLoad staged; do line+=" | $(show "$(stat "e2e.$table.$key.seconds")" 1 %.3f)"; done
  line+=" | $(show "$(ratio "e2e.$table.staged.seconds" "e2e.$table.console.seconds")" 1 %.2f)"
  line+=" | $(show "$(ratio "e2e.$table.staged.cpuSeconds" "e2e.$table.console.cpuSeconds")" 1 %.2f)"
  line+=" | $(show "$(stat "e2e.$table.staged.diskBytes")" 9.5367431640625e-7 %.1f " MiB")"
  echo "$line |"
done
cat <<EOF

### A one-row job

Two process starts, the plug-in, the stand-in's logon with its password check, the table made
again, one row, the commit: $(show "$job" 1000 %.1f " ms") (target under 20 ms), of it
$(show "$(stat job.console.cpuSeconds)" 1000 %.1f " ms") CPU time of both processes. Its counterpart, one
\`sqlite3\` process that makes the same table again (with its index) and imports the same row:
$(show "$jobImport" 1000 %.1f " ms") ($(show "$(stat job.import-new.cpuSeconds)" 1000 %.1f " ms") CPU). Job / .import within each round: $(show "$jobRatio" 1 %.1f) (target at most 12);
$(field "$job" 4) rounds.

### Elapsed time against row count

The 4-column table without primary index, $(count "$(echo "$scaleRows" | awk '{ print $1 }')") to $(count "$(echo "$scaleRows" | awk '{ print $NF }')") rows. A straight
line through the medians gives the fixed cost (where it meets zero rows) and the cost per row:
$(fitLabel "console + stand-in" "$consoleFixed" "$consoleSlope"); $(fitLabel "sqlite3 .import" "$importFixed" "$importSlope").

![Elapsed time against row count](bench-scaling.png)

| rows | console + stand-in, s | sqlite3 .import, s | console / .import speed |
|---:|---:|---:|---:|
EOF
for n in $scaleRows; do
  echo "| $n | $(show "$(stat "scale.$n.console.seconds")" 1 %.3f) | $(show "$(stat "scale.$n.import.seconds")" 1 %.3f) | $(show "$(ratio "scale.$n.import.seconds" "scale.$n.console.seconds")" 1 %.2f) |"
done
cat <<EOF

## 3. Memory and allocations

Peak resident memory (the kernel's VmHWM) and heap allocations (malloc, calloc, realloc; operator
new included) of each whole process, reported at its exit by a probe preloaded into the console
and, inherited, into the stand-in (\`process_probe\`). The rows are generated into a pipe, so that
no file holds them; the 4-column table without primary index, and with its default primary index,
where the stand-in also keeps the hashes of the keys it has stored, for its duplicate checks.

| rows | console, NO PI | stand-in, NO PI | console, default PI | stand-in, default PI |
|---:|---:|---:|---:|---:|
EOF
mib() { awk -v k="$1" 'BEGIN { if (k == "") print "n/a"; else printf "%.1f MiB", k / 1024 }'; }
for n in $memRows; do
  echo "| $(count "$n") | $(mib "$(peak "$n" console)") | $(mib "$(peak "$n" standin)") | $(mib "$(peak "$n" console c4pi)") | $(mib "$(peak "$n" standin c4pi)") |"
done
cat <<EOF

Allocations per further row, from two loads of $allocSmall and $allocLarge rows (the difference
leaves out start and end):

| table | console process | stand-in process |
|---|---:|---:|
EOF
for table in $tables; do
  echo "| ${tableLabel[$table]} | $(perRowAllocations "$table" console) | $(perRowAllocations "$table" standin) |"
done
cat <<EOF

The writer itself, on the host's worker thread from the end of the warm-up to the end of input, over
all rounds of section 1 (\`writer_bench\`, its own allocation counter):

| row | drain | stand-in --discard |
|---|---:|---:|
EOF
for shape in narrow text mixed; do
  echo "| ${shapeLabel[$shape]} | $(writerAllocations "$shape" drain) | $(writerAllocations "$shape" discard) |"
done
cat <<EOF

## 4. Decimal text parser

Google Benchmark, the same texts, $(field "$(stat encoding.BM_ParseDecimalText.rate)" 4) repetitions of each benchmark with random interleaving: the
repetitions of all benchmarks run in one shuffled order, so that no benchmark's runs come as one
block, and each ratio pairs the k-th repetitions of its two benchmarks. parseDecimalText reads
UTF-16 text cells; strtod and from_chars read the same texts as 8-bit strings.

| parseDecimalText, M/s | strtod, M/s | std::from_chars, M/s | parseDecimalText / strtod (> 1) | parseDecimalText / from_chars |
|---:|---:|---:|---:|---:|
| $(show "$(stat encoding.BM_ParseDecimalText.rate)" 1e-6 %.1f) | $(show "$(stat encoding.BM_Strtod.rate)" 1e-6 %.1f) | $(show "$(stat encoding.BM_FromChars.rate)" 1e-6 %.1f) | $(show "$(ratio encoding.BM_ParseDecimalText.rate encoding.BM_Strtod.rate)" 1 %.2f) | $(show "$(ratio encoding.BM_ParseDecimalText.rate encoding.BM_FromChars.rate)" 1 %.2f) |

Record encoders against a memcpy of the finished record, per row shape:

| row | encoders / memcpy speed |
|---|---:|
| narrow | $(show "$(ratio encoding.BM_EncodeNarrowRow.rate encoding.BM_MemcpyNarrowRow.rate)" 1 %.2f) |
| text | $(show "$(ratio encoding.BM_EncodeTextRow.rate encoding.BM_MemcpyTextRow.rate)" 1 %.2f) |
| mixed | $(show "$(ratio encoding.BM_EncodeMixedRow.rate encoding.BM_MemcpyMixedRow.rate)" 1 %.2f) |

## 5. Kernel waits and system calls

The writer's kernel waits and signals on its two counters per million records (drain, over the
rounds), and the system calls of the writer's process and the FastLoad process together per
million further records (two drain runs of $(val syscalls.rows | tr ' ' '\n' | head -1) and $(val syscalls.rows | tr ' ' '\n' | tail -1) rows, counted with $(val syscalls.tool)).

| row | writer waits / 1M | writer signals / 1M | system calls / 1M | of them futex |
|---|---:|---:|---:|---:|
EOF
for shape in narrow text mixed; do
  echo "| ${shapeLabel[$shape]} | $(show "$(stat "writer.$shape.drain.writerWaitsPerMillion")" 1 %.0f) | $(show "$(stat "writer.$shape.drain.writerSignalsPerMillion")" 1 %.0f) | $(show "$(oneValue "$(val "syscalls.$shape.perMillion")")" 1 %.0f) | $(show "$(oneValue "$(val "syscalls.$shape.futexPerMillion")")" 1 %.0f) |"
done
failureCount=0
[[ -s $work/failures.txt ]] && failureCount=$(wc -l <"$work/failures.txt")
cat <<EOF

## Runs that failed and were run again

A run that fails is run once more, and a second failure stops the script.
EOF
if [[ $failureCount != 0 ]]; then
  echo "$failureCount runs failed once; what each said:"
  echo
  sed 's/^/- /' "$work/failures.txt"
else
  echo "None failed."
fi
cat <<EOF

Raw figures: \`build-bench/bench-work/\` (samples.txt: every figure of every round with its CPUs;
results.txt: figures measured once; each program's output).
EOF
} >"$out/RESULTS.md"
