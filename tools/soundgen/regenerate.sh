#!/usr/bin/env bash
# Regenerates the game's sounds from code: builds brivelo_soundgen, renders the fourteen
# WAVs into a temporary folder, encodes each to sounds/<name>.mp3 with lame (keeping the
# LAME/Xing tag, so decoders trim the encoder's padding and loops stay seamless), copies
# the manifest of frame counts, and prints the measured levels of the new files.
#
#   bash tools/soundgen/regenerate.sh            # build dir: build-soundgen (or $BRIVELO_SOUNDGEN_BUILD)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BRIVELO_SOUNDGEN_BUILD:-$root/build-soundgen}
command -v lame >/dev/null || { echo "lame is needed (Debian package lame)" >&2; exit 1; }

# A fresh build dir needs neither the window nor the benchmarks; an existing one keeps its
# own options.
if [[ -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  cmake -S "$root" -B "$build" -DBRIVELO_GUI=OFF -DBRIVELO_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target brivelo_soundgen brivelo_soundstats -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/soundgen/brivelo_soundgen" "$work"

mkdir -p "$root/sounds"
while IFS=$'\t' read -r name frames channels; do
  [[ $name == \#* ]] && continue
  # VBR quality 4 for the effects and the music; the long noise-like ambience loops hide
  # coding noise well and take quality 5 to keep the folder small. --resample 44.1 forbids
  # lame's silent resampling (which would change the length); never -t, which drops the tag.
  quality=4
  [[ $name == *_ambience ]] && quality=5
  lame --quiet --resample 44.1 -V "$quality" "$work/$name.wav" "$root/sounds/$name.mp3"
done < "$work/manifest.tsv"
cp "$work/manifest.tsv" "$root/sounds/manifest.tsv"

"$build/tools/soundgen/brivelo_soundstats" "$root/sounds"
du -sh "$root/sounds"
