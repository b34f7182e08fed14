#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
game="${BUILD_DIR:-$root/build}/bin/brivelo"
if [[ ! -x "$game" ]]; then
  echo "play: the game window is not built yet; only the libraries and tests exist so far." >&2
  exit 1
fi
exec "$game"
