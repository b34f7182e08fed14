#!/usr/bin/env bash
# Builds the browser edition and serves it on http://127.0.0.1:8080/ until Ctrl+C.
# PORT changes the port.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port="${PORT:-8080}"
bash "$root/scripts/build-web.sh"
echo "Brivelo en el navegador: http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "${BUILD_WEB_DIR:-$root/build-web}/site"
