#!/usr/bin/env bash
# Runs every test after the set-up and the builds: first the plain build (build/), then the same tests, the
# end-to-end ones included, and the replay of every fuzz target's corpus (the reproducers of past faults
# among them), all under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/). Fails when any ctest
# run fails or any sanitizer report was written, whatever the test's own verdict.
# The end-to-end tests are marked RUN_SERIAL, so the rest can run in parallel.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/build.sh
bash scripts/build-sanitized.sh

status=0
# Nothing runs twice: a case that fails, fails the run.
run_tests() {
  local title=$1 dir=$2
  echo "==== $title: every test but the end-to-end ones"
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --label-exclude e2e || status=1
  echo "==== $title: end-to-end tests"
  ctest --test-dir "$dir" --output-on-failure --label-regex e2e || status=1
}

run_tests "plain build" build

export REPORT_DIR=$PWD/build-asan/sanitizer-reports
rm -rf "$REPORT_DIR"
(
  source scripts/sanitizer-env.sh
  run_tests "sanitized build" build-asan
  exit "$status"
) || status=1

# Reports (and a sanitizer's own fatal error) are told from warnings, such as an allocation refused under
# allocator_may_return_null, by their wording.
reports=$(grep -l -e '^SUMMARY: ' -e 'ERROR: ' -e 'has encountered a fatal error' -r "$REPORT_DIR" 2>/dev/null || true)
echo "==== sanitizer reports: $(echo -n "$reports" | grep -c '^' || true)"
for report in $reports; do
  echo "---- $report"
  cat "$report"
  status=1
done
exit "$status"
