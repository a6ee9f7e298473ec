#!/usr/bin/env bash
# Runs every test after the set-up and the build; exits with ctest's status.
# The end-to-end tests are marked RUN_SERIAL, so the rest can run in parallel.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/build.sh
# A failed case runs once more: the end-to-end cases share X display numbers and CPU with whatever else runs on
# the machine.
exec ctest --test-dir build --output-on-failure --parallel "$(nproc)" --repeat until-pass:2
