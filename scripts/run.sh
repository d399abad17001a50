#!/usr/bin/env bash
# Starts the stand-alone instrument, or explains what to do without a display.
set -euo pipefail
build_dir="${1:-build}"
app="$build_dir/bin/Tessaline"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app"
fi

echo "No display found (DISPLAY is not set), so the stand-alone window cannot open."
echo "The plug-ins are installed in ~/.vst3 and ~/.lv2 for your host."
render="$build_dir/bin/tessaline-render"
if [ -x "$render" ]; then
  mkdir -p out
  "$render" "$(dirname "$0")/demo.mid" out/demo.wav
  echo "Rendered a short demo phrase to out/demo.wav"
fi
