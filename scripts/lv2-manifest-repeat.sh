#!/usr/bin/env bash
# The build writes the LV2 manifest by loading the plug-in into JUCE's helper, which creates the
# editor and then shuts everything down: the same load, open and unload a host does. A crash there
# is timing-dependent (it struck about one run in four), so the helper runs many times on a copy.
#   lv2-manifest-repeat.sh <Tessaline.lv2 bundle> <juce_lv2_helper> [runs]
set -uo pipefail

bundle="${1:?the LV2 bundle}"
helper="${2:?the juce_lv2_helper program}"
runs="${3:-40}"
[ -f "$bundle/libTessaline.so" ] || { echo "manifest-repeat: no plug-in in $bundle" >&2; exit 1; }
[ -x "$helper" ] || { echo "manifest-repeat: no helper at $helper" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$bundle/libTessaline.so" "$work/"

failed=0
for ((i = 1; i <= runs; ++i)); do
  "$helper" "$work/libTessaline.so" >"$work/log" 2>&1
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "manifest-repeat: run $i of $runs ended with status $status" >&2
    failed=$((failed + 1))
  fi
done
for ttl in manifest dsp ui; do
  [ -s "$work/$ttl.ttl" ] || { echo "manifest-repeat: $ttl.ttl was not written" >&2; failed=$((failed + 1)); }
done
echo "manifest-repeat: $((runs - failed)) of $runs runs clean"
[ "$failed" -eq 0 ]
