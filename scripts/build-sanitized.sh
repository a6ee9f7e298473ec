#!/usr/bin/env bash
# Configures (CMake + Ninja, clang-14) and builds the sanitized tree build-asan/: the program, the unit, GL and
# application tests and the fuzz targets, all under AddressSanitizer and UndefinedBehaviorSanitizer. Needs the
# set-up (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DOMBRELUX_FUZZ=ON -DOMBRELUX_BENCH=OFF
cmake --build build-asan
