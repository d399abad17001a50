#!/usr/bin/env bash
# Runs every benchmark the build produced; each prints its own figures.
set -euo pipefail
build_dir="${1:-build}"
found=0
for bench in "$build_dir"/bin/bench-*; do
  [ -x "$bench" ] || continue
  found=1
  echo "== $(basename "$bench")"
  "$bench"
done
[ "$found" = 1 ] || echo "no benchmarks built"
if [ -d "$build_dir/arm64" ]; then
  echo "== arm64 loop instructions"
  bash "$(dirname "$0")/../bench/arm64-loop-instructions.sh" "$build_dir"
fi
