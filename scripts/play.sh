#!/usr/bin/env bash
# Installs what building and playing need (scripts/packages-play.txt) when missing, builds the game
# without its tests and benchmarks, and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" play
bash "$root/scripts/build.sh" -DBRIVELO_TESTS=OFF -DBRIVELO_BENCH=OFF
game="${BUILD_DIR:-$root/build}/bin/brivelo"
if [[ ! -x "$game" ]]; then
  echo "play: $game was not built. It needs wxWidgets 3.2 (libwxgtk3.2-dev) and a build with" >&2
  echo "play: BRIVELO_GUI=ON (the default); run: bash scripts/build.sh -DBRIVELO_GUI=ON" >&2
  exit 1
fi
exec "$game"
