#!/usr/bin/env bash
# Plays one whole real round of the built game under a private X server and speech daemon,
# with real key presses, and reports the strokes, the stored history and how long it took.
# Needs a build with the game window (BRIVELO_GUI=ON): BUILD_DIR defaults to build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BRIVELO_BIN_DIR="${BUILD_DIR:-$root/build}/bin"
export BRIVELO_SPEECHD_SCRIPT="$root/src/speech/testing/private_speechd.sh"
exec python3 "$root/src/shell/e2e/play_real_round.py"
