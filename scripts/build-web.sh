#!/usr/bin/env bash
# Builds the browser edition into build-web/site/: the page, its script, the game compiled to
# WebAssembly, and the sound bank as the desktop decodes it (lossless FLAC). Installs what is
# missing first, as the other scripts do. The site is static: any web server can serve it.
# BUILD_WEB_DIR: where to build (default build-web/); the site goes to its site/ folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${BUILD_WEB_DIR:-$root/build-web}"
bash "$root/scripts/install-deps.sh" play web
# Debian's emscripten finds its JavaScript modules there when Node.js is not Debian's own.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
jobs="$(nproc)"

# 1. The sound bank, decoded by the desktop game's own decoder (WEB_BANK: an already built one).
web_bank="${WEB_BANK:-}"
if [[ -z "$web_bank" ]]; then
  cmake -S "$root" -B "$out/host" -DBRIVELO_GUI=OFF -DBRIVELO_BENCH=OFF -DBRIVELO_TESTS=OFF -DBRIVELO_WERROR="$werror" >/dev/null
  cmake --build "$out/host" --target web_bank -j "$jobs" >/dev/null
  web_bank="$out/host/tools/web_bank/web_bank"
fi
rm -rf "$out/bank" "$out/site.new"
"$web_bank" "$root/sounds" "$out/bank"
mkdir -p "$out/site.new/sounds"
for wav in "$out/bank"/*.wav; do
  name="$(basename "$wav" .wav)"
  sox "$wav" -C 8 "$out/site.new/sounds/$name.flac"
done
cp "$out/bank/manifest.json" "$out/site.new/sounds/"

# 2. The game: the same rules and play flow, with the browser's ports.
mkdir -p "$out/include"
ln -sfn /usr/include/nlohmann "$out/include/nlohmann"
emcmake cmake -S "$root/src/web" -B "$out/wasm" -DBRIVELO_WERROR="$werror" \
  -DBRIVELO_JSON_INCLUDE="$out/include" >/dev/null
cmake --build "$out/wasm" -j "$jobs" >/dev/null
cp "$out/wasm/brivelo.js" "$out/wasm/brivelo.wasm" "$out/site.new/"
cp "$root/src/web/page/index.html" "$root/src/web/page/game.js" "$root/src/web/page/touch.js" "$out/site.new/"

rm -rf "$out/site"
mv "$out/site.new" "$out/site"
echo "build-web: the site is in $out/site"
