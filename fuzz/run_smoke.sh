#!/usr/bin/env bash
# Runs one fuzz target for a short time: first it replays its seed folders,
# then it explores from there in a scratch corpus, so the seeds stay as committed.
# A target's dictionary, fuzz/<name>.dict, is used where there is one.
# Usage: run_smoke.sh TARGET_BINARY TARGET_NAME SECONDS
set -euo pipefail
target=$1 name=$2 seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t seeds < <("$here/seed_dirs.sh" "$name")
dict=()
[ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/run"
cd "$work/run"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  -close_fd_mask=1 "${dict[@]}" "$work/corpus" "${seeds[@]}" 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
