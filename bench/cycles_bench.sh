#!/usr/bin/env bash
# armaton-trace against Blender's Cycles (Debian's blender 3.4) on the same glTF export of the
# bee (armaton-render -o bee.glb, 340x296): the same size, samples, 2 diffuse bounces and 8
# threads, at 16, 64 and 256 samples a pixel. Figures, medians over the turns:
#   - armaton-trace: the whole command's wall time (read, build, trace, save);
#   - Cycles: the render call's own time (bench/cycles_render.py), and the whole blender
#     command's (start, import, render, save);
#   - armaton-trace's largest resident size against the .glb's size, and the whole command at
#     1x1 and one sample (reading and building the scene, with the process's start).
# Writes BUILD_DIR/cycles-report.md and both pictures at 64 samples side by side,
# BUILD_DIR/trace-vs-cycles.png (armaton-trace left).
#   bash bench/cycles_bench.sh BUILD_DIR       CYCLES_BENCH_TURNS (default 3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_common.sh"
bench_setup "$1" cycles
turns=${CYCLES_BENCH_TURNS:-3}
trace=$bin/armaton-trace
(cd "$work" && "$render" --textures "$bin" --quiet -o bee.glb)
glb_bytes=$(stat -c %s "$work/bee.glb")

cycles() {  # samples out.png: the render call's seconds, then the whole command's
    local start end line
    start=$(date +%s.%N)
    line=$(blender -b -noaudio --python "$here/cycles_render.py" -- "$work/bee.glb" "$2" 340 296 "$1" 2 8 2>&1 |
           grep '^render seconds:') || { echo "cycles_bench: blender failed" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "${line#render seconds: } $(echo "$end - $start" | bc -l)"
}

{
    echo "| samples | armaton-trace, whole command (s) | Cycles, render call (s) | Cycles, whole blender command (s) | armaton-trace / Cycles' render |"
    echo "|---|---|---|---|---|"
} >"$report.rows"
for samples in 16 64 256; do
    ours=() theirs=() blender_whole=()
    for ((turn = 0; turn < turns; ++turn)); do
        ours+=("$(wall "$trace" "$work/bee.glb" -o "$work/trace-$samples.png" --samples "$samples" --bounces 2 --threads 8)")
        read -r render_seconds whole_seconds < <(cycles "$samples" "$work/cycles-$samples.png")
        theirs+=("$render_seconds")
        blender_whole+=("$whole_seconds")
    done
    o=$(median "${ours[@]}") t=$(median "${theirs[@]}") w=$(median "${blender_whole[@]}")
    echo "| $samples | $(fmt "$o") | $(fmt "$t") | $(fmt "$w") | $(fmt "$(echo "$o / $t" | bc -l)") |" >>"$report.rows"
done

rss_kb=$(/usr/bin/time -f %M "$trace" "$work/bee.glb" -o "$work/rss.png" --samples 64 --threads 8 2>&1 >/dev/null | tail -1)
builds=()
for ((turn = 0; turn < turns; ++turn)); do builds+=("$(wall "$trace" "$work/bee.glb" -o "$work/tiny.png" --size 1x1)"); done
ffmpeg -loglevel error -y -i "$work/trace-64.png" -i "$work/cycles-64.png" -filter_complex hstack \
       "$build/trace-vs-cycles.png"

{
    echo "Machine: $(nproc) cores, load averages before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)."
    echo
    cat "$report.rows"
    echo
    echo "armaton-trace's largest resident size at 64 samples: $((rss_kb / 1024)) MB, for a .glb of" \
         "$((glb_bytes / 1024)) KB and a picture of 340x296."
    echo "The whole command at 1x1 and one sample (read, build, one ray, save): $(fmt "$(median "${builds[@]}")") s."
} >"$report"
rm -f "$report.rows"
cat "$report"
