#!/usr/bin/env bash
# Fuzzes one target for a while: bash scripts/fuzz.sh TARGET [MINUTES] [LIBFUZZER OPTIONS...]
# TARGET is one of tests/fuzz/corpus/*/ (DynamicText, EventBus, ImageTexture, LoadModel, ZoneAllocator);
# MINUTES (fractions allowed) defaults to 10. Builds build-asan/ if needed (after the set-up), starts from the seed corpus in
# tests/fuzz/corpus/TARGET/ and keeps what it adds in fuzz-work/TARGET/corpus/, out of git. Inputs that crash,
# leak, hang or break an invariant are saved under fuzz-work/TARGET/crashes/; the script then exits non-zero.
# A crash input that shows a fault belongs in tests/fuzz/corpus/TARGET/ once the fault is mended: CI replays it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD

if [ $# -lt 1 ] || [ ! -d "tests/fuzz/corpus/$1" ]; then
  echo "usage: bash scripts/fuzz.sh TARGET [MINUTES] [LIBFUZZER OPTIONS...]" >&2
  echo "targets: $(ls tests/fuzz/corpus | tr '\n' ' ')" >&2
  exit 2
fi
target=$1
minutes=${2:-10}
shift $(($# >= 2 ? 2 : 1))
# Fractions of a minute are allowed (0.5 is a 30-second smoke run).
seconds=$(awk -v m="$minutes" 'BEGIN { if (m !~ /^[0-9]+([.][0-9]+)?$/) exit 1; printf "%d", m * 60 }') || {
  echo "fuzz.sh: MINUTES must be a number, not $minutes" >&2
  exit 2
}

bash scripts/setup.sh
bash scripts/build-sanitized.sh

work=$ROOT/fuzz-work/$target
mkdir -p "$work/corpus" "$work/crashes"
source scripts/sanitizer-env.sh
echo "fuzzing $target for $minutes minutes; new inputs in $work/corpus, crashes in $work/crashes"
# Paths are absolute: the model target works in a folder of its own. -close_fd_mask=1 keeps the program's log
# lines (standard output) out of the fuzzer's report; the targets' own checks and the sanitizers write to
# standard error. The working directory is the project root, where the text target finds its font.
# With -fork and -ignore_crashes libFuzzer exits 0 after crashes, so what this run saved decides as well.
before=$(ls "$work/crashes" | wc -l)
status=0
"$ROOT/build-asan/tests/fuzz/${target}Fuzz" -max_total_time="$seconds" -timeout=25 -close_fd_mask=1 \
  -artifact_prefix="$work/crashes/" "$@" "$work/corpus" "$ROOT/tests/fuzz/corpus/$target" || status=$?
after=$(ls "$work/crashes" | wc -l)
echo "crash inputs: $((after - before)) new, $after in all in $work/crashes"
if [ "$status" -eq 0 ] && [ "$after" -gt "$before" ]; then
  status=1
fi
exit "$status"
