# What armaton-render's benchmark scripts share; each sources this after `set -euo pipefail`.
#   bench_setup BUILD_DIR NAME   sets build, bin, render, probe, report (BUILD_DIR/NAME-report.md),
#                                work (a scratch folder on the build's disk, as a user's frames
#                                would be, removed at exit) and load_before (the load averages)

bench_setup() {
    build=$(cd "$1" && pwd)
    bin=$build/bin
    render=$bin/armaton-render
    probe=$bin/render_frame_probe
    report=$build/$2-report.md
    unset DISPLAY
    work=$(mktemp -d -p "$build" "$2-bench.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
}

# Wall seconds of one command, its output dropped.
wall() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

# The median of an odd number of figures.
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
median3() { median "$@"; }
median5() { median "$@"; }

fmt() { printf '%.2f' "$1"; }

# An empty output folder, $work/out.
fresh() { rm -rf "$work/out" && mkdir "$work/out"; }
