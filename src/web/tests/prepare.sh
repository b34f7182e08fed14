#!/usr/bin/env bash
# Before the browser checks: builds the site into BUILD_WEB_DIR with the sound tool of the
# test build (WEB_BANK), and installs playwright-core and puppeteer-core as pinned in
# package-lock.json.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/../../../scripts/build-web.sh"
cd "$here"
# npm comes with some builds of Node.js; Debian's own Node.js has it as a package of its own.
if ! command -v npm >/dev/null; then
  sudo=(); [[ "$(id -u)" -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends --no-remove npm
fi
if ! node -e "require.resolve('playwright-core')" 2>/dev/null; then
  npm ci --no-audit --no-fund
fi
# puppeteer-core drives Debian's Firefox ESR: it must not fetch a browser of its own.
if ! node -e "require.resolve('puppeteer-core')" 2>/dev/null; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
test -x /usr/bin/chromium || { echo "prepare: /usr/bin/chromium is missing" >&2; exit 1; }
