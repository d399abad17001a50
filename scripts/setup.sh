#!/usr/bin/env bash
# Installs everything Tessaline needs to build and test, and only what is missing.
# Safe to run again and again: a second run does no network work.
set -euo pipefail

JUCE_VERSION=8.0.6
JUCE_DEB_VERSION=8.0.6+ds-2
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/tessaline"
JUCE_DIR="$CACHE_ROOT/juce-$JUCE_VERSION"

PACKAGES=(
  cmake ninja-build ccache pkg-config g++ make
  libasound2-dev libfreetype-dev libfontconfig1-dev libwebkit2gtk-4.1-dev libgtk-3-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
  libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev xvfb xauth dpkg-dev debian-archive-keyring
  # What the editor's web view needs at run time (the plug-in loads WebKitGTK when the window opens),
  # also for the end-to-end run under Xvfb: the engine with its media pieces, software GL for Xvfb
  # (only recommended, so left out by --no-install-recommends) and a font to draw text with.
  libwebkit2gtk-4.1-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good libgl1-mesa-dri fonts-dejavu-core
  # `make check-asan` and `make fuzz`: clang, its sanitizer and libFuzzer runtimes (only recommended
  # by clang, so left out by --no-install-recommends), and llvm-symbolizer for readable reports.
  clang libclang-rt-14-dev llvm-14
  # The oscillator kernel's arm64 loop: cross-built, with GoogleTest built from its Debian sources,
  # and its tests run under user-mode emulation.
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static googletest
  # The page: Chromium for its browser tests, and the tools that draw its two pictures
  # (scripts/make-images.sh).
  chromium librsvg2-bin libjpeg-turbo-progs
  # The validators `make test` builds and runs (scripts/build-validators.sh): pluginval needs the
  # LADSPA header, the VST3 SDK configures its GTK host sample even when only its validator is built.
  ladspa-sdk libgtkmm-3.0-dev
  # A real LV2 host for the state round trip (scripts/lv2-roundtrip.sh): jalv on JACK's dummy
  # driver, sox to measure the takes, python3 to write the state and the notes; lv2_validate.
  jalv jackd2 sox python3 lv2-dev sordi
  # The reproducers of host findings in ../shared measure their renders with Debian's Python.
  python3-numpy python3-scipy
)
# The machine's own Node.js runs the page's tests; Debian's comes in only where there is none.
if ! command -v node >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

sudo_cmd() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd apt-get update -qq
  sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Debian mirror this machine already trusts, read from its own apt sources.
debian_mirror() {
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
      /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ]; then
    uri=$(grep -hE '^deb(-src)?[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | grep -v security | awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^(https?|ftp|file):/) { print $i; exit } }' | head -n 1)
  fi
  printf '%s' "$uri"
}

if [ ! -f "$JUCE_DIR/CMakeLists.txt" ]; then
  mirror=$(debian_mirror)
  if [ -z "$mirror" ]; then
    echo "setup: no Debian mirror found in the apt sources; cannot fetch JUCE" >&2
    exit 1
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/etc/sources.list.d" "$work/etc/preferences.d" "$work/src"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] $mirror trixie main" > "$work/etc/sources.list"
  apt_opts=(
    -o "Dir::Etc::SourceList=$work/etc/sources.list"
    -o "Dir::Etc::SourceParts=$work/etc/sources.list.d"
    -o "Dir::Etc::Preferences=$work/etc/preferences"
    -o "Dir::Etc::PreferencesParts=$work/etc/preferences.d"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache=$work/cache"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "APT::Sandbox::User=root"
  )
  echo "setup: fetching JUCE $JUCE_DEB_VERSION source from Debian"
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "juce=$JUCE_DEB_VERSION")
  mkdir -p "$CACHE_ROOT"
  rm -rf "$JUCE_DIR.partial"
  (cd "$work/src" && dpkg-source -x juce_*.dsc "$JUCE_DIR.partial" >/dev/null)
  mv "$JUCE_DIR.partial" "$JUCE_DIR"
  echo "setup: JUCE unpacked into $JUCE_DIR"
fi

# npm packages from their lock files: playwright-core for the page's browser tests (no browser is
# ever downloaded) and esbuild, which shrinks the page's text files before they are embedded.
# Each folder is installed again only when its lock file changes.
ROOT_DIR="$(cd "$(dirname "$0")/.." && pwd)"
for npm_dir in "$ROOT_DIR/tests/ui" "$ROOT_DIR/scripts/page"; do
  [ -f "$npm_dir/package-lock.json" ] || continue
  stamp="$npm_dir/node_modules/.tessaline-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$npm_dir/package-lock.json" "$stamp"; then
    echo "setup: installing the npm packages of ${npm_dir#"$ROOT_DIR"/}"
    (cd "$npm_dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    cp "$npm_dir/package-lock.json" "$stamp"
  fi
done

# The MTS-ESP library, for the tests that play a tuning master against the instrument. The client
# looks for it at one fixed path; it comes from the shared folder beside the repository when there
# is one, and a library already installed (perhaps a newer one) is left alone.
MTS_LIBRARY=/usr/local/lib/libMTS.so
MTS_SOURCE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/../shared/mts-esp/libMTS/Linux/x86_64/libMTS.so"
if [ ! -e "$MTS_LIBRARY" ] && [ -f "$MTS_SOURCE" ] && [ "$(uname -s)-$(uname -m)" = "Linux-x86_64" ]; then
  # Never a password prompt for it: every `make test` passes here while the library is missing.
  if [ "$(id -u)" -eq 0 ]; then mts_install=(install); else mts_install=(sudo -n install); fi
  if "${mts_install[@]}" -D -m 0644 "$MTS_SOURCE" "$MTS_LIBRARY" 2>/dev/null; then
    echo "setup: installed the MTS-ESP library at $MTS_LIBRARY"
  else
    echo "setup: could not install the MTS-ESP library at $MTS_LIBRARY; its tests will be skipped" >&2
  fi
fi
