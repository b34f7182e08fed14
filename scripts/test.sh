#!/usr/bin/env bash
# Installs what is missing of scripts/packages-play.txt and scripts/packages-test.txt, builds, and
# runs every test: the normal build (unit, scenario and end-to-end tests), then the unit and
# scenario tests again under AddressSanitizer and UBSan.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" play test

# Tests and benchmarks on, also when the play command configured the same tree without them.
BUILD_DIR="$root/build" bash "$root/scripts/build.sh" -DBRIVELO_TESTS=ON -DBRIVELO_BENCH=ON
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"

BUILD_DIR="$root/build-asan" bash "$root/scripts/build.sh" \
  -DBRIVELO_SANITIZE=address,undefined -DBRIVELO_TESTS=ON -DBRIVELO_GUI=OFF -DBRIVELO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)" -L unit
