#!/usr/bin/env bash
# Set-up, then configures (CMake + Ninja) and builds the viewer and its tests into build/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build
