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
#   - 400 frames at 340x296 as one job, then as 8 jobs of GNU parallel (NEW with --jobs-hint 8),
#     and the same for 2000 frames, where each job's start-up weighs a fifth as much; the
#     start-up itself (a one-frame run); and, for NEW alone, what the machine gives 8 jobs that
#     share nothing: one job held to one core and drawing its own frames, alone, then beside
#     seven others each held to a core of its own (the slowdown is the shared caches' and
#     memory's, not the jobs');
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
# 400 frames (FRAMES) as one job, or as eight of 50 under GNU parallel.
jobs_s() {  # build jobs, then extra options
    local build=$1 jobs=$2 parts=() runs=()
    shift 2
    local size=$((${FRAMES:-400} / jobs))
    for ((p = 0; p < jobs; p++)); do parts+=("$((p * size + 1))-$(((p + 1) * size))"); done
    for ((i = 0; i < turns; i++)); do
        fresh
        runs+=("$(wall parallel --will-cite -j "$jobs" "$build/bin/armaton-render" --quiet --textures "$build/bin" \
            --animate "$@" --frames {} -o "$work/out/bee_####.png" ::: "${parts[@]}")")
    done
    median "${runs[@]}"
}
# Seconds from start to exit for one frame: the libraries, the context, the textures, the
# settling draw and the frame.
start_s() {  # build
    local runs=()
    for ((i = 0; i < turns; i++)); do
        fresh; runs+=("$(wall "$1/bin/armaton-render" --quiet --textures "$1/bin" --animate --frames 1-1 -o "$work/out/bee_####.png")")
    done
    median "${runs[@]}"
}
old_png=$(png_ms "$old"); new_png=$(png_ms "$new")
old_start=$(start_s "$old"); new_start=$(start_s "$new")
old_one=$(jobs_s "$old" 1); new_one=$(jobs_s "$new" 1)
old_eight=$(jobs_s "$old" 8); new_eight=$(jobs_s "$new" 8 --jobs-hint 8)
# 300 frames in a job held to one core (taskset) with no rasteriser thread; N such jobs at
# once, each on a core of its own: the slowest one's seconds.
held_s() {  # cores, as many jobs
    local runs=() cores=($(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done))
    for ((i = 0; i < turns; i++)); do
        fresh
        runs+=("$(wall parallel --will-cite -j "$1" taskset -c {} env LP_NUM_THREADS=0 "$new/bin/armaton-render" --quiet \
            --textures "$new/bin" --animate --frames 1-300 -o "$work/out/{}_####.bmp" ::: "${cores[@]:0:$1}")")
    done
    median "${runs[@]}"
}
held_one=$(held_s 1); held_eight=$(held_s 8)
old_one_long=$(FRAMES=2000 jobs_s "$old" 1); new_one_long=$(FRAMES=2000 jobs_s "$new" 1)
old_eight_long=$(FRAMES=2000 jobs_s "$old" 8); new_eight_long=$(FRAMES=2000 jobs_s "$new" 8 --jobs-hint 8)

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
    echo "| start-up: a one-frame run, s | $(fmt "$old_start") | $(fmt "$new_start") | $(ratio "$old_start" "$new_start") |"
    echo "| 2000 frames, 1 job, s | $(fmt "$old_one_long") | $(fmt "$new_one_long") | $(ratio "$old_one_long" "$new_one_long") |"
    echo "| 2000 frames, 8 jobs, s (NEW: --jobs-hint 8) | $(fmt "$old_eight_long") | $(fmt "$new_eight_long") | $(ratio "$old_eight_long" "$new_eight_long") |"
    echo "| 8 jobs' speed-up over 1, 2000 frames | $(ratio "$old_eight_long" "$old_one_long") x | $(ratio "$new_eight_long" "$new_one_long") x | |"
    echo "| NEW: 300 frames in a job held to one core, alone, s | | $(fmt "$held_one") | |"
    echo "| NEW: the same beside 7 others, each held to a core of its own, s | | $(fmt "$held_eight") | $(ratio "$held_one" "$held_eight") |"
    echo "| reading the 1 M-triangle field ($(printf '%.0f' "$mb") MB), s | $(fmt "$old_read") | $(fmt "$new_read") | $(ratio "$old_read" "$new_read") |"
    echo "| reading it, MB/s | $(printf '%.0f' "$(echo "$mb / $old_read" | bc -l)") | $(printf '%.0f' "$(echo "$mb / $new_read" | bc -l)") | |"
    echo "| reading it on one core (taskset), s | $(fmt "$old_read_one") | $(fmt "$new_read_one") | $(ratio "$old_read_one" "$new_read_one") |"
    echo "| reading it on one core, MB/s | $(printf '%.0f' "$(echo "$mb / $old_read_one" | bc -l)") | $(printf '%.0f' "$(echo "$mb / $new_read_one" | bc -l)") | |"
    echo "| armaton-trace on it, 1920x1080, 1 sample, 8 threads, s | $(fmt "$old_trace") | $(fmt "$new_trace") | $(ratio "$old_trace" "$new_trace") |"
} | tee "$report"
