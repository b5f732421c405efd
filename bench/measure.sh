#!/usr/bin/env bash
# Runs inside the X server that bench/run.sh starts: the frame benchmark, then the program
# benchmark, and puts their tables and the machine's description into one report.
#   bash bench/measure.sh BUILD_DIR
set -euo pipefail
build=$1
LOAD_BEFORE=$(cut -d" " -f1-3 /proc/loadavg)
bin=$build/bin
report=$build/performance-report.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The frame benchmark runs where the textures are; its repetitions are interleaved at random
# so that load coming and going on the machine spreads over every figure alike.
(cd "$bin" && ./frame_bench --scene="$work/scene.txt" --report="$work/frames.md" \
    --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true)
"$bin/program_bench" --bin="$bin" --scene="$work/scene.txt" --report="$work/program.md"

{
    echo "# Performance figures"
    echo
    echo "Taken $(date -u '+%Y-%m-%d %H:%M UTC') at commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "with \`bash bench/run.sh\`, under Xvfb with LIBGL_ALWAYS_SOFTWARE=1."
    echo
    echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs," \
         "$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo) of memory;" \
         "load average before and after: $LOAD_BEFORE / $(cut -d' ' -f1-3 /proc/loadavg)."
    echo
    echo "## Frames (median of 8 interleaved repetitions)"
    echo
    cat "$work/frames.md"
    echo
    echo "## The program as it runs"
    echo
    cat "$work/program.md"
} >"$report"
echo
echo "Report written to $report"
