#!/usr/bin/env bash
# armaton-render's figures, from its real command line with no display: ray and PNG frames a
# second, a PNG frame against the same frame's draw and read-back alone (render_frame_probe),
# the rate over 1, 2, 4 and 8 jobs of GNU parallel sharing one range, and the time to reach
# frame 10,000. A frame's cost is the difference of two runs of different lengths, so the
# start-up drops out; each figure is the median of three runs.
#   bash bench/render_bench.sh BUILD_DIR      (bench/run.sh runs it; writes BUILD_DIR/render-report.md)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_setup "$1" render

# Milliseconds a frame: three runs of frames 1-SHORT and of 1-LONG, medians, difference.
frame_ms() {  # short long, then the render arguments (the pattern's folder is emptied first)
    local short=$1 long=$2; shift 2
    local a=() b=()
    for _ in 1 2 3; do
        fresh
        a+=("$(wall "$render" --quiet --textures "$bin" --animate --frames "1-$short" "$@")")
        fresh
        b+=("$(wall "$render" --quiet --textures "$bin" --animate --frames "1-$long" "$@")")
    done
    echo "($(median3 "${b[@]}") - $(median3 "${a[@]}")) * 1000 / ($long - $short)" | bc -l
}
probe_ms() {  # width height frames
    local runs=()
    for _ in 1 2 3; do runs+=("$("$probe" "$bin" "$@")"); done
    median3 "${runs[@]}"
}
rate() { printf '%.0f' "$(echo "1000 / $1" | bc -l)"; }

ray_ms=$(frame_ms 200 2200 -o "$work/out/bee_####.ray")
png_small_ms=$(frame_ms 20 420 --size 340x296 -o "$work/out/bee_####.png")
png_large_ms=$(frame_ms 5 65 --size 1920x1080 -o "$work/out/bee_####.png")
probe_small_ms=$(probe_ms 340 296 400)
probe_large_ms=$(probe_ms 1920 1080 60)

# One range of 960 frames at 340x296, cut into as many parts as there are jobs; once as the
# renderer comes, once with llvmpipe drawing on the calling thread alone (LP_NUM_THREADS=1),
# since a job's own rasteriser threads take cores the other jobs would use.
range=960
scaling() {  # then the environment for the runs
    local rows="" base="" jobs size p t runs parts
    for jobs in 1 2 4 8; do
        parts=()
        size=$((range / jobs))
        for ((p = 0; p < jobs; p++)); do parts+=("$((p * size + 1))-$(((p + 1) * size))"); done
        runs=()
        for _ in 1 2 3; do
            fresh
            runs+=("$(wall env "$@" parallel --will-cite -j "$jobs" "$render" --quiet --textures "$bin" --animate \
                --frames {} -o "$work/out/bee_####.png" ::: "${parts[@]}")")
        done
        t=$(median3 "${runs[@]}")
        [ -z "$base" ] && base=$t
        rows+="| $jobs | $(fmt "$t") | $(printf '%.0f' "$(echo "$range / $t" | bc -l)") | $(fmt "$(echo "$base / $t" | bc -l)") x |"$'\n'
    done
    printf '%s' "$rows"
}
scaling_rows=$(scaling)
scaling_one_thread_rows=$(scaling LP_NUM_THREADS=1)
# The cores one job keeps busy: its CPU time over its wall time.
fresh
job_cores=$( { /usr/bin/time -f '%e %U %S' "$render" --quiet --textures "$bin" --animate --frames 1-480 \
    -o "$work/out/bee_####.png" >/dev/null; } 2>&1 | tail -1 | awk '{printf "%.2f", ($2 + $3) / $1}')

reach=() first=()
for _ in 1 2 3; do
    first+=("$(wall "$render" --textures "$bin" --animate --frames 1 -o "$work/first.png")")
    reach+=("$(wall "$render" --textures "$bin" --animate --frames 10000 -o "$work/far.png")")
done
first_s=$(median3 "${first[@]}")
reach_s=$(median3 "${reach[@]}")

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
{
    echo "Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(free -g | awk '/^Mem/ {print $2}') GiB;"
    echo "renderer: $("$probe" "$bin" 16 16 1 2>&1 >/dev/null | sed -n 's/^renderer: //p') through EGL, MEDIUM quality."
    echo "Load average before: $load_before; after: $load_after. Command: bash bench/render_bench.sh $1"
    echo
    echo "| figure | 340x296 | 1920x1080 |"
    echo "|---|---|---|"
    echo "| ray frames a second | $(rate "$ray_ms") | (no pixels) |"
    echo "| PNG frames a second | $(rate "$png_small_ms") | $(rate "$png_large_ms") |"
    echo "| PNG frame, ms | $(fmt "$png_small_ms") | $(fmt "$png_large_ms") |"
    echo "| draw + read-back alone, ms | $(fmt "$probe_small_ms") | $(fmt "$probe_large_ms") |"
    echo "| PNG frame against draw + read-back | $(fmt "$(echo "$png_small_ms / $probe_small_ms" | bc -l)") x | $(fmt "$(echo "$png_large_ms / $probe_large_ms" | bc -l)") x |"
    echo
    echo "Frames 1-$range at 340x296 as PNG, split over GNU parallel's jobs:"
    echo
    echo "| jobs | seconds | frames a second | speed-up |"
    echo "|---|---|---|---|"
    echo "$scaling_rows"
    echo
    echo "The same with LP_NUM_THREADS=1 (llvmpipe rasterising on the drawing thread):"
    echo
    echo "| jobs | seconds | frames a second | speed-up |"
    echo "|---|---|---|---|"
    echo "$scaling_one_thread_rows"
    echo
    echo "One job alone keeps $job_cores cores busy (CPU time over wall time, frames 1-480)."
    echo
    echo "Reaching a frame: the whole run for frame 1 takes $(fmt "$first_s") s, for frame 10,000 $(fmt "$reach_s") s" \
         "(the second also applies the pose rules of 9,999 draws, without drawing them)."
} | tee "$report"
