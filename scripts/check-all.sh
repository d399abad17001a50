#!/usr/bin/env bash
# Every check in one go: the suite in Release, under AddressSanitizer and
# UndefinedBehaviorSanitizer, under ThreadSanitizer (the tests that run threads against each other),
# in Debug with JUCE's assertions fatal, then a short fuzz pass from the seed corpora. Each build
# has its own folder; ccache shares the framework's objects between them. Prints the time of each step.
#
#   scripts/check-all.sh [STEP...]   steps: test asan tsan debug fuzz (default: all, in that order)
#   CI_FUZZ_SECONDS=20   time per fuzz target
#   JOBS=2               parallel compile and test jobs
#   CI_BUDGET_MINUTES=0  when set, a step that would start after this many minutes is skipped, loudly:
#                        CI stops a run at 90 minutes and then keeps nothing, and a machine whose
#                        compiler cache is cold needs about an hour for all the builds
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-2}
FUZZ=${CI_FUZZ_SECONDS:-20}
# CI_STARTED_AT: when the run began (seconds since 1970), if it did before this script.
start=${CI_STARTED_AT:-$(date +%s)}
times=()

step() {
  local name=$1
  shift
  local t0
  t0=$(date +%s)
  echo "== ci: $name"
  "$@"
  times+=("$name: $(($(date +%s) - t0)) s")
}

STEPS=("$@")
[ ${#STEPS[@]} -gt 0 ] || STEPS=(test asan tsan debug fuzz)
BUDGET=${CI_BUDGET_MINUTES:-0}
skipped=()
ran=()
for s in "${STEPS[@]}"; do
  elapsed=$((($(date +%s) - start) / 60))
  if [ "$BUDGET" -gt 0 ] && [ "$elapsed" -ge "$BUDGET" ]; then
    echo "== ci: SKIPPED $s: $elapsed minutes have passed, the budget is $BUDGET"
    skipped+=("$s")
    continue
  fi
  ran+=("$s")
  case $s in
    test)  step "test (Release)" make test JOBS="$JOBS" ;;
    asan)  step "check-asan (ASan + UBSan)" make check-asan JOBS="$JOBS" ;;
    tsan)  step "check-tsan (TSan)" make check-tsan JOBS="$JOBS" ;;
    debug) step "check-debug (Debug, assertions fatal)" make check-debug JOBS="$JOBS" ;;
    fuzz)  step "fuzz (${FUZZ} s per target)" make fuzz FUZZ_SECONDS="$FUZZ" JOBS="$JOBS" ;;
    *) echo "check-all: unknown step '$s' (test asan tsan debug fuzz)" >&2; exit 2 ;;
  esac
done

printf '== ci: %s\n' "${times[@]}"
echo "== ci: total $(($(date +%s) - start)) s"
# The very last line says whether every step ran, so a skipped sanitizer run never reads as a full one.
if [ ${#skipped[@]} -eq 0 ]; then
  echo "== ci: every step ran: ${STEPS[*]}"
else
  echo "== ci: NOT A FULL RUN: skipped for time: ${skipped[*]} (ran: ${ran[*]:-none})"
fi
