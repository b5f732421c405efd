#!/usr/bin/env bash
# armaton-render --dataset's figures, from its real command line with no display: a dataset
# frame (picture, mask, depth, frame file) against a PNG frame of the same random pose and
# size, side by side; 10,000 frames at 320x240 with --random-camera over 8 jobs of GNU
# parallel sharing one folder, against one job drawing an eighth of them; and one job's
# resident memory sampled through its run. A frame's cost is the difference of two runs of
# different lengths, so the start-up drops out; each is the median of three. Given an earlier
# build too, its dataset frame is timed in the same turns, for a change's before and after.
#   bash bench/dataset_bench.sh BUILD_DIR [EARLIER_BUILD_DIR]
#   (bench/run.sh runs it with one; writes BUILD_DIR/dataset-report.md)
set -euo pipefail
source "$(dirname "$0")/bench_common.sh"
bench_setup "$1" dataset

earlier=${2:+$(cd "$2" && pwd)/bin/armaton-render}
size=320x240
poses=(--quiet --textures "$bin" --size "$size" --random-poses 100000 --random-camera)

# PNG and dataset runs taken turn about, so a change of load on the machine reaches both.
pair_ms() {  # short long
    local short=$1 long=$2 pa=() pb=() da=() db=() ea=() eb=()
    for _ in 1 2 3; do
        fresh; pa+=("$(wall "$render" "${poses[@]}" --frames "1-$short" -o "$work/out/bee_######.png")")
        fresh; pb+=("$(wall "$render" "${poses[@]}" --frames "1-$long" -o "$work/out/bee_######.png")")
        fresh; da+=("$(wall "$render" "${poses[@]}" --frames "1-$short" --dataset "$work/out/d")")
        fresh; db+=("$(wall "$render" "${poses[@]}" --frames "1-$long" --dataset "$work/out/d")")
        [ -n "$earlier" ] || continue
        fresh; ea+=("$(wall "$earlier" "${poses[@]}" --frames "1-$short" --dataset "$work/out/d")")
        fresh; eb+=("$(wall "$earlier" "${poses[@]}" --frames "1-$long" --dataset "$work/out/d")")
    done
    png_ms=$(echo "($(median3 "${pb[@]}") - $(median3 "${pa[@]}")) * 1000 / ($long - $short)" | bc -l)
    dataset_ms=$(echo "($(median3 "${db[@]}") - $(median3 "${da[@]}")) * 1000 / ($long - $short)" | bc -l)
    [ -n "$earlier" ] || return 0
    earlier_ms=$(echo "($(median3 "${eb[@]}") - $(median3 "${ea[@]}")) * 1000 / ($long - $short)" | bc -l)
}
pair_ms 20 220

# 10,000 frames over 8 jobs in one folder; each job ends by writing the annotations of
# every frame file there.
total=10000 jobs=8
parts=()
for ((p = 0; p < jobs; p++)); do parts+=("$((p * total / jobs + 1))-$(((p + 1) * total / jobs))"); done
fresh
eight_s=$(wall parallel --will-cite -j "$jobs" "$render" --jobs-hint "$jobs" "${poses[@]}" --frames {} \
    --dataset "$work/out/d" ::: "${parts[@]}")
frames_written=$(find "$work/out/d/frames" -name '*.json' | wc -l)
annotated=$(grep -o '"file_name"' "$work/out/d/annotations.json" | wc -l)
folder_mb=$(du -sm "$work/out/d" | cut -f1)

# One job alone on an eighth of the range, its resident memory sampled every second.
fresh
one_frames=$((total / jobs))
start=$(date +%s.%N)
"$render" "${poses[@]}" --frames "1-$one_frames" --dataset "$work/out/d" &
pid=$!
rss=()
while kill -0 "$pid" 2>/dev/null; do
    r=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$r" ] && rss+=("$r")
    sleep 1
done
wait "$pid"
one_s=$(echo "$(date +%s.%N) - $start" | bc -l)
rss_first=$((${rss[1]:-${rss[0]}} / 1024))
rss_last=$((${rss[-1]} / 1024))
rss_max=$(($(printf '%s\n' "${rss[@]}" | sort -n | tail -1) / 1024))

eight_rate=$(echo "$total / $eight_s" | bc -l)
one_rate=$(echo "$one_frames / $one_s" | bc -l)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
{
    echo "Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(free -g | awk '/^Mem/ {print $2}') GiB."
    echo "Load average before: $load_before; after: $load_after. Command: bash bench/dataset_bench.sh $*"
    echo
    echo "| figure ($size, --random-poses --random-camera) | PNG frame | dataset frame |"
    echo "|---|---|---|"
    echo "| ms a frame (frames 21-220, median of 3) | $(fmt "$png_ms") | $(fmt "$dataset_ms") |"
    echo "| dataset frame against PNG frame | | $(fmt "$(echo "$dataset_ms / $png_ms" | bc -l)") x |"
    if [ -n "$earlier" ]; then
        echo "| the earlier build's dataset frame ($2) | | $(fmt "$earlier_ms") ms, $(fmt "$(echo "$earlier_ms / $png_ms" | bc -l)") x |"
    fi
    echo
    echo "| $total frames, one folder | seconds | frames a second |"
    echo "|---|---|---|"
    echo "| $jobs jobs (GNU parallel, --jobs-hint $jobs) | $(fmt "$eight_s") | $(printf '%.0f' "$eight_rate") |"
    echo "| 1 job, frames 1-$one_frames | $(fmt "$one_s") | $(printf '%.0f' "$one_rate") |"
    echo "| speed-up of $jobs jobs | | $(fmt "$(echo "$eight_rate / $one_rate" | bc -l)") x |"
    echo
    echo "The $jobs jobs wrote $frames_written frame files ($folder_mb MB in all) and annotations.json covers $annotated."
    echo "One job's resident memory: $rss_first MB after a second, $rss_max MB at most, $rss_last MB at the end" \
         "(${#rss[@]} samples over $one_frames frames)."
} | tee "$report"
