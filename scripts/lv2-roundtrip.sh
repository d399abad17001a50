#!/usr/bin/env bash
# A real LV2 host restores a saved state, audibly: jalv on JACK's dummy driver loads the plug-in
# with a state stored the way LV2 hosts store it (the plug-in's own state string), plays a repeated
# note, and the recording must sound like that state and not like the defaults. The same state
# rendered offline by tessaline-render is the reference, and jalv without the state the contrast.
#   lv2-roundtrip.sh <Tessaline.lv2 bundle> <tessaline-render>
# Skipped (exit 77) when the host tools are missing, except under CI, where that is a failure.
set -euo pipefail

bundle="$(cd "${1:?the LV2 bundle}" && pwd)"
render="${2:?the tessaline-render program}"
uri="urn:brenvale:tessaline"

for tool in jackd jalv jack_midiseq jack_rec jack_connect jack_lsp sox python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ "${CI:-}" = "true" ]; then
      echo "roundtrip: $tool is missing (scripts/setup.sh installs it)" >&2
      exit 1
    fi
    echo "roundtrip: $tool is missing; skipped (scripts/setup.sh installs it)"
    exit 77
  fi
done
[ -d "$bundle" ] || { echo "roundtrip: no LV2 bundle at $bundle" >&2; exit 1; }
[ -x "$render" ] || { echo "roundtrip: no tessaline-render at $render" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The state: a dark low-pass over a bright square bank, at a lower volume, with every switch on.
# Each value is far from its default, so a state that did not arrive is heard at once.
cat >"$work/state.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Parameters>
  <PARAM id="wavetableBank" value="10"/>
  <PARAM id="filterCutoff" value="220"/>
  <PARAM id="masterVolume" value="0.5"/>
  <PARAM id="timingRandom" value="0"/>
  <PARAM id="detuneRandom" value="0"/>
  <PARAM id="chorusBypass" value="1"/>
  <PARAM id="delayBypass" value="1"/>
  <PARAM id="eqBypass" value="1"/>
  <PARAM id="reverbBypass" value="1"/>
</Parameters>
EOF

# The state block as the plug-in saves it (a "VC2!" header, the size of the text, the text and a zero), and
# that block in the plug-in's own base64 (juce::MemoryBlock::toBase64Encoding: "<size>." then six
# bits a character, least significant first), which is what its LV2 store hands the host.
base64_text="$(python3 - "$work" <<'EOF'
import struct, sys
work = sys.argv[1]
xml = open(f"{work}/state.xml", "rb").read()
block = b"VC2!" + struct.pack("<I", len(xml)) + xml + b"\0"
open(f"{work}/state.bin", "wb").write(block)
chars = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(block, "little")
count = (len(block) * 8 + 5) // 6
print(f"{len(block)}." + "".join(chars[(bits >> (6 * i)) & 63] for i in range(count)))
EOF
)"

state_dir="$work/lv2-state"
mkdir -p "$state_dir"
cat >"$state_dir/manifest.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<state.ttl>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	rdfs:seeAlso <state.ttl> .
EOF
cat >"$state_dir/state.ttl" <<EOF
@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	rdfs:label "Round trip" ;
	state:state [
		<$uri:StateString> "$base64_text"
	] .
EOF

# A JACK server of our own, on the dummy driver: no sound card, no real-time privileges.
export JACK_DEFAULT_SERVER="tessaline-roundtrip-$$"
export JACK_NO_START_SERVER=1
export LV2_PATH="$(dirname "$bundle")"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)

wait_for_port() {
  for _ in $(seq 1 200); do
    jack_lsp 2>/dev/null | grep -qx "$1" && return 0
    sleep 0.1
  done
  echo "roundtrip: port $1 never appeared" >&2
  cat "$work"/*.log >&2 || true
  return 1
}
wait_for_port "system:playback_1"

# One take in jalv: a C4 of 0.75 s every second, recorded for three seconds after a settling second.
take() {
  local name="$1" out="$2"; shift 2
  jalv -i -x -n "$name" "$@" "$uri" >"$work/$name.log" 2>&1 &
  local jalv_pid=$!
  pids+=("$jalv_pid")
  wait_for_port "$name:audio_out_1"
  jack_midiseq "$name-seq" 48000 0 60 36000 >/dev/null 2>&1 &
  local seq_pid=$!
  pids+=("$seq_pid")
  wait_for_port "$name-seq:out"
  jack_connect "$name-seq:out" "$name:in"
  sleep 1
  jack_rec -f "$out" -d 3 -b 16 "$name:audio_out_1" "$name:audio_out_2" >/dev/null 2>&1
  kill "$seq_pid" "$jalv_pid" 2>/dev/null || true
  wait "$seq_pid" "$jalv_pid" 2>/dev/null || true
}
take restored "$work/restored.wav" -l "$state_dir"
take defaults "$work/defaults.wav"

# The reference: the same state and the defaults, rendered offline from a file of the same notes.
python3 - "$work/notes.mid" <<'EOF'
import struct, sys
# Four C4s of 0.75 s, one a second, at 120 bpm with 480 ticks a beat (one second is 960 ticks).
events = b""
for i in range(4):
    events += bytes([0x00 if i == 0 else 0x60]) + bytes([0x90, 60, 100])
    events += bytes([0x85, 0x20]) + bytes([0x80, 60, 0])  # 720 ticks later
events += b"\x00\xff\x2f\x00"
track = b"MTrk" + struct.pack(">I", len(events)) + events
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + track)
EOF
"$render" "$work/notes.mid" "$work/render-state.wav" --state "$work/state.bin" --tail 0.5 >/dev/null
"$render" "$work/notes.mid" "$work/render-defaults.wav" --param timingRandom=0 --param detuneRandom=0 --tail 0.5 >/dev/null

# Brightness: the share of the level above 600 Hz (the second harmonic of the C4 and up). Loudness: the level itself.
rms() { sox "$1" -n "${@:2}" stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'; }
measure() {
  local all high
  all=$(rms "$1")
  high=$(rms "$1" sinc 600)
  awk -v a="$all" -v h="$high" 'BEGIN { printf "%.6f %.4f\n", a, (a > 0 ? h / a : 0) }'
}
read -r restored_rms restored_bright < <(measure "$work/restored.wav")
read -r defaults_rms defaults_bright < <(measure "$work/defaults.wav")
read -r state_rms state_bright < <(measure "$work/render-state.wav")
read -r render_defaults_rms render_defaults_bright < <(measure "$work/render-defaults.wav")

printf 'roundtrip: %-28s level %s  share above 600 Hz %s\n' \
  "jalv, state restored" "$restored_rms" "$restored_bright" \
  "tessaline-render, same state" "$state_rms" "$state_bright" \
  "jalv, defaults" "$defaults_rms" "$defaults_bright" \
  "tessaline-render, defaults" "$render_defaults_rms" "$render_defaults_bright"

# The restored take is heard (not silent), is as dark as the offline render of the state (within a
# factor of two), and far darker than the same host playing the defaults.
awk -v r="$restored_rms" -v rb="$restored_bright" -v sb="$state_bright" -v db="$defaults_bright" 'BEGIN {
  ok = 1
  if (r < 0.001) { print "roundtrip: the restored take is silent"; ok = 0 }
  if (rb > 2 * sb || rb < sb / 2) { print "roundtrip: the restored take does not sound like the state"; ok = 0 }
  if (rb * 3 > db) { print "roundtrip: the restored take is as bright as the defaults: the state did not arrive"; ok = 0 }
  exit ok ? 0 : 1
}'
echo "roundtrip: jalv restored the saved state"
