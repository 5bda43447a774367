#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (address + undefined sanitizers)
# in build-fuzz and runs each for FUZZ_SECONDS seconds (default 5), seeded from
# fuzz/corpus/<target>. New inputs stay in build-fuzz/corpus; an input that
# fails lands in build-fuzz/crashes and the script fails: copy it into
# fuzz/corpus/<target>/ so that the test suite replays it from then on.
# Usage: [FUZZ_SECONDS=600] bash scripts/fuzz.sh [target...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${FUZZ_SECONDS:-5}"
dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
all=(parse_decimal_text_fuzzer text_cell_encoders_fuzzer unscramble_password_fuzzer writer_xml_fuzzer
     script_parser_fuzzer)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

mkdir -p "$dir"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBREVANTO_FUZZ=ON -DBREVANTO_TESTS=OFF -DBREVANTO_BENCH=OFF -DBREVANTO_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
summary=()
for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  crashes="$dir/crashes"
  mkdir -p "$corpus" "$crashes"
  echo "== Fuzzing $target for ${seconds}s"
  log="$dir/$target.log"
  if "$dir/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crashes/$target-" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$target")
    tail -n 40 "$log"
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  summary+=("$(printf '%-28s %-6s %12s executions in %ss' "$target" "$status" "${runs:-?}" "$seconds")")
done
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}; inputs in $dir/crashes" >&2
  exit 1
fi
