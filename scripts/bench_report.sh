#!/usr/bin/env bash
# Turns the figures that scripts/bench.sh collected ("key value" lines) into
# the Markdown report. Usage: bench_report.sh RESULTS_FILE WORK_DIR
set -euo pipefail
results="$1"
work="$2"

val() { awk -v k="$1" '$1 == k { print $2; found = 1; exit } END { if (!found) print "" }' "$results"; }
# a / b with two decimals, or "n/a".
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b != "" && b + 0 > 0) printf "%.2f", a / b; else printf "n/a" }'; }
millions() { awk -v a="$1" 'BEGIN { if (a == "") printf "n/a"; else printf "%.2f M", a / 1e6 }'; }
thousands() { awk -v a="$1" 'BEGIN { if (a == "") printf "n/a"; else printf "%.0f k", a / 1e3 }'; }
number() { awk -v a="$1" 'BEGIN { if (a == "") printf "n/a"; else printf "%.1f", a }'; }
# "met" when value >= bound (both numbers), "missed" otherwise.
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || a == "") printf "not measured"; else if (a + 0 >= b + 0) printf "met"; else printf "**missed**" }'; }
perRow() { awk -v a="$1" -v r="$2" 'BEGIN { if (a == "" || r == "" || r + 0 == 0) printf "n/a"; else printf "%.4f", a / r }'; }

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)

cat <<EOF
# Benchmark results

Measured by \`bash scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), on a machine with
$(nproc) cores${cpu:+ ($cpu)}, from a Release build. Every figure comes from this one run; each
ratio compares two figures measured one right after the other. Rates are medians of the runs.

## 1. Writer → ring → companion library, records per second

The writer runs in-process on a tiny host (rows from memory, output rows dropped), so no CSV
parsing of a console host is in its figures. *Drain*: a bare FastLoad that calls the companion
library and drops each record (the transport alone). *Stand-in --discard*: \`fastload-sim
--discard\`, which still converts each record and inserts it into SQLite before rolling back.
*Calibration ring*: two processes, the same ring geometry, a plain copy and two spinning indexes
(\`ring_bench\`). *CSV pipe*: the same host cells formatted as CSV into a pipe, read and parsed
into the same fixed-width record by a child process.

| row | record B | drain | calibration ring | drain / calibration (≥ 0.5) | CSV pipe | drain / CSV (≥ 5) | stand-in --discard | --discard / CSV |
|---|---:|---:|---:|---:|---:|---:|---:|---:|
EOF
for shape in narrow mixed text; do
  size=$(val "shape.$shape.recordSize")
  drain=$(val "writer.$shape.drain.rate")
  discard=$(val "writer.$shape.discard.rate")
  spin=$(val "ring.$size.spin")
  csvRate=$(val "csv.$shape.rate")
  echo "| $shape | $size | $(millions "$drain")/s | $(millions "$spin")/s | $(ratio "$drain" "$spin") | $(millions "$csvRate")/s | $(ratio "$drain" "$csvRate") | $(millions "$discard")/s | $(ratio "$discard" "$csvRate") |"
done
cat <<EOF

Rows: *narrow* INTEGER, BIGINT, FLOAT, SMALLINT, FLOAT (31-byte record); *mixed* BIGINT, FLOAT,
CHAR(1000) (1017 bytes, a 20-character name); *text* six CHAR texts with non-ASCII characters, a
numeric CHAR(16) and a FLOAT read from text (345 bytes).

For reference, the counted ring of \`ring_bench\` (the same counters, with a reader that takes and
gives back one slot at a time, unlike the companion library, which batches):

| record B | counted ring | calibration ring | ratio |
|---:|---:|---:|---:|
EOF
for size in 31 345 1017; do
  echo "| $size | $(millions "$(val "ring.$size.ring")")/s | $(millions "$(val "ring.$size.spin")")/s | $(ratio "$(val "ring.$size.ring")" "$(val "ring.$size.spin")") |"
done

rows=$(val sql.rows)
cat <<EOF

## 2. End to end into SQLite, rows per second ($rows rows)

Whole processes timed by hyperfine (median), each into a fresh copy of the same database and
table: \`brevanto-console run\` with the plug-in and \`fastload-sim\` (CSV parsing, writer, ring,
companion library, conversion and insert), \`sqlite3 .import\` of the same CSV, and a plain C++
loop over one prepared statement in one transaction (whole process, and its insert and commit
alone). With a unique primary index the stand-in also does what FastLoad does per row: it looks
for a duplicate row and for a taken index value before it inserts. *Console, per row* leaves out
what a job costs whatever its size (a one-row job, timed the same way: two process starts, the
plug-in, the stand-in's logon with its PBKDF2 password check, the table made again).

| table | console | console, per row | one-row job | sqlite3 .import | loop (process) | loop (insert only) | console / .import (≥ 1) | console / loop insert (≥ 0.8) | console / loop process |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|
EOF
for variant in nopi upi; do
  c=$(val "sql.$variant.console.median")
  i=$(val "sql.$variant.import.median")
  l=$(val "sql.$variant.loop.median")
  o=$(val "sql.$variant.loopInsertOnly.seconds")
  rate() { awk -v n="$rows" -v s="$1" 'BEGIN { if (s == "" || s + 0 == 0) print ""; else print n / s }'; }
  j=$(val "sql.$variant.job.median")
  cr=$(rate "$c"); ir=$(rate "$i"); lr=$(rate "$l"); or=$(rate "$o")
  pr=$(rate "$(awk -v c="$c" -v j="$j" 'BEGIN { if (c != "" && j != "" && c > j) print c - j }')")
  label=$([[ $variant == nopi ]] && echo "NO PRIMARY INDEX" || echo "UNIQUE PRIMARY INDEX (ID)")
  echo "| $label | $(thousands "$cr")/s | $(thousands "$pr")/s | $(awk -v j="$j" 'BEGIN { if (j == "") printf "n/a"; else printf "%.0f ms", j * 1000 }') | $(thousands "$ir")/s | $(thousands "$lr")/s | $(thousands "$or")/s | $(ratio "$cr" "$ir") | $(ratio "$cr" "$or") | $(ratio "$cr" "$lr") |"
done

cat <<EOF

## 3. Decimal text parser (Google Benchmark, same texts)

| parseDecimalText | strtod | std::from_chars | vs strtod (> 1) | vs from_chars |
|---:|---:|---:|---:|---:|
| $(val parse.rate) | $(val strtod.rate) | $(val fromChars.rate) | $(val parse.vsStrtod) | $(val parse.vsFromChars) |

parseDecimalText reads UTF-16 text cells; strtod and from_chars read the same texts as 8-bit
strings.

## 4. Allocations, kernel waits and system calls

Heap allocations (every malloc, calloc and realloc, operator new included) made by the worker
thread from the end of the warm-up (20000 records read by FastLoad) to the end of input, over all runs; kernel waits and signals of the
writer's two counters per million records (median run); system calls of the writer's process and
the FastLoad process together, per million further records (two drain runs of 0.2 M and 2.2 M
rows, counted with $(val syscalls.tool)).

| row | allocations / row (drain) | allocations / row (--discard) | writer waits / 1M | writer signals / 1M | system calls / 1M | of them futex |
|---|---:|---:|---:|---:|---:|---:|
EOF
for shape in narrow mixed text; do
  echo "| $shape | $(perRow "$(val "writer.$shape.drain.allocations")" "$(val "writer.$shape.drain.countedRows")") | $(perRow "$(val "writer.$shape.discard.allocations")" "$(val "writer.$shape.discard.countedRows")") | $(number "$(val "writer.$shape.drain.writerWaitsPerMillion")") | $(number "$(val "writer.$shape.drain.writerSignalsPerMillion")") | $(number "$(val "syscalls.$shape.perMillion")") | $(number "$(val "syscalls.$shape.futexPerMillion")") |"
done

# ---- targets ---------------------------------------------------------------
echo
echo "## Targets"
echo
for shape in narrow mixed text; do
  size=$(val "shape.$shape.recordSize")
  r1=$(ratio "$(val "writer.$shape.drain.rate")" "$(val "ring.$size.spin")")
  r2=$(ratio "$(val "writer.$shape.drain.rate")" "$(val "csv.$shape.rate")")
  echo "- (1) $shape row: drain at $r1 of the calibration ring (≥ 0.5): $(verdict "$r1" 0.5); $r2 × the CSV pipe (≥ 5): $(verdict "$r2" 5)."
done
for variant in nopi upi; do
  c=$(val "sql.$variant.console.median"); i=$(val "sql.$variant.import.median"); o=$(val "sql.$variant.loopInsertOnly.seconds")
  j=$(val "sql.$variant.job.median")
  r1=$(ratio "$i" "$c"); r2=$(ratio "$o" "$c")
  perRowTime=$(awk -v c="$c" -v j="$j" 'BEGIN { if (c != "" && j != "" && c > j) print c - j }')
  p1=$(ratio "$i" "$perRowTime"); p2=$(ratio "$o" "$perRowTime")
  echo "- (2) $variant: console at $r1 × sqlite3 .import (≥ 1): $(verdict "$r1" 1); at $r2 of the insert loop (≥ 0.8): $(verdict "$r2" 0.8). Per row, without the one-row job's cost: $p1 × .import, $p2 of the loop."
done
p=$(val parse.vsStrtod)
echo "- (3) parseDecimalText $p × strtod (> 1): $(verdict "$p" 1.0001)."
worst=$(for shape in narrow mixed text; do
  perRow "$(val "writer.$shape.drain.allocations")" "$(val "writer.$shape.drain.countedRows")"; echo
  perRow "$(val "writer.$shape.discard.allocations")" "$(val "writer.$shape.discard.countedRows")"; echo
done | awk '$1 != "n/a" && $1 + 0 > m { m = $1 + 0 } END { printf "%.4f", m }')
echo "- (4) allocations per loaded row, worst case $worst (zero): $(awk -v w="$worst" 'BEGIN { print (w + 0 == 0) ? "met" : "**missed**" }')."
sys=$(for shape in narrow mixed text; do val "syscalls.$shape.perMillion"; done | awk '$1 != "" && $1 + 0 > m { m = $1 + 0 } END { printf "%.1f", m }')
echo "- (4) system calls per million records, worst case $sys (no system call per record, that is well below 1,000,000; each kernel wait costs a wait and a wake): $(awk -v s="$sys" 'BEGIN { print (s + 0 < 100000) ? "met" : "**missed**" }')."
echo
echo "Raw figures: \`build-bench/bench-work/\` (results.txt and each program's output)."
