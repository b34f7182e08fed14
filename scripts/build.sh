#!/usr/bin/env bash
# Configures and builds the game in BUILD_DIR (default: build/). Extra arguments go to cmake's configure step.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S "$root" -B "$build" -DBRIVELO_WERROR="$werror" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
