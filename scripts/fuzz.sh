#!/usr/bin/env bash
# Runs each fuzz target of a sanitizer build for a bounded time from its seeds (`make fuzz`).
#
#   scripts/fuzz.sh [BUILD_DIR] [TARGET...]     targets: state preset scl kbm native midi events (default: all)
#   FUZZ_SECONDS=60    time per target
#   FUZZ_MAX_LEN=N     input size cap for every target (default: one per target, below)
#
# Everything it writes stays under BUILD_DIR/fuzz: seeds (rewritten every run), the growing working
# corpus, logs, and findings/<target>/ with one file per crash, hang (timeout-*) or memory blow-up
# (kept across runs; each run reports those it wrote).
# Exits non-zero when any target found something.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=$(realpath -m "${1:-build-asan}")
[ $# -gt 0 ] && shift
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(state preset scl kbm native midi events)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
SHARED=$(realpath -m "${TESSALINE_SHARED_DIR:-$ROOT/../shared}")
KNOWN="$SHARED/fuzz-findings"
WORK="$BUILD_DIR/fuzz"

# A state or preset file of the instrument is a few kilobytes, a tuning file less; the cap leaves room
# above every seed (the largest, a 4000-degree scale, is 16 KB) without slowing the search down. A
# session of page calls holds a few dozen calls and the file its dialogs offer. A MIDI file of a few
# hundred tracks fits; longer seeds (the 32,767-track one) are fuzzed from their beginnings. A script
# of host events renders audio for every block it asks for, so a few kilobytes of it is plenty.
declare -A MAX_LEN=([state]=16384 [preset]=16384 [scl]=20000 [kbm]=4096 [native]=4096 [midi]=65536 [events]=8192)

# The targets create scratch folders (left behind only by a crash) and the processor creates its
# preset folder under $HOME: both stay inside the build folder, away from the user's own presets.
export TMPDIR="$WORK/tmp" HOME="$WORK/home"
# The targets write and read files for every input: in memory when the system has a place for it
# (on a disk that took three quarters of the time), removed with whatever a crash left there.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TESSALINE_FUZZ_SCRATCH="/dev/shm/tessaline-fuzz-$$"
  trap 'rm -rf "$TESSALINE_FUZZ_SCRATCH"' EXIT
else
  export TESSALINE_FUZZ_SCRATCH="$TMPDIR"
fi
# Symbolised reports need llvm-symbolizer, which Debian installs beside clang rather than on PATH.
symbolizer="$(dirname "$(realpath "$(command -v clang)")")/llvm-symbolizer"
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_stack_use_after_return=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Copies the files that exist, flat, under names that cannot collide.
add_seeds() {
  local dest=$1; shift
  local f n=0
  for f in "$@"; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    cp "$f" "$dest/ext-$n-$(basename "$f")"
  done
}

# The files among those given that are MIDI files by their first bytes, whatever their names.
midi_files() {
  local f
  for f in "$@"; do
    [ -f "$f" ] || continue
    case $(head -c 12 "$f" | tr -d '\0') in
      MThd*|RIFF*RMID) printf '%s\n' "$f" ;;
    esac
  done
}

seed() {
  local target=$1 dir=$2
  rm -rf "$dir" && mkdir -p "$dir"
  # The instrument's own writers make the first seeds, so they follow the formats as they change.
  TESSALINE_FUZZ_SEEDS="$dir" "$BUILD_DIR/bin/fuzz-$target" >/dev/null 2>&1 \
    || echo "fuzz: fuzz-$target could not write its seeds" >&2
  shopt -s nullglob globstar
  case $target in
    state)  add_seeds "$dir" "$KNOWN"/*.bin ;;
    preset) add_seeds "$dir" "$KNOWN"/presets-*/*.xml ;;
    scl)    add_seeds "$dir" "$SHARED"/scales/**/*.scl "$KNOWN"/*.scl "$ROOT"/tests/**/*.scl ;;
    kbm)    add_seeds "$dir" "$SHARED"/scales/**/*.kbm "$KNOWN"/*.kbm "$ROOT"/tests/**/*.kbm ;;
    midi)   mapfile -t known_midi < <(midi_files "$KNOWN"/**/*)
            add_seeds "$dir" "$ROOT"/scripts/*.mid "$ROOT"/tests/**/*.mid "$SHARED"/host-findings/*/*.mid "${known_midi[@]}" ;;
  esac
  shopt -u nullglob globstar
}

# The first line that names what went wrong, from a replay of one finding.
describe() {
  local target=$1 file=$2
  case $(basename "$file") in
    timeout-*) echo "hang: no answer within 10 s"; return ;;
  esac
  local output
  output=$("$BUILD_DIR/bin/fuzz-$target" -runs=1 -timeout=10 -rss_limit_mb=4096 "$file" 2>&1 || true)
  grep -m1 -E '^SUMMARY: |==FINDING==|ERROR: libFuzzer|runtime error' <<<"$output" || echo "(no report on replay)"
}

mkdir -p "$TMPDIR" "$HOME"
status=0
summary=()
for target in "${TARGETS[@]}"; do
  bin="$BUILD_DIR/bin/fuzz-$target"
  if [ ! -x "$bin" ]; then
    echo "fuzz: $bin is missing: build with 'make build-asan' first" >&2
    exit 2
  fi
  seeds="$WORK/seeds/$target" corpus="$WORK/corpus/$target" findings="$WORK/findings/$target"
  log="$WORK/logs/$target.log"
  seed "$target" "$seeds"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  # Findings of earlier runs stay; this run reports what it wrote itself.
  marker="$WORK/logs/$target.started"
  touch "$marker"
  echo "fuzz: fuzz-$target for ${FUZZ_SECONDS} s ($(ls "$seeds" | wc -l) seeds, log in $log)"

  # One fuzzing process that the parent restarts after each crash (-fork=1 -ignore_crashes=1), so
  # a fault that is still open, seeded from the known findings, cannot hide the ones behind it.
  # In fork mode libFuzzer also keeps going after hangs and memory blow-ups, recording each.
  "$bin" -fork=1 -ignore_crashes=1 -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=4096 \
    -max_len="${FUZZ_MAX_LEN:-${MAX_LEN[$target]}}" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "$seeds" >"$log" 2>&1 || true

  stats=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n 1 || true)
  execs=$(sed -nE 's/^#([0-9]+): .*/\1/p' <<<"$stats")
  rate=$(sed -nE 's/.* exec\/s ([0-9]+) .*/\1/p' <<<"$stats")
  mapfile -t found < <(find "$findings" -maxdepth 1 -type f -newer "$marker" \( -name 'crash-*' \
    -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | sort)
  line="fuzz-$target: ${execs:-0} executions, ${rate:-?} exec/s, "
  if [ ${#found[@]} -eq 0 ]; then
    summary+=("${line}nothing found")
    continue
  fi
  status=1
  summary+=("${line}${#found[@]} finding(s) in $findings")
  # Replays name each finding; the same fault is often found many times, so each report once.
  declare -A seen=()
  replays=0
  for f in "${found[@]}"; do
    replays=$((replays + 1))
    [ $replays -le 20 ] || { summary+=("    (not all replayed)"); break; }
    what=$(describe "$target" "$f")
    key=$(sed -E 's/ in .*//; s/0x[0-9a-f]+//g' <<<"$what")
    if [ -z "${seen[$key]:-}" ]; then
      seen[$key]=1
      summary+=("    $(basename "$f"): $what")
    fi
  done
  unset seen
done

echo
printf '%s\n' "${summary[@]}"
exit $status
