#!/usr/bin/env bash
# armaton-render's films, from its real command line with no display: one command to an MP4
# against the two-step route (PNG frames, then ffmpeg's libx264 at the same quality) on the
# same 400 frames at 1280x720; a frame with -o x.mp4 against the same frame's draw and
# read-back alone (render_frame_probe); and --samples 4 against --samples 1. A frame's cost is
# the difference of two runs of different lengths, so the start-up drops out; each figure is
# the median of three runs, the routes compared interleaved.
#   bash bench/film_bench.sh BUILD_DIR      (bench/run.sh runs it; writes BUILD_DIR/film-report.md)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_setup "$1" film


# The two-step route as a user runs it today.
two_step() {
    "$render" --quiet --textures "$bin" --animate --frames 1-400 --size 1280x720 -o "$work/out/f_####.png" &&
        ffmpeg -v error -y -framerate 40 -i "$work/out/f_%04d.png" -c:v libx264 -crf 18 -pix_fmt yuv420p "$work/out/two.mp4"
}
one=() two=()
for _ in 1 2 3; do
    fresh
    one+=("$(wall "$render" --quiet --textures "$bin" --animate --frames 1-400 --size 1280x720 -o "$work/out/bee.mp4")")
    fresh
    two+=("$(wall two_step)")
done
one_s=$(median3 "${one[@]}")
two_s=$(median3 "${two[@]}")

# Milliseconds a frame at 1280x720: frames 1-20 and 1-120, medians, difference.
frame_ms() {
    local a=() b=()
    for _ in 1 2 3; do
        fresh
        a+=("$(wall "$render" --quiet --textures "$bin" --animate --frames 1-20 --size 1280x720 "$@")")
        fresh
        b+=("$(wall "$render" --quiet --textures "$bin" --animate --frames 1-120 --size 1280x720 "$@")")
    done
    echo "($(median3 "${b[@]}") - $(median3 "${a[@]}")) * 1000 / 100" | bc -l
}
film_ms=$(frame_ms -o "$work/out/x.mp4")
probe_runs=()
for _ in 1 2 3; do probe_runs+=("$("$probe" "$bin" 1280 720 100 2>/dev/null)"); done
probe_ms=$(median3 "${probe_runs[@]}")
samples1_ms=$(frame_ms --samples 1 -o "$work/out/s_####.png")
samples4_ms=$(frame_ms --samples 4 -o "$work/out/s_####.png")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cat >"$report" <<EOF
### armaton-render's films (bench/film_bench.sh, median of 3)

Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load before $load_before, after $load_after.

| What | Figure | Ratio | Target |
|---|---|---|---|
| 400 frames at 1280x720 to MP4: \`-o bee.mp4\` | $(fmt "$one_s") s | | |
| the same: PNG frames, then \`ffmpeg -framerate 40 -i f_%04d.png -c:v libx264 -crf 18 -pix_fmt yuv420p\` | $(fmt "$two_s") s | $(fmt "$(echo "$one_s / $two_s" | bc -l)") x | at most 0.7 x |
| a 1280x720 frame with \`-o x.mp4\` | $(fmt "$film_ms") ms | | |
| the same frame's draw and read-back alone | $(fmt "$probe_ms") ms | $(fmt "$(echo "$film_ms / $probe_ms" | bc -l)") x | at most 1.2 x |
| a 1280x720 PNG frame, \`--samples 1\` | $(fmt "$samples1_ms") ms | | |
| the same, \`--samples 4\` | $(fmt "$samples4_ms") ms | $(fmt "$(echo "$samples4_ms / $samples1_ms" | bc -l)") x | reported |
EOF
cat "$report"
