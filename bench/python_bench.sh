#!/usr/bin/env bash
# import armaton against armaton-render, with no display: 60 frames of 640x480 posed by keys
# drawn in a Python loop into numpy arrays, against armaton-render drawing the same frames to
# BMP files; and the time to import the module and make the first Renderer. Each figure is
# the median of five runs, the two interleaved.
#   bash bench/python_bench.sh BUILD_DIR    (bench/run.sh runs it; writes BUILD_DIR/python-report.md)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_setup "$1" python
python=$(sed -n 's/^ARMATON_PYTHON_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$python" ] || { echo "no Python module in $build" >&2; exit 1; }
export PYTHONPATH=$build/python
frames=60

# Keys that move every control and the camera, one every ten frames.
"$python" - "$work/keys.anim" <<'PY'
import sys, armaton
keys = armaton.Animation()
for k in range(7):
    pose = armaton.Pose()
    pose.controls = [lo + (hi - lo) * ((k * 3 + c) % 7) / 6 for c, (_, lo, hi, _) in enumerate(armaton.CONTROLS[:14])] + [0]
    pose.camera = (0.2, 3.14 + 0.1 * k, -20, 0, 0, 0, 0)
    keys.set_key(1 + 10 * k, pose)
keys.write(sys.argv[1])
PY

declare -a loop whole python_whole imports makes
for _ in 1 2 3 4 5; do
    fresh
    whole+=("$(wall "$render" --quiet --textures "$bin" --keys "$work/keys.anim" --size 640x480 --frames 1-$frames \
        -o "$work/out/f_##.bmp")")
    start=$(date +%s.%N)
    figures=$("$python" "$(dirname "$0")/python_frames.py" "$work/keys.anim" "$bin" $frames)
    python_whole+=("$(echo "$(date +%s.%N) - $start" | bc -l)")
    imports+=("$(sed -n 's/^import //p' <<<"$figures")")
    makes+=("$(sed -n 's/^renderer //p' <<<"$figures")")
    loop+=("$(sed -n 's/^frames //p' <<<"$figures")")
done
render_s=$(median5 "${whole[@]}"); loop_s=$(median5 "${loop[@]}"); py_s=$(median5 "${python_whole[@]}")
import_s=$(median5 "${imports[@]}"); make_s=$(median5 "${makes[@]}")
f() { printf '%.3f' "$1"; }
{
    echo "| measure, $frames frames of 640x480 posed by keys, medians of 5 | seconds | against armaton-render |"
    echo "|---|---|---|"
    echo "| armaton-render, the whole command, to BMP files | $(f "$render_s") | 1 |"
    echo "| Python loop: the frames as numpy arrays (render_animation) | $(f "$loop_s") | $(f "$(echo "$loop_s / $render_s" | bc -l)") |"
    echo "| Python, the whole command (start, import, Renderer, loop) | $(f "$py_s") | $(f "$(echo "$py_s / $render_s" | bc -l)") |"
    echo "| import armaton | $(f "$import_s") | |"
    echo "| the first Renderer (640x480) | $(f "$make_s") | |"
    echo "| import and the first Renderer | $(f "$(echo "$import_s + $make_s" | bc -l)") | |"
    echo
    echo "Load average before and after: $load_before / $(cut -d' ' -f1-3 /proc/loadavg)."
} >"$report"
cat "$report"
