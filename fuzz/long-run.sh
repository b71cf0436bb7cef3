#!/usr/bin/env bash
# The long fuzzing run: every target of build-fuzz for SECONDS (default 720), JOBS at a time (default 7),
# each growing its own corpus in build-fuzz/long/<target> from the seeds in fuzz/corpus/<target>.
# Crashes, hangs and leaks land in build-fuzz/long/artifacts; the script fails when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-720}
jobs=${2:-7}
build=$PWD/build-fuzz
mkdir -p "$build/long/artifacts" "$build/long/logs"
run_one() {
  local target=$1
  mkdir -p "$build/long/$target"
  "$build/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=8192 \
    -dict="$PWD/fuzz/trovander.dict" -artifact_prefix="$build/long/artifacts/$target-" -print_final_stats=1 \
    "$build/long/$target" "$PWD/fuzz/corpus/$target" > "$build/long/logs/$target.log" 2>&1 < /dev/null || true
  echo "$target: $(grep -E '^stat::number_of_executed_units' "$build/long/logs/$target.log" || echo 'no stats')"
}
export -f run_one
export build seconds
targets=$(cd "$build" && ls -1 *Fuzz | sort)
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one {}'
found=$(ls "$build/long/artifacts")
if [ -n "$found" ]; then
  echo "found:"; echo "$found"
  exit 1
fi
echo "nothing found"
