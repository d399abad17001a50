#!/usr/bin/env bash
# Fails when a layer's library needs a symbol that only a layer above it defines: the link-time side
# of the layering the include test checks.
#   check-layer-symbols.sh <lowest layer's .a> ... <highest layer's .a>
set -euo pipefail
[ $# -ge 2 ] || { echo "layer-symbols: give the layers' libraries, lowest first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

libs=("$@")
i=0
for lib in "${libs[@]}"; do
  [ -f "$lib" ] || { echo "layer-symbols: no library at $lib" >&2; exit 2; }
  nm --defined-only --extern-only "$lib" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u >"$work/defined-$i"
  nm --undefined-only "$lib" 2>/dev/null | awk '$1 == "U" { print $2 }' | sort -u >"$work/undefined-$i"
  i=$((i + 1))
done
count=$i

failed=0
: >"$work/below"
for ((i = 0; i < count; ++i)); do
  sort -u "$work/below" "$work/defined-$i" -o "$work/below"
  : >"$work/above"
  for ((j = i + 1; j < count; ++j)); do cat "$work/defined-$j" >>"$work/above"; done
  sort -u "$work/above" -o "$work/above"
  comm -23 "$work/undefined-$i" "$work/below" | comm -12 - "$work/above" >"$work/up"
  if [ -s "$work/up" ]; then
    failed=1
    echo "layer-symbols: $(basename "${libs[$i]}") needs $(wc -l <"$work/up") symbol(s) from a layer above it:" >&2
    head -n 10 "$work/up" | c++filt | sed 's/^/  /' >&2
  fi
done
[ "$failed" -eq 0 ] && echo "layer-symbols: no layer of $count needs a symbol from above it"
exit "$failed"
