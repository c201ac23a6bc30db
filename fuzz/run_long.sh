#!/usr/bin/env bash
# Runs a long fuzz campaign on one target, on one core, with a corpus that
# persists between campaigns. Crash, leak and timeout inputs are kept in the
# campaign's findings folder; add each to the malformed-file tables once
# understood. A target's dictionary, fuzz/<name>.dict, is used where there is one.
# Usage: fuzz/run_long.sh TARGET SECONDS
#   TESSARY_FUZZ_BUILD  the fuzz build (default: build-fuzz beside this folder)
#   TESSARY_CAMPAIGNS   where corpora and findings live (default: build-fuzz/campaigns)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1 seconds=$2
build=${TESSARY_FUZZ_BUILD:-$root/build-fuzz}
binary=$build/fuzz/fuzz_$target
[ -x "$binary" ] || { echo "run_long: no fuzz target $binary (build with -DTESSARY_FUZZ=ON)" >&2; exit 2; }
campaign=${TESSARY_CAMPAIGNS:-$build/campaigns}/$target
mkdir -p "$campaign/corpus" "$campaign/findings" "$campaign/run"
mapfile -t seeds < <("$root/fuzz/seed_dirs.sh" "$target")
dict=()
[ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
cd "$campaign/run"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The target's own output (decoder warnings) is dropped; libFuzzer keeps its
# reports. One process on one core: a finding ends the campaign and is saved in
# findings/ (the timeout is generous: a campaign runs niced on a shared
# machine, where a run may wait seconds for the processor); the corpus keeps
# what was reached, so the next campaign goes on from there.
exec "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 \
  -close_fd_mask=3 -artifact_prefix="$campaign/findings/" "${dict[@]}" \
  "$campaign/corpus" "${seeds[@]}"
