#!/usr/bin/env bash
# Two builds side by side in one run, for the figures of docs/performance.md: an earlier
# commit's build-bench (OLD) against this one's (NEW), each command run in turns with the
# other so that load coming and going on the machine weighs on both alike.
#   git worktree add ../before COMMIT && (cd ../before && cmake -S . -B build-bench
#       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARMATON_TESTS=OFF -DARMATON_BENCH=ON && cmake --build build-bench)
#   bash bench/compare_builds.sh ../before/build-bench build-bench
# Figures:
#   - the windowed program's frame against the bare immediate-mode drawing of the same
#     quadrics (frame_bench, each build in its own window, every quality, two sizes);
#   - armaton-render's 340x296 PNG frame (the difference of a 420- and a 20-frame run);
#   - 400 frames at 340x296 as one job, then as 8 jobs of GNU parallel (NEW with --jobs-hint 8);
#   - armaton-trace on the million-triangle height field: the read alone (trace_rays), on every
#     core and on one (taskset), and the one-sample, 8-thread command at 1920x1080.
# Writes NEW/compare-report.md. COMPARE_TURNS (default 3) runs of each command.
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
bench_setup "$new" compare
turns=${COMPARE_TURNS:-3}
export LIBGL_ALWAYS_SOFTWARE=1

# Windowed frames: each build's frame_bench, on an X server large enough for 1920x1080.
frames() {  # build
    (cd "$1/bin" && xvfb-run -a -s "-screen 0 2000x1200x24 -nolisten tcp" ./frame_bench --report="$work/frames.md" \
        --benchmark_filter='^frame/' --benchmark_repetitions=3 --benchmark_min_time=0.3 \
        --benchmark_report_aggregates_only=true >/dev/null 2>&1)
    sed -n '/^| [0-9]/p' "$work/frames.md"
}
old_frames=$(frames "$old")
new_frames=$(frames "$new")

# Milliseconds a PNG frame: the 420-frame run less the 20-frame run, medians of the turns.
png_ms() {  # build
    local a=() b=() r=$1/bin/armaton-render
    for ((i = 0; i < turns; i++)); do
        fresh; a+=("$(wall "$r" --quiet --textures "$1/bin" --animate --frames 1-20 -o "$work/out/bee_####.png")")
        fresh; b+=("$(wall "$r" --quiet --textures "$1/bin" --animate --frames 1-420 -o "$work/out/bee_####.png")")
    done
    echo "($(median "${b[@]}") - $(median "${a[@]}")) * 1000 / 400" | bc -l
}
# 400 frames as one job, or as eight of 50 under GNU parallel.
jobs_s() {  # build jobs, then extra options
    local build=$1 jobs=$2 parts=() runs=()
    shift 2
    local size=$((400 / jobs))
    for ((p = 0; p < jobs; p++)); do parts+=("$((p * size + 1))-$(((p + 1) * size))"); done
    for ((i = 0; i < turns; i++)); do
        fresh
        runs+=("$(wall parallel --will-cite -j "$jobs" "$build/bin/armaton-render" --quiet --textures "$build/bin" \
            --animate "$@" --frames {} -o "$work/out/bee_####.png" ::: "${parts[@]}")")
    done
    median "${runs[@]}"
}
old_png=$(png_ms "$old"); new_png=$(png_ms "$new")
old_one=$(jobs_s "$old" 1); new_one=$(jobs_s "$new" 1)
old_eight=$(jobs_s "$old" 8); new_eight=$(jobs_s "$new" 8 --jobs-hint 8)

# The tracer on a million triangles.
"$new/bin/mesh_scene" "$work/m1m.ray" 1000000
mb=$(echo "$(stat -c %s "$work/m1m.ray") / 1048576" | bc -l)
read_s() {  # build, then a command to run it under: the read alone, from trace_rays
    local runs=() build=$1     # (PRIMARY SHADOW READ BUILD TRACE)
    shift
    for ((i = 0; i < turns; i++)); do
        runs+=("$("$@" "$build/bin/trace_rays" "$work/m1m.ray" 64 36 1 1 | awk '{print $3}')")
    done
    median "${runs[@]}"
}
# One core of those this shell may use: the reader then reads on one thread.
one_core=$(taskset -pc $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)
trace_s() {  # build
    local runs=()
    for ((i = 0; i < turns; i++)); do
        runs+=("$(wall "$1/bin/armaton-trace" "$work/m1m.ray" -o "$work/m1m.png" --size 1920x1080 --samples 1 \
            --threads 8 --quiet)")
    done
    median "${runs[@]}"
}
old_read=$(read_s "$old" env); new_read=$(read_s "$new" env)
old_read_one=$(read_s "$old" taskset -c "$one_core"); new_read_one=$(read_s "$new" taskset -c "$one_core")
old_trace=$(trace_s "$old"); new_trace=$(trace_s "$new")

ratio() { fmt "$(echo "$2 / $1" | bc -l)"; }
{
    echo "Taken $(date -u '+%Y-%m-%d %H:%M UTC') with \`bash bench/compare_builds.sh $1 $2\`, $turns turns;"
    echo "OLD at $(git -C "$old/.." rev-parse --short HEAD 2>/dev/null || echo '?'), NEW at" \
         "$(git -C "$new/.." rev-parse --short HEAD 2>/dev/null || echo '?')."
    echo "Machine: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'));" \
         "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
    echo
    echo "Windowed frames (draw and glFinish, median of 3): the bee's frame and the bare immediate-mode"
    echo "frame of the same quadrics, each build in its own run of frame_bench."
    echo
    echo "| view | quality | OLD bee (ms) | OLD baseline (ms) | OLD bee / baseline | NEW bee (ms) | NEW baseline (ms) | NEW bee / baseline |"
    echo "|---|---|---|---|---|---|---|---|"
    paste -d'\n' <(echo "$old_frames") <(echo "$new_frames") | paste - - | awk -F'|' '{
        printf "|%s|%s|%s|%s|%s|%s|%s|%s|\n", $2, $3, $4, $5, $6, $11, $12, $13 }'
    echo
    echo "| figure | OLD | NEW | NEW / OLD |"
    echo "|---|---|---|---|"
    echo "| armaton-render 340x296 PNG frame, ms | $(fmt "$old_png") | $(fmt "$new_png") | $(ratio "$old_png" "$new_png") |"
    echo "| 400 frames, 1 job, s | $(fmt "$old_one") | $(fmt "$new_one") | $(ratio "$old_one" "$new_one") |"
    echo "| 400 frames, 8 jobs, s (NEW: --jobs-hint 8) | $(fmt "$old_eight") | $(fmt "$new_eight") | $(ratio "$old_eight" "$new_eight") |"
    echo "| 8 jobs' speed-up over 1 | $(ratio "$old_eight" "$old_one") x | $(ratio "$new_eight" "$new_one") x | |"
    echo "| reading the 1 M-triangle field ($(printf '%.0f' "$mb") MB), s | $(fmt "$old_read") | $(fmt "$new_read") | $(ratio "$old_read" "$new_read") |"
    echo "| reading it, MB/s | $(printf '%.0f' "$(echo "$mb / $old_read" | bc -l)") | $(printf '%.0f' "$(echo "$mb / $new_read" | bc -l)") | |"
    echo "| reading it on one core (taskset), s | $(fmt "$old_read_one") | $(fmt "$new_read_one") | $(ratio "$old_read_one" "$new_read_one") |"
    echo "| reading it on one core, MB/s | $(printf '%.0f' "$(echo "$mb / $old_read_one" | bc -l)") | $(printf '%.0f' "$(echo "$mb / $new_read_one" | bc -l)") | |"
    echo "| armaton-trace on it, 1920x1080, 1 sample, 8 threads, s | $(fmt "$old_trace") | $(fmt "$new_trace") | $(ratio "$old_trace" "$new_trace") |"
} | tee "$report"
