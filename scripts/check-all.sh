#!/usr/bin/env bash
# Every check in one go: the suite in Release, under AddressSanitizer and
# UndefinedBehaviorSanitizer, under ThreadSanitizer (the tests that run threads against each other),
# in Debug with JUCE's assertions fatal, then a short fuzz pass from the seed corpora. Each build
# has its own folder; ccache shares the framework's objects between them. Prints the time of each step.
#
#   CI_FUZZ_SECONDS=20   time per fuzz target
#   JOBS=2               parallel compile and test jobs
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-2}
FUZZ=${CI_FUZZ_SECONDS:-20}
start=$(date +%s)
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

step "test (Release)" make test JOBS="$JOBS"
step "check-asan (ASan + UBSan)" make check-asan JOBS="$JOBS"
step "check-tsan (TSan)" make check-tsan JOBS="$JOBS"
step "check-debug (Debug, assertions fatal)" make check-debug JOBS="$JOBS"
step "fuzz (${FUZZ} s per target)" make fuzz FUZZ_SECONDS="$FUZZ" JOBS="$JOBS"

printf '== ci: %s\n' "${times[@]}"
echo "== ci: total $(($(date +%s) - start)) s"
