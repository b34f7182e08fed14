#!/usr/bin/env bash
# Builds the browser edition into build-web/site/: the page, its script, the game compiled to
# WebAssembly, and the sound bank: the desktop's own MP3s where the desktop decodes them with
# libmpg123 (the page does the same with libmpg123 compiled to WebAssembly, pinned in
# src/web/page/package-lock.json), the rest as the desktop decodes them (lossless FLAC). Installs
# what is missing first, as the other scripts do. The site is static: any web server can serve it.
# BUILD_WEB_DIR: where to build (default build-web/); the site goes to its site/ folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${BUILD_WEB_DIR:-$root/build-web}"
bash "$root/scripts/install-deps.sh" play web
# Debian's emscripten finds its JavaScript modules there when Node.js is not Debian's own.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
jobs="${BUILD_JOBS:-$(nproc)}"  # BUILD_JOBS: at most this many compilers at once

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
  if [[ -f "$out/bank/$name.mp3" ]]; then
    cp "$out/bank/$name.mp3" "$out/site.new/sounds/"
  else
    sox "$wav" -C 8 "$out/site.new/sounds/$name.flac"
  fi
done
cp "$out/bank/manifest.json" "$out/site.new/sounds/"

# The page's MP3 decoder, as pinned. npm comes with some builds of Node.js; Debian's own Node.js
# has it as a package of its own.
if ! command -v npm >/dev/null; then
  sudo=(); [[ "$(id -u)" -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends --no-remove npm
fi
mkdir -p "$out/page"
cp "$root/src/web/page/package.json" "$root/src/web/page/package-lock.json" "$out/page/"
if ! cmp -s "$out/page/package-lock.json" "$out/page/installed-lock.json" 2>/dev/null; then
  (cd "$out/page" && npm ci --no-audit --no-fund >/dev/null && cp package-lock.json installed-lock.json)
fi
cp "$out/page/node_modules/mpg123-decoder/dist/mpg123-decoder.min.js" "$out/site.new/"

# 2. The game: the same rules and play flow, with the browser's ports.
mkdir -p "$out/include"
ln -sfn /usr/include/nlohmann "$out/include/nlohmann"
emcmake cmake -S "$root/src/web" -B "$out/wasm" -DCMAKE_BUILD_TYPE=MinSizeRel -DBRIVELO_WERROR="$werror" \
  -DBRIVELO_JSON_INCLUDE="$out/include" >/dev/null
cmake --build "$out/wasm" -j "$jobs" >/dev/null
cp "$out/wasm/brivelo.js" "$out/wasm/brivelo.wasm" "$out/site.new/"
cp "$root/src/web/page/"{index.html,loading.js,game.js,touch.js} "$out/site.new/"

rm -rf "$out/site"
mv "$out/site.new" "$out/site"
echo "build-web: the site is in $out/site"
