#!/bin/sh
# The Khronos glTF validator over what armaton-render exports, as .glb and as .gltf: the
# starting pose at every quality, every mood, and an animation with the surprise in it. Any
# error or warning fails the test; the validator's whole report is printed.
# Usage: validate_exports.sh ARMATON_RENDER VALIDATOR_FOLDER
set -eu
render=$1
validator=$2
here=$(cd "$(dirname "$0")" && pwd)
textures=$(dirname "$render")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"

run() { "$render" --textures "$textures" --quiet "$@"; }

run -o start.pos
for quality in high medium low poor; do
    run --quality "$quality" -o "pose-$quality.glb" -o "pose-$quality.gltf"
done
# The mood is the last control (14); the pose file has a line for it.
for mood in 1 2 3; do
    sed "s/^14 .*/14 $mood/" start.pos > "mood$mood.pos"
    run --pose "mood$mood.pos" -o "mood$mood.glb" -o "mood$mood.gltf"
done
run --animate --frames 1-200 --fps 25 -o cycle.glb -o cycle.gltf

NODE_PATH="$validator/node_modules" node "$here/validate.js" ./*.glb ./*.gltf
