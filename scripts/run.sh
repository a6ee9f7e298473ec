#!/usr/bin/env bash
# Runs the viewer from the project root after the set-up and the build, and exits with its exit code.
# Without a display it runs under its own Xvfb, saves screenshots/ombrelux.png of the running
# window a few seconds after it appeared, then presses Escape.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}" ]; then
  exec build/Ombrelux
fi
exec python3 tests/e2e/rig.py screenshot --window Vesperine --after 8 --timeout 60 \
  --png screenshots/ombrelux.png -- build/Ombrelux
