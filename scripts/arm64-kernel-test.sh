#!/usr/bin/env bash
# Runs the oscillator kernel's tests built for arm64 (cmake/arm64) under user-mode emulation,
# then checks in the disassembly that the NEON loop's pass is vector code: four-lane fused
# multiply-adds, floors and conversions, and the de-interleaving of the sample pairs.
# Without the cross tools it skips (exit 77), except under CI=true, where it fails.
# Usage: arm64-kernel-test.sh ARM64_BUILD_DIR
set -euo pipefail
dir="${1:?usage: arm64-kernel-test.sh ARM64_BUILD_DIR}"
tests="$dir/oscillator-kernel-tests"

missing=()
for tool in aarch64-linux-gnu-g++ aarch64-linux-gnu-objdump qemu-aarch64-static; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
problem=""
if [ ${#missing[@]} -gt 0 ]; then
  problem="missing ${missing[*]} (scripts/setup.sh installs them)"
elif [ ! -x "$tests" ]; then
  problem="$tests was not built (it needs the cross compiler and /usr/src/googletest when the build folder is configured: run cmake again on it once they are installed)"
fi
if [ -n "$problem" ]; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: arm64 kernel tests cannot run: $problem" >&2
    exit 1
  fi
  echo "SKIP: arm64 kernel tests: $problem"
  exit 77
fi

qemu-aarch64-static -L /usr/aarch64-linux-gnu "$tests"

# The steady pass, where voices spend their time. Its loop must be NEON code throughout.
listing=$(aarch64-linux-gnu-objdump -d -C --no-show-raw-insn "$tests" \
  | awk '/^[0-9a-f]+ <.*passNeon<false>.*>:$/ { on = 1; next } on && /^$/ { on = 0 } on')
if [ -z "$listing" ]; then
  echo "FAIL: no NEON pass in the disassembly of $tests" >&2
  exit 1
fi
failed=0
while IFS='|' read -r what pattern; do
  n=$(grep -cE "$pattern" <<<"$listing" || true)
  printf '%-44s %3d\n' "$what" "$n"
  [ "$n" -gt 0 ] || failed=1
done <<'PATTERNS'
four-lane fused multiply-adds (fmla .4s)|fmla[[:space:]]+v[0-9]+\.4s
four-lane floors (frintm .4s)|frintm[[:space:]]+v[0-9]+\.4s
four-lane conversions to index (fcvtzs .4s)|fcvtzs[[:space:]]+v[0-9]+\.4s
pair de-interleaving (uzp1/uzp2 .4s)|uzp[12][[:space:]]+v[0-9]+\.4s
PATTERNS
if [ "$failed" != 0 ]; then
  echo "FAIL: the NEON pass lacks vector instructions" >&2
  exit 1
fi
echo "NEON pass disassembly: vector instructions present"
