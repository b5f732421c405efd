#!/usr/bin/env bash
# Runs one test process on an X server of its own. Tests that run side by side on one server
# open their windows on top of each other, and a covered window is never exposed, so it never
# draws; with a server each, no test waits on another and none uses the developer's DISPLAY.
set -euo pipefail

scratch=$(mktemp -d)
# -displayfd picks a free display number itself, so parallel starts cannot collide. -noreset
# keeps the server up between clients: by default it resets when its last client leaves, and a
# test whose forked child connects during that reset could not open the display.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/log" &
server=$!
cleanup() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

for _ in $(seq 200); do
    [ -s "$scratch/display" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$scratch/log" >&2; exit 1; }
    sleep 0.05
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$scratch/display")"
"$@"
