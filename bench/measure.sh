#!/usr/bin/env bash
# Runs inside the X server that bench/run.sh starts: the frame benchmark, the snapshot
# benchmark, the Timeline benchmark and the program benchmark (which starts an X server of its own for the two
# programs), and puts their tables and the machine's description into one report. Every
# part keeps its freed heap as the program does (app/freed_heap.h).
#   bash bench/measure.sh BUILD_DIR
set -euo pipefail
build=$1
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The CPU counters of /proc/stat: all time, and the time the hypervisor gave to others.
cpu_times() { awk '/^cpu / {total = 0; for (i = 2; i <= NF; i++) total += $i; print total, $9}' /proc/stat; }
read -r total_before steal_before < <(cpu_times)
bin=$build/bin
report=$build/performance-report.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each part in a process of its own, and each view size too, started at the program's size
# and made larger once, as a user would: freeing large buffers (a snapshot's, a smaller
# window's) raises glibc's heap-trim threshold for the rest of a process, which changes what
# the renderer's allocations cost (see docs/performance.md). Repetitions are interleaved at
# random, so load coming and going on the machine spreads over every figure alike.
frames() {  # report file, then extra flags
    local out=$1; shift
    : >"$out"
    for size in 340x296 1920x1080; do
        (cd "$bin" && ./frame_bench --scene="$work/scene.txt" --report="$work/part.md" \
            --benchmark_filter="^frame/.*/$size/" --benchmark_enable_random_interleaving=true \
            --benchmark_min_time=0.5 --benchmark_report_aggregates_only=true "$@")
        if [ "$size" = 340x296 ]; then
            { sed -n '/^Renderer/p' "$work/part.md"; echo; sed -n '/^|/p' "$work/part.md"; } >>"$out"
        else
            sed -n '/^| [0-9]/p' "$work/part.md" >>"$out"
        fi
    done
}
frames "$work/frames.md" --benchmark_repetitions=8
(cd "$bin" && ./frame_bench --report="$work/snapshot.md" --benchmark_filter='^snapshot/' \
    --benchmark_repetitions=5 --benchmark_min_time=0.5 --benchmark_report_aggregates_only=true)
"$bin/program_bench" --bin="$bin" --scene="$work/scene.txt" --report="$work/program.md"
"$bin/keys_bench" --bin="$bin" --report="$work/keys.md"
(cd "$bin" && ./posing_bench --report="$work/posing.md")
(cd "$bin" && ./timeline_bench --report="$work/timeline.md")

read -r total_after steal_after < <(cpu_times)
steal=$(awk -v t=$((total_after - total_before)) -v s=$((steal_after - steal_before)) \
    'BEGIN {printf "%.1f", (t > 0 ? 100 * s / t : 0)}')
{
    echo "# Performance figures"
    echo
    echo "Taken $(date -u '+%Y-%m-%d %H:%M UTC') at commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "with \`bash bench/run.sh\`, under Xvfb with LIBGL_ALWAYS_SOFTWARE=1."
    echo
    echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs," \
         "$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo) of memory;" \
         "load average before and after: $load_before / $(cut -d' ' -f1-3 /proc/loadavg);" \
         "CPU time taken by the hypervisor for others during the run: $steal%."
    echo
    echo "## Frames: draw and glFinish (median of 8 interleaved repetitions)"
    echo
    cat "$work/frames.md"
    echo
    echo "## Save Bitmap File (median of 5)"
    echo
    sed -n '/^Save Bitmap/p' "$work/snapshot.md"
    echo
    echo "## The program as it runs, beside the baseline program"
    echo
    cat "$work/program.md"
    echo
    echo "## Keys > Play beside Animate > Enable, in one run of the program"
    echo
    cat "$work/keys.md"
    echo
    echo "## The Pose menu's modes in the Bee window (median of 15 rounds, in turns)"
    echo
    cat "$work/posing.md"
    echo
    echo "## The Timeline's dope sheet and a cycled animation's far frames"
    echo
    cat "$work/timeline.md"
} >"$report"
echo
echo "Report written to $report"
