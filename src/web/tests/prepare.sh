#!/usr/bin/env bash
# Before the browser checks: builds the site into BUILD_WEB_DIR with the sound tool of the
# test build (WEB_BANK), and installs playwright-core and puppeteer-core as pinned in
# package-lock.json.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$here/../../../scripts/build-web.sh"
cd "$here"
# (build-web.sh has installed npm when it was missing.)
# puppeteer-core drives Debian's Firefox ESR: it must not fetch a browser of its own.
if ! node -e "require.resolve('playwright-core'); require.resolve('puppeteer-core')" 2>/dev/null; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
for browser in /usr/bin/chromium /usr/bin/firefox-esr /usr/bin/WebKitWebDriver; do
  test -x "$browser" || { echo "prepare: $browser is missing" >&2; exit 1; }
done
