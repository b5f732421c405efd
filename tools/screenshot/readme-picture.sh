#!/usr/bin/env bash
# Makes the README's picture: the program on an X server of its own, both windows side by
# side, two controls shown, saved by armaton-screenshot as docs/armaton.png.
#   tools/screenshot/readme-picture.sh [BUILD_DIR]     (default: build-test)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(cd "${1:-build-test}/bin" && pwd)
out=$PWD/docs/armaton.png
mkdir -p docs

number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" 2>/dev/null &
server=$!
program=
trap 'kill $program $server 2>/dev/null || true; rm -f "$number"' EXIT
for _ in $(seq 50); do [ -s "$number" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$number")

(cd "$bin" && exec ./armaton) &
program=$!
wait_for() { for _ in $(seq 100); do xdotool search --name "$1" 2>/dev/null && return; sleep 0.1; done; return 1; }
main=$(wait_for '^ARV312 Armaton \(SP01\)$')
model=$(wait_for '^Bee$')
xdotool windowmove "$main" 0 0 windowmove "$model" 395 0
sleep 0.5
# "Body Rotate" and, with Ctrl, "Head Rotate": their sliders show beside the list.
xdotool mousemove --window "$main" 40 33 click 1 sleep 0.3 mousemove --window "$main" 40 46 \
    keydown ctrl click 1 keyup ctrl sleep 1
"$bin/armaton-screenshot" -w 'ARV312 Armaton (SP01)' -w Bee "$out"
echo "wrote $out"
