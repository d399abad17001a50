#!/usr/bin/env bash
# Instructions per oscillator-sample of the oscillator loop in the arm64 build, baseline against
# NEON. Time under emulation says nothing about an arm64 processor, but the instruction count
# does: the emulator disassembles every stretch of the kernel's code it runs and logs each run,
# so the count is exact, taken from the build's own machine code.
#
# Runs build/arm64/bench-kernel (made by `make build` where the cross compiler is installed)
# under qemu-aarch64-static, logging only the kernel's code, and prints per oscillator-sample:
#   hot loop     the stretches that run on every pass of the per-sample loop
#   whole call   everything render() runs: grouping, the passes, folding, the rare reads
#                across the frame's end, the phase write-back
# Usage: bench/arm64-loop-instructions.sh [BUILD_DIR] [-v]   (-v lists the hot loop's instructions)
set -euo pipefail
build_dir="${1:-build}"
verbose="${2:-}"
bin="$build_dir/arm64/bench-kernel"

for tool in qemu-aarch64-static aarch64-linux-gnu-nm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "arm64 loop instructions: $tool missing (scripts/setup.sh installs it)"; exit 0; }
done
[ -x "$bin" ] || { echo "arm64 loop instructions: $bin not built"; exit 0; }

# The kernel's functions, as address ranges for the emulator's log filter.
ranges=$(aarch64-linux-gnu-nm -S --defined-only "$bin" \
  | awk '$4 ~ /^_ZN16OscillatorKernel/ { printf "%s0x%s+0x%s", sep, $1, $2; sep = "," }')
[ -n "$ranges" ] || { echo "arm64 loop instructions: no kernel symbols in $bin" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT

count() {
  local variant="$1" samples
  samples=$(qemu-aarch64-static -L /usr/aarch64-linux-gnu -d in_asm,exec,nochain -dfilter "$ranges" -D "$log" \
    "$bin" "$variant" | awk '/^oscillator-samples/ { print $2 }')
  # in_asm: "IN: symbol", then one line per instruction ("0x...:  word  mnemonic ..."), then a
  # blank line. exec: "Trace N: host [flags/pc/...] symbol" for every run of a stretch.
  awk -v samples="$samples" -v name="$variant" -v verbose="$verbose" '
    function key(a) { sub(/^0x/, "", a); sub(/^0+/, "", a); return a }
    /^IN:/ { block = ""; next }
    /^0x[0-9a-f]+:/ {
      a = $1; sub(/:$/, "", a)
      if (block == "") { block = key(a); size[block] = 0; text[block] = "" }
      size[block]++
      text[block] = text[block] "    " $0 "\n"
      next
    }
    /^$/ { block = ""; next }
    /^Trace/ {
      split($0, f, "[][/]")
      runs[key(f[3])]++
    }
    END {
      top = 0
      for (b in runs) if (runs[b] > top) top = runs[b]
      hot = 0; all = 0
      for (b in runs) {
        all += runs[b] * size[b]
        # The per-sample loop runs its stretches hundreds of times per block; setting up a
        # block, a job or a group runs a handful of times, and a read across the end rarely.
        if (runs[b] * 4 >= top) {
          hot += runs[b] * size[b]
          if (verbose == "-v") listing = listing sprintf("  stretch at 0x%s, run %d times:\n%s", b, runs[b], text[b])
        }
      }
      printf "%-10s %12.2f %12.2f %14d\n", name, hot / samples, all / samples, samples
      if (listing != "") printf "%s", listing
    }' "$log"
}

echo "Oscillator loop, arm64 build, instructions per oscillator-sample (48 oscillators, blocks of 256):"
printf '%-10s %12s %12s %14s\n' "loop" "hot loop" "whole call" "osc-samples"
count baseline
count neon
