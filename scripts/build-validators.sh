#!/usr/bin/env bash
# Builds the two plug-in validators (pluginval and Steinberg's VST3 validator) once per machine,
# from the source archives kept beside the repository, into the cache folder next to JUCE.
# Safe to run again and again: when both programs are there for the same archives it does nothing.
# Neither program ships with or links into the instrument; they only check it.
set -euo pipefail

repo_root="$(cd "$(dirname "$0")/.." && pwd)"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/tessaline"
JUCE_DIR="$CACHE_ROOT/juce-8.0.6"
VALIDATORS_DIR="$CACHE_ROOT/validators"
SOURCES_DIR="${TESSALINE_VALIDATOR_SOURCES:-${TESSALINE_SHARED_DIR:-$repo_root/../shared}/validators}"
JOBS="${JOBS:-2}"

PLUGINVAL_ARCHIVE="pluginval-1.0.3.tar.xz"
VST3SDK_ARCHIVE="vst3sdk-3.7.14.tar.xz"

if [ ! -f "$SOURCES_DIR/$PLUGINVAL_ARCHIVE" ] || [ ! -f "$SOURCES_DIR/$VST3SDK_ARCHIVE" ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "validators: no validator sources in $SOURCES_DIR" >&2
    exit 1
  fi
  echo "validators: no validator sources in $SOURCES_DIR; the validator tests will be skipped"
  exit 0
fi

if [ ! -f "$JUCE_DIR/CMakeLists.txt" ]; then
  echo "validators: no JUCE tree at $JUCE_DIR; run scripts/setup.sh first" >&2
  exit 1
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# A program is current when it exists and was built from the archive whose checksum its stamp holds.
is_current() {
  local program="$1" stamp="$2" archive="$3"
  [ -x "$program" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(sha256sum "$archive" | cut -d' ' -f1)" ]
}

unpack() {
  local archive="$1" dest="$2"
  rm -rf "$dest" "$dest.partial"
  mkdir -p "$dest.partial"
  tar -xJf "$archive" -C "$dest.partial" --strip-components=1
  mv "$dest.partial" "$dest"
}

build_pluginval() {
  local root="$VALIDATORS_DIR/pluginval"
  local program="$root/bin/pluginval" stamp="$root/bin/.source-sha256"
  if is_current "$program" "$stamp" "$SOURCES_DIR/$PLUGINVAL_ARCHIVE"; then
    return 0
  fi
  echo "validators: building pluginval (once per machine, several minutes)"
  unpack "$SOURCES_DIR/$PLUGINVAL_ARCHIVE" "$root/src"
  mkdir -p "$root/wrapper"
  cp "$SOURCES_DIR/pluginval-wrapper.cmake" "$root/wrapper/CMakeLists.txt"
  cmake -S "$root/wrapper" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR="$JUCE_DIR" -DPLUGINVAL_SRC="$root/src" "${launcher[@]}" >"$root/configure.log" 2>&1 \
    || { tail -n 40 "$root/configure.log" >&2; exit 1; }
  nice -n 10 cmake --build "$root/build" --target pluginval --parallel "$JOBS"
  local built
  built="$(find "$root/build" -type f -name pluginval -perm -u+x | head -n 1)"
  [ -n "$built" ] || { echo "validators: pluginval was not produced" >&2; exit 1; }
  mkdir -p "$root/bin"
  cp "$built" "$program"
  sha256sum "$SOURCES_DIR/$PLUGINVAL_ARCHIVE" | cut -d' ' -f1 >"$stamp"
}

build_vst3_validator() {
  local root="$VALIDATORS_DIR/vst3sdk"
  local program="$root/bin/validator" stamp="$root/bin/.source-sha256"
  if is_current "$program" "$stamp" "$SOURCES_DIR/$VST3SDK_ARCHIVE"; then
    return 0
  fi
  echo "validators: building the VST3 validator (once per machine)"
  unpack "$SOURCES_DIR/$VST3SDK_ARCHIVE" "$root/src"
  cmake -S "$root/src" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=ON "${launcher[@]}" >"$root/configure.log" 2>&1 \
    || { tail -n 40 "$root/configure.log" >&2; exit 1; }
  nice -n 10 cmake --build "$root/build" --target validator --parallel "$JOBS"
  local built
  built="$(find "$root/build" -type f -name validator -perm -u+x | head -n 1)"
  [ -n "$built" ] || { echo "validators: the VST3 validator was not produced" >&2; exit 1; }
  mkdir -p "$root/bin"
  cp "$built" "$program"
  sha256sum "$SOURCES_DIR/$VST3SDK_ARCHIVE" | cut -d' ' -f1 >"$stamp"
}

mkdir -p "$VALIDATORS_DIR"
# One build at a time per machine, even when several clones run their tests together.
exec 9>"$VALIDATORS_DIR/.lock"
flock 9
build_vst3_validator
build_pluginval
