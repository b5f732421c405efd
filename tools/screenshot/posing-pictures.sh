#!/usr/bin/env bash
# Makes the manual's pictures of posing in the Bee window: a part highlighted under the
# pointer, a drag under way, onion skins and a motion path, each saved by armaton-screenshot
# as docs/posing-*.png from the program on an X server of its own.
#   tools/screenshot/posing-pictures.sh [BUILD_DIR]     (default: build-test)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(cd "${1:-build-test}/bin" && pwd)
docs=$PWD/docs
work=$(mktemp -d)

number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" 2>/dev/null &
server=$!
program=
trap 'kill $program $server 2>/dev/null || true; rm -rf "$number" "$work"' EXIT
for _ in $(seq 50); do [ -s "$number" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$number")

(cd "$bin" && exec ./armaton) &
program=$!
wait_for() { for _ in $(seq 100); do xdotool search --name "$1" 2>/dev/null && return; sleep 0.1; done; return 1; }
main=$(wait_for '^ARV312 Armaton \(SP01\)$')
model=$(wait_for '^Bee$')
xdotool windowmove "$main" 0 0 windowmove "$model" 395 0
sleep 0.5
shot() { sleep 0.8; "$bin/armaton-screenshot" "$@"; }
bee_key() { xdotool mousemove --window "$model" 5 5 key "$@"; sleep 0.2; }
# A file command: its dialog comes up, the path is typed, Return.
file_command() {  # entry in the File menu, path
    xdotool mousemove --window "$main" 20 12 click 1 sleep 0.3
    for _ in $(seq "$1"); do xdotool key Down; done
    xdotool key Return sleep 1 type --delay 5 "$2"
    xdotool key Return sleep 0.5
}

# Pick Parts on, the pointer over the face: it is drawn lighter.
bee_key p
xdotool mousemove --window "$model" 230 158
shot -w Bee "$docs/posing-highlight.png"

# A drag on the face under way: Head Rotate is selected and follows the pointer.
xdotool mousedown 1
for x in 236 242 248 254 260; do xdotool mousemove --window "$model" "$x" 158; sleep 0.05; done
shot -w 'ARV312 Armaton (SP01)' -w Bee "$docs/posing-drag.png"
xdotool mouseup 1
bee_key ctrl+z
bee_key p

# Keys at frames 1 and 21 (the second pose opened from a position file), the Timeline at 11:
# the ghosts of frames 1, 6, 16 and 21 behind the bee.
bee_key k
for _ in $(seq 20); do xdotool key Right; done
printf '0.2 3.141593 -20 0 0 0 0\n0 -120\n1 40\n10 -50\n11 40\n12 -20\n13 45\n' >"$work/turned.pos"
file_command 3 "$work/turned.pos"
bee_key k
for _ in $(seq 10); do xdotool key Left; done
bee_key o
shot -w Bee "$docs/posing-onion.png"
bee_key o

# The motion path of the head's front over the keys (Pose > Motion Path), from a turned view.
xdotool mousemove --window "$main" 303 12 click 1 sleep 0.3
for _ in $(seq 7); do xdotool key Down; done
xdotool key Return
xdotool mousemove --window "$model" 170 250 mousedown 1 mousemove --window "$model" 200 220 \
    mousemove --window "$model" 230 200 mouseup 1
shot -w Bee "$docs/posing-path.png"
echo "wrote $docs/posing-{highlight,drag,onion,path}.png"
