#!/usr/bin/env bash
# Builds the fuzz harnesses (clang-14, libFuzzer, ASan+UBSan) into build-fuzz/ if needed, makes
# the seeds, and runs each target for SECONDS, as many at once as there are cores.
#   bash fuzz/run.sh SECONDS [TARGET...]     (all targets when none is named)
# Corpora stay in build-fuzz/corpus/<target>/ between runs and are never committed. On a finding
# the input is minimized and printed with xxd (a CI clone is thrown away), and the exit code is 1.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build-fuzz
seconds=${1:?usage: run.sh SECONDS [TARGET...]}
shift
all=(disk_records disk_jobs fat_volume boot_track ini_text losmark_settings
  table_file command_line zip_archive explode bios_machine print_list update_reply)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDV_FUZZ=ON -DDV_BUILD_TESTS=OFF > /dev/null
fi
jobs=$(nproc)
ninja -C "$build" -j "$((jobs < 4 ? jobs : 4))" fuzz > "$build/fuzz-build.log" || { tail -50 "$build/fuzz-build.log"; exit 1; }
# The sanitizer pass's tests make the seeds in the same folder; make them again only when stale.
if [ ! -d "$build/seeds" ] || [ "$src/fuzz/make_seeds.sh" -nt "$build/seeds" ] ||
   [ "$build/fuzz/fuzz_seed_writer" -nt "$build/seeds" ]; then
  bash "$src/fuzz/make_seeds.sh" "$build"
fi

max_len() {
  case $1 in
    ini_text|losmark_settings|table_file|command_line|print_list|update_reply) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

# Each target's exit code counts: a target that stops with a finding but writes no crash file, or
# dies, is a failure as much as a crash file is. The code goes into a file, so that it survives
# however the scheduler below collects the process.
run_target() {
  local t=$1 code=0
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  rm -f "$build/findings/$t"/* "$build/logs/$t.exit"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
    -dict="$src/fuzz/dict/$t.dict" -artifact_prefix="$build/findings/$t/" -print_final_stats=1 \
    "$build/corpus/$t" "$build/seeds/$t" > "$build/logs/$t.log" 2>&1 || code=$?
  echo "$code" > "$build/logs/$t.exit"
}

mkdir -p "$build/logs"
running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true  # only frees a slot: the exit codes are read from the files
    running=$((running - 1))
  fi
  echo "fuzzing $t for ${seconds}s"
  run_target "$t" &
  running=$((running + 1))
done
wait

status=0
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  stats=$(grep -E '^stat::(number_of_executed_units|peak_rss_mb|new_units_added)' "$log" | sed 's/^stat:://' | tr '\n' ' ' || true)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' "$log" | tail -1 || true)
  echo "$t: ${cov:-no coverage line} ${stats:-no stats line}"
  code=$(cat "$build/logs/$t.exit" 2>/dev/null || echo "none")
  if [ "$code" != 0 ]; then
    status=1
    echo "=== $t ended with exit code $code; the end of its log ($log):"
    tail -20 "$log"
  fi
  for finding in "$build/findings/$t"/*; do
    [ -f "$finding" ] || continue
    case $(basename "$finding") in minimized-*) continue ;; esac
    status=1
    echo "=== finding of $t: $(basename "$finding")"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|\*\*\*)|runtime error' "$log" | head -5 || true
    min=$build/findings/$t/minimized-$(basename "$finding")
    "$build/fuzz/fuzz_$t" -minimize_crash=1 -max_total_time=60 -timeout=10 -exact_artifact_path="$min" \
      "$finding" > "$build/logs/$t.minimize.log" 2>&1 || true
    [ -f "$min" ] || min=$finding
    echo "minimized input ($(stat -c %s "$min") bytes), $min:"
    xxd "$min" | head -100
  done
done
exit $status
