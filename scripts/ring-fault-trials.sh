#!/usr/bin/env bash
# Trials of four faults against a build's programs, each run in a private
# mount namespace with a /dev/shm of its own, so that what is counted there is
# this run's alone. Prints "case | trials | hangs | debris | wrong reports |
# data lost" rows.
#   1  FastLoad (the stand-in) killed with SIGKILL at a random moment of a load
#   2  /dev/shm too small for the ring (24 KiB to 1000 KiB)
#   3  the console's process group killed (SIGKILL or SIGQUIT) early in a run;
#      debris counted after the run and again after one more load
#   4  the console killed (SIGKILL, by strace at a system call) in each instant
#      of the ring's making, with and without the name janitor; names counted
#      after the kill and again after one more load
# Usage: ring-fault-trials.sh BIN_DIR [TRIALS, default 50] [CASES, default "1 2 3"]
set -uo pipefail
bin="$(cd "$1" && pwd)"; trials="${2:-50}"; cases="${3:-1 2 3}"
if [[ "${RING_TRIALS_INSIDE:-}" != 1 ]]; then
  exec env RING_TRIALS_INSIDE=1 unshare -m --propagation private bash "$0" "$@"
fi
mount -t tmpfs -o size=256m tmpfs /dev/shm || exit 1
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
rows=200000
printf 'ring-trials-Pass-1\n' | "$bin/fastload-sim" --db "$work/load.db" --add-user loader >/dev/null
{ echo "ID:int,NAME"; seq 1 "$rows" | sed 's/$/,row/'; } > "$work/many.csv"
printf 'ID:int,NAME\n1,a\n2,b\n' > "$work/few.csv"
cat > "$work/action.xml" <<XML
<TeradataWriter fastLoadPath='$bin/fastload-sim' flOptions='--db $work/load.db' ep='0' tableName='T' login='loader' password='ring-trials-Pass-1'><CreateTable>CREATE MULTISET TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20)) UNIQUE PRIMARY INDEX (ID)</CreateTable></TeradataWriter>
XML
# exec: a background call's $! is then the console itself.
console() { exec "$bin/brevanto-console" run --action "$work/action.xml" --output /dev/null "$@"; }
ours() { ls /dev/shm | grep -c BrevantoTeradata; }
rowsInT() { sqlite3 "$work/load.db" "SELECT count(*) FROM T" 2>/dev/null || echo 0; }
# Waits up to $2 tenths of a second for process $1 to end; 1 when it did not.
waitEnd() { for ((t = 0; t < $2; t++)); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
randomMs() { echo $((RANDOM % $1)); }
row() { printf '%s | %d | %d | %d | %d | %d\n' "$@"; }

echo; echo "case | trials | hangs | debris | wrong reports | data lost"

# ---- 1: FastLoad killed in the middle of a load
if [[ " $cases " == *" 1 "* ]]; then
hangs=0 debris=0 wrong=0 lost=0
for ((i = 0; i < trials; i++)); do
  (console --input "$work/many.csv" 2>"$work/err") & pid=$!
  sim=""
  for ((t = 0; t < 300; t++)); do
    sim="$(pgrep -P "$pid" fastload-sim)" && break
    sleep 0.01
  done
  sleep "0.$(printf '%03d' "$(randomMs 800)")"
  [[ -n "$sim" ]] && kill -KILL "$sim" 2>/dev/null
  if ! waitEnd "$pid" 100; then hangs=$((hangs + 1)); kill -KILL "$pid"; fi
  wait "$pid"; code=$?
  sleep 1
  [[ "$(ours)" != 0 ]] && { debris=$((debris + 1)); rm -f /dev/shm/*BrevantoTeradata*; }
  n="$(rowsInT)"
  if [[ $code == 0 ]]; then
    [[ "$n" != "$rows" ]] && lost=$((lost + 1))
  elif [[ $code != 1 ]] || ! grep -q 'error: FastLoad: ' "$work/err" || grep -q 'The load is committed' "$work/err"; then
    wrong=$((wrong + 1))
  fi
  [[ $code != 0 && "$n" != 0 ]] && lost=$((lost + 1))  # a failed job commits nothing
done
row 1 "$trials" "$hangs" "$debris" "$wrong" "$lost"
fi

# ---- 2: too little room in /dev/shm
if [[ " $cases " == *" 2 "* ]]; then
hangs=0 debris=0 wrong=0 lost=0 total=0
sizes=(24k 64k 128k 256k 512k 768k 1000k)
for ((i = 0; i < trials; i++)); do
  size="${sizes[$((i % ${#sizes[@]}))]}"
  total=$((total + 1))
  result="$(unshare -m --propagation private bash -c '
    mount -t tmpfs -o size='"$size"' tmpfs /dev/shm || exit 99
    timeout -s KILL 30 "$0" run --action "$1" --output /dev/null --input "$2" 2>"$3"; code=$?
    echo "$code $(ls /dev/shm | grep -c BrevantoTeradata)"' \
    "$bin/brevanto-console" "$work/action.xml" "$work/few.csv" "$work/err")"
  read -r code left <<<"$result"
  [[ $code == 137 ]] && hangs=$((hangs + 1))
  [[ "${left:-0}" != 0 ]] && debris=$((debris + 1))
  if [[ $code != 1 ]] || [[ "$(grep -c 'Cannot create Shared Memory Window(' "$work/err")" != 1 ]]; then
    wrong=$((wrong + 1))
  fi
  [[ $code == 0 && "$(rowsInT)" != 2 ]] && lost=$((lost + 1))
done
row 2 "$total" "$hangs" "$debris" "$wrong" "$lost"
fi

# ---- 3: the console's process group killed early
if [[ " $cases " == *" 3 "* ]]; then
hangs=0 debris=0 wrong=0 lost=0 afterNext=0 notKilled=0
for ((i = 0; i < trials; i++)); do
  signal=KILL; ((i % 2)) && signal=QUIT
  # A script's background command starts with SIGQUIT ignored; a terminal's
  # job has the default handling, which env gives back.
  setsid env --default-signal=QUIT,INT "$bin/brevanto-console" run --action "$work/action.xml" \
    --output /dev/null --input "$work/many.csv" 2>/dev/null & pid=$!
  for ((t = 0; t < 3000; t++)); do
    [[ "$(readlink "/proc/$pid/exe")" == "$bin/brevanto-console" ]] && break
    sleep 0.001
  done
  sleep "0.$(printf '%03d' "$(randomMs 400)")"
  kill -s "$signal" -- -"$pid" 2>/dev/null
  if ! waitEnd "$pid" 100; then hangs=$((hangs + 1)); kill -KILL -- -"$pid"; fi
  wait "$pid" 2>/dev/null; code=$?
  ((code < 128)) && notKilled=$((notKilled + 1))
  sleep 1
  [[ "$(ours)" != 0 ]] && debris=$((debris + 1))
  (console --input "$work/few.csv" 2>/dev/null) || wrong=$((wrong + 1))
  sleep 0.2
  [[ "$(ours)" != 0 ]] && { afterNext=$((afterNext + 1)); rm -f /dev/shm/*BrevantoTeradata*; }
done
row 3 "$trials" "$hangs" "$debris" "$wrong" "$lost"
echo "3 (debris left after the next load) | $trials | - | $afterNext | - | -"
echo "3 (runs the kill came too late for: ended by themselves) | $notKilled"
fi

# ---- 4: the console killed in each instant of the ring's making
# Each instant is the entry of one system call of the making: the name made
# (the lock not yet taken), the size set (the space not yet taken), the view
# mapped (no counter named yet), two of the four counters' names made, the
# header written (the next call, the pipe to FastLoad). The pipe's place
# among the console's pipe2 calls is counted once from a run that is traced
# but not killed.
if [[ " $cases " == *" 4 "* ]]; then
command -v strace >/dev/null || { echo "4: strace is not installed"; exit 1; }
mkdir -p "$work/nojanitor"
cp -a "$bin/." "$work/nojanitor/" && rm -f "$work/nojanitor/brevanto-name-janitor"
echo; echo "4 janitor | instant | trials | killed there | names left after the kill | after the next load"
for janitor in without with; do
  b="$bin"; [[ $janitor == without ]] && b="$work/nojanitor"
  sed "s#$bin/fastload-sim#$b/fastload-sim#" "$work/action.xml" > "$work/action4.xml"
  strace -o "$work/trace" -e trace=pipe2,link "$b/brevanto-console" run --action "$work/action4.xml" \
    --output /dev/null --input "$work/few.csv" 2>/dev/null
  madeAt=$(awk '/^link\(/ {l++} /^pipe2\(/ {p++; if (l >= 4) {print p; exit}}' "$work/trace")
  rm -f /dev/shm/*BrevantoTeradata*
  for instant in named:flock:1 sized:fallocate:1 mapped:link:1 counters:link:3 made:pipe2:$madeAt; do
    IFS=: read -r what call when <<<"$instant"
    killed=0 left=0 afterNext=0
    for ((i = 0; i < trials; i++)); do
      # In a shell of its own, whose word on the kill goes to /dev/null.
      code=$(sh -c '"$@" 2>/dev/null; echo $?' sh strace -f -o /dev/null -e trace="$call" \
        -e inject="$call:signal=KILL:when=$when" "$b/brevanto-console" run \
        --action "$work/action4.xml" --output /dev/null --input "$work/few.csv" 2>/dev/null)
      [[ $code == 137 ]] && killed=$((killed + 1))
      # The janitor, where there is one, removes the names as its owner ends.
      for ((t = 0; t < 50 && $(ours) != 0; t++)); do sleep 0.01; done
      [[ "$(ours)" != 0 ]] && left=$((left + 1))
      "$b/brevanto-console" run --action "$work/action4.xml" --output /dev/null \
        --input "$work/few.csv" 2>/dev/null || true
      [[ "$(ours)" != 0 ]] && { afterNext=$((afterNext + 1)); rm -f /dev/shm/*BrevantoTeradata*; }
    done
    echo "4 $janitor | $what ($call #$when) | $trials | $killed | $left | $afterNext"
  done
done
fi
