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
  # `make check-asan` and `make fuzz`: clang, its sanitizer and libFuzzer runtimes (only recommended
  # by clang, so left out by --no-install-recommends), and llvm-symbolizer for readable reports.
  clang libclang-rt-14-dev llvm-14
)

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
