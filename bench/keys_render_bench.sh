#!/usr/bin/env bash
# armaton-render --keys against --pose, from the real command line with no display: a frame
# of a run posed by keys against a frame of the same run posed by an animation with no keys
# (the --pose pose, drawn frame after frame), a one-frame run of each, and the time to reach
# frame 1 against frame 999,999. A frame's cost is the difference of two runs of different
# lengths, so the start-up drops out; each figure is the median of five runs, interleaved.
#   bash bench/keys_render_bench.sh BUILD_DIR    (bench/run.sh runs it; writes BUILD_DIR/keys-report.md)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_setup "$1" keys

# The pose every run starts from, and 100 keys that move every channel of it.
"$render" --quiet --textures "$bin" -o "$work/start.pos"
{
    echo "armaton-animation 1"
    for k in $(seq 0 99); do
        echo "key $((k * 10 + 1)) smooth"
        echo "camera 0.2 $(echo "3.141593 + $k * 0.05" | bc -l) -20 0 0 0 0"
        for c in $(seq 0 13); do echo "$c $(( (k * 7 + c * 3) % 40 - 20 ))"; done
        echo "14 0"
    done
} >"$work/keys.anim"
printf 'armaton-animation 1\n' >"$work/none.anim"

run() {  # animation, frames
    fresh
    wall "$render" --quiet --textures "$bin" --pose "$work/start.pos" --keys "$work/$1" --frames "$2" \
        -o "$work/out/f_#######.png"
}
short=20 long=420
declare -A runs
for _ in 1 2 3 4 5; do
    for anim in keys.anim none.anim; do
        runs[$anim-short]+=" $(run $anim 1-$short)"
        runs[$anim-long]+=" $(run $anim 1-$long)"
    done
    runs[pose-one]+=" $(fresh && wall "$render" --quiet --textures "$bin" --pose "$work/start.pos" -o "$work/out/one.png")"
    runs[keys-one]+=" $(run keys.anim 500)"
    runs[keys-far]+=" $(run keys.anim 999999)"
done
ms() {  # animation
    # shellcheck disable=SC2086
    echo "($(median5 ${runs[$1-long]}) - $(median5 ${runs[$1-short]})) * 1000 / ($long - $short)" | bc -l
}
keys_ms=$(ms keys.anim)
pose_ms=$(ms none.anim)
# shellcheck disable=SC2086
pose_one=$(median5 ${runs[pose-one]}); keys_one=$(median5 ${runs[keys-one]}); keys_far=$(median5 ${runs[keys-far]})
f() { printf '%.3f' "$1"; }
{
    echo "| measure, 340x296 PNG frames, medians of 5 | --keys | --pose | ratio |"
    echo "|---|---|---|---|"
    echo "| a frame of a run (frames $short-$long less 1-$short), ms | $(f "$keys_ms") | $(f "$pose_ms") | $(f "$(echo "$keys_ms / $pose_ms" | bc -l)") |"
    echo "| a run of one frame (frame 500 of 100 keys; the pose), s | $(f "$keys_one") | $(f "$pose_one") | $(f "$(echo "$keys_one / $pose_one" | bc -l)") |"
    echo "| frame 999999 against frame 500 of the keys, s | $(f "$keys_far") | $(f "$keys_one") | $(f "$(echo "$keys_far / $keys_one" | bc -l)") |"
    echo
    echo "Load average before and after: $load_before / $(cut -d' ' -f1-3 /proc/loadavg)."
} >"$report"
cat "$report"
