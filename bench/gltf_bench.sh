#!/usr/bin/env bash
# armaton-render's glTF export from its real command line with no display: the starting pose
# at HIGH quality to .glb against the same pose to .ray (the other export that draws once)
# and to .pos (start-up and the pose alone, no draw); and 400 animated frames to one .glb
# against the same frames to 400 .ray files, which take the same draw of each frame. Each
# figure is the median of five runs, the outputs interleaved.
#   bash bench/gltf_bench.sh BUILD_DIR      (writes BUILD_DIR/gltf-report.md)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_setup "$1" gltf

ms() { printf '%.0f' "$(echo "$1 * 1000" | bc -l)"; }
run() { "$render" --quiet --textures "$bin" --quality high "$@"; }

glb=() ray=() pos=() anim=() rays=() anim1=()
for _ in 1 2 3 4 5; do
    fresh; glb+=("$(wall run -o "$work/out/bee.glb")")
    fresh; ray+=("$(wall run -o "$work/out/bee.ray")")
    fresh; pos+=("$(wall run -o "$work/out/bee.pos")")
    fresh; anim1+=("$(wall run --animate -o "$work/out/one.glb")")
    fresh; anim+=("$(wall run --animate --frames 1-400 -o "$work/out/anim.glb")")
    fresh; rays+=("$(wall run --animate --frames 1-400 -o "$work/out/f_###.ray")")
done
fresh
run -o "$work/out/bee.glb" -o "$work/out/bee.gltf"
run --animate --frames 1-400 -o "$work/out/anim.glb"
size() { stat -c %s "$1"; }

{
    echo "## glTF export ($(date -u +%Y-%m-%d), $(nproc) cores, load before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg))"
    echo
    echo "Command: \`bash bench/gltf_bench.sh $1\`; wall-clock milliseconds, median of 5, HIGH quality, 340x296."
    echo
    echo "| run | ms |"
    echo "|---|---|"
    echo "| pose to .pos (start-up, no draw) | $(ms "$(median5 "${pos[@]}")") |"
    echo "| pose to .ray | $(ms "$(median5 "${ray[@]}")") |"
    echo "| pose to .glb | $(ms "$(median5 "${glb[@]}")") |"
    echo "| 1 animated frame to .glb | $(ms "$(median5 "${anim1[@]}")") |"
    echo "| 400 animated frames to one .glb | $(ms "$(median5 "${anim[@]}")") |"
    echo "| 400 animated frames to 400 .ray files | $(ms "$(median5 "${rays[@]}")") |"
    echo
    echo "Sizes: pose .glb $(size "$work/out/bee.glb") bytes, .gltf $(size "$work/out/bee.gltf") bytes, 400 frames .glb $(size "$work/out/anim.glb") bytes."
} >"$report"
cat "$report"
