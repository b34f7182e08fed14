#!/usr/bin/env bash
# Soak of the real game: random keys under Xvfb for SECONDS (default 600), resident memory
# sampled throughout; fails if the game ends, reports an error or its memory keeps growing.
# Usage: scripts/soak-random-keys.sh [SECONDS]   (BRIVELO_BIN_DIR: built bin/, default build/bin)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BRIVELO_BIN_DIR="${BRIVELO_BIN_DIR:-$root/build/bin}"
export BRIVELO_SPEECHD_SCRIPT="${BRIVELO_SPEECHD_SCRIPT:-$root/src/speech/testing/private_speechd.sh}"
exec python3 "$root/tests/reliability/soak_random_keys.py" "${1:-600}"
