#!/usr/bin/env bash
# Regenerates the game's sounds from code: builds brivelo_soundgen, renders the fourteen
# WAVs into a temporary folder, encodes each to sounds/<name>.mp3 with lame (keeping the
# LAME/Xing tag, so decoders trim the encoder's padding), copies the manifest of frame
# counts, and writes what the new files measure, decoded as the game decodes them, into
# docs/sounds.md (between its "soundstats" markers) with a spectrogram of each sound in
# docs/sounds/ (made by sox).
#
# Loops are rendered with their own last LOOP_CONTEXT_FRAMES before them and first after
# them, so the encoder codes the wrap as continuous sound; the extra frames are then added
# to the delay and padding of the LAME tag, and the decoder drops them.
#
#   bash tools/soundgen/regenerate.sh            # build dir: build-soundgen (or $BRIVELO_SOUNDGEN_BUILD)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BRIVELO_SOUNDGEN_BUILD:-$root/build-soundgen}
command -v lame >/dev/null || { echo "lame is needed (Debian package lame)" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is needed (Debian package sox)" >&2; exit 1; }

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
while IFS=$'\t' read -r name frames channels context; do
  [[ $name == \#* ]] && continue
  # VBR quality 4 for the effects and the music; the long noise-like ambience loops hide
  # coding noise well and take quality 5 to keep the folder small. --resample 44.1 forbids
  # lame's silent resampling (which would change the length); never -t, which drops the tag.
  quality=4
  [[ $name == *_ambience ]] && quality=5
  lame --quiet --resample 44.1 -V "$quality" "$work/$name.wav" "$root/sounds/$name.mp3"
  if [[ ${context:-0} != 0 ]]; then
    "$build/tools/soundgen/brivelo_soundgen" --trim "$root/sounds/$name.mp3" "$context" "$context"
  fi
done < "$work/manifest.tsv"
cp "$work/manifest.tsv" "$root/sounds/manifest.tsv"

# Measure the new files as the game decodes them; keep the decoded WAVs for the pictures.
mkdir -p "$work/decoded" "$root/docs/sounds"
"$build/tools/soundgen/brivelo_soundstats" "$root/sounds" "$work/decoded" > "$work/stats.md"
cat "$work/stats.md"
# In table order, so the pictures follow the sound table.
printf '\n### Spectrograms\n\nFrom the decoded files, both sides mixed, up to 11 kHz, 80 dB of range.\n' >> "$work/stats.md"
for name in $(grep -v '^#' "$root/sounds/manifest.tsv" | cut -f1); do
  wav=$work/decoded/$name.wav
  printf '\n`%s`\n\n![%s](sounds/%s.png)\n' "$name" "$name" "$name" >> "$work/stats.md"
  # Mixed to one channel; 600 x 200 pixels, up to 11 kHz, 80 dB of range in eight grey
  # levels, which keeps each picture near 30 kB.
  sox "$wav" -n remix - rate 22050 spectrogram -m -x 600 -y 200 -z 80 -q 8 -t "$name" -c "brivelo_soundgen" \
    -o "$root/docs/sounds/$name.png"
done

# The measured tables go between the markers of docs/sounds.md.
doc=$root/docs/sounds.md
awk -v stats="$work/stats.md" '
  /<!-- soundstats:begin -->/ { print; while ((getline line < stats) > 0) print line; skip = 1; next }
  /<!-- soundstats:end -->/ { skip = 0 }
  !skip { print }
' "$doc" > "$work/sounds.md"
cp "$work/sounds.md" "$doc"
du -sh "$root/sounds"
