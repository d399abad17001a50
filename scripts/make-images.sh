#!/usr/bin/env bash
# Draws the page's two pictures: the paper texture (ui/img/paper.jpg, 964x598) and the translucent
# botanical drawing (ui/img/shell.png, 586x733 with alpha). Both come from fixed seeds, so running it
# again gives the same pictures. Needs node, cjpeg (libjpeg-turbo-progs) and rsvg-convert (librsvg2-bin).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/ui/img"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

node "$root/scripts/images/paper.mjs" > "$work/paper.ppm"
cjpeg -quality 86 -optimize -progressive "$work/paper.ppm" > "$out/paper.jpg"

node "$root/scripts/images/botanical.mjs" > "$work/shell.svg"
rsvg-convert --width 586 --height 733 --format png "$work/shell.svg" > "$out/shell.png"

echo "make-images: wrote $out/paper.jpg and $out/shell.png"
