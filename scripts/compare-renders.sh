#!/usr/bin/env bash
# Renders every factory preset and one MIDI phrase with two builds of tessaline-render and says
# whether each pair of files is the same to the bit: for changes that must not change the sound.
#
#   scripts/compare-renders.sh OLD_RENDER NEW_RENDER [MIDI_FILE]
#
# The phrase (scripts/demo.mid by default) is rendered at 44.1 and 96 kHz in blocks of 64 and 512
# with 32-bit float samples and one --seed, so the chords' random parts are drawn alike. Exits
# non-zero when any pair differs.
set -euo pipefail

cd "$(dirname "$0")/.."
OLD=$(realpath "$1")
NEW=$(realpath "$2")
MIDI=$(realpath "${3:-scripts/demo.mid}")
WORK=$(mktemp -d)
mkdir "$WORK/none"
trap 'rm -rf "$WORK"' EXIT

# The factory presets by name, as their table lists them.
mapfile -t PRESETS < <(grep -oE '^        \{ "[^"]+", "[^"]+",' presets/FactoryPresets.cpp | sed -E 's/^ +\{ "([^"]+)".*/\1/')
[ ${#PRESETS[@]} -gt 0 ] || { echo "compare-renders: no factory presets found" >&2; exit 2; }

same=0
differ=0
for preset in "${PRESETS[@]}"; do
  for setting in "44100 64" "96000 512"; do
    read -r rate block <<<"$setting"
    args=(--preset "$preset" --sample-rate "$rate" --block-size "$block" --bits 32f --presets-dir "$WORK/none" --seed 20261213)
    HOME="$WORK" "$OLD" "$MIDI" "$WORK/old.wav" "${args[@]}" >/dev/null
    HOME="$WORK" "$NEW" "$MIDI" "$WORK/new.wav" "${args[@]}" >/dev/null
    if cmp -s "$WORK/old.wav" "$WORK/new.wav"; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "differs: \"$preset\" at $rate Hz in blocks of $block"
    fi
  done
done
echo "compare-renders: $same of $((same + differ)) renders identical to the bit ($(basename "$MIDI"), ${#PRESETS[@]} factory presets)"
[ "$differ" -eq 0 ]
