#!/usr/bin/env bash
# Runs a plug-in validator on a built plug-in bundle, for the test suite.
#   validate-plugin.sh pluginval <bundle> [more pluginval options]   strictness 10
#   validate-plugin.sh vst3 <bundle>                                 Steinberg's validator, extensive
# The validators come from scripts/build-validators.sh. When they could not be built here (a clone
# without the sources beside it) the run is skipped with exit code 77, except under CI, where
# that is a failure.
set -uo pipefail

kind="${1:-}"
bundle="${2:-}"
shift 2 || true

CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/tessaline"
VALIDATORS_DIR="$CACHE_ROOT/validators"
# Fixed, so a failure seen once can be run again as it was; PLUGINVAL_SEED tries another.
SEED="${PLUGINVAL_SEED:-0x7e55a1}"

missing() {
  if [ "${CI:-}" = "true" ]; then
    echo "validate: $1" >&2
    exit 1
  fi
  echo "validate: $1; skipped (run 'make test' to build the validators)"
  exit 77
}

if [ ! -e "$bundle" ]; then
  echo "validate: no plug-in at $bundle" >&2
  exit 1
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# The framework's LV2 host finds plug-ins by URI in ~/.lv2 too, whatever LV2_PATH says, so a copy
# installed by `make install` would be validated instead of the one just built: the run gets a
# home of its own.
case "$bundle" in
  *.lv2)
    run_home="$(mktemp -d)"
    trap 'rm -f "$log"; rm -rf "$run_home"' EXIT
    export HOME="$run_home" LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
    ;;
esac
start=$(date +%s)

case "$kind" in
  pluginval)
    program="$VALIDATORS_DIR/pluginval/bin/pluginval"
    [ -x "$program" ] || missing "pluginval is not built at $program"
    # Shuffled test order (fixed by the seed): what one test leaves behind meets every later one.
    run=("$program" --strictness-level 10 --random-seed "$SEED" --randomise --timeout-ms 300000 "$@" --validate "$bundle")
    # The editor tests open real windows.
    if [ -z "${DISPLAY:-}" ]; then
      run=(xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}")
    fi
    "${run[@]}" >"$log" 2>&1
    status=$?
    cat "$log"
    # Each test announces itself once; the last line says SUCCESS or FAILURE.
    started=$(grep -c '^Starting tests\? in:\|^Starting test: ' "$log" || true)
    failed=$(grep -c '^!!! Test [0-9]* failed' "$log" || true)
    ;;
  vst3)
    program="$VALIDATORS_DIR/vst3sdk/bin/validator"
    [ -x "$program" ] || missing "the VST3 validator is not built at $program"
    "$program" -e "$bundle" >"$log" 2>&1
    status=$?
    cat "$log"
    summary=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$log" | tail -n 1)
    [ -n "$summary" ] || status=1
    started=$(echo "$summary" | awk '{ print $2 + $5 }')
    failed=$(echo "$summary" | awk '{ print $5 }')
    [ "${failed:-1}" = "0" ] || status=1
    ;;
  *)
    echo "usage: validate-plugin.sh pluginval|vst3 <bundle> [options]" >&2
    exit 2
    ;;
esac

echo "validate: $kind on $(basename "$bundle"): $started tests, $failed failed, exit $status, $(( $(date +%s) - start )) s"
exit "$status"
