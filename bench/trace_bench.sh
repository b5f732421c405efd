#!/usr/bin/env bash
# armaton-trace against POV-Ray on the same scenes: the bee's default export (armaton-render
# -o bee.ray) and a mesh of 10,000 triangles (mesh_scene), each translated into POV-Ray's
# language by ray_to_pov. Both render 1920x1080 PNG pictures with shadows, the same thread
# count, 1 sample a pixel or 16 (POV-Ray: +A0.0 +AM1 +R4 +J, every pixel super-sampled on a
# jittered 4x4 grid); then both on the bee at 4 samples with 1, 2, 4 and 8 threads. Each
# figure is the median wall time of the whole command over the turns, the two programs
# taking turns in alternating order. Writes BUILD_DIR/trace-report.md.
#   bash bench/trace_bench.sh BUILD_DIR        (bench/run.sh runs it)
#   TRACE_BENCH_THREADS (default 8), TRACE_BENCH_TURNS (default 3)
set -euo pipefail
build=$1
bin=$build/bin
threads=${TRACE_BENCH_THREADS:-8}
turns=${TRACE_BENCH_TURNS:-3}
report=$build/trace-report.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

(cd "$bin" && ./armaton-render --quiet -o "$work/bee.ray" 2>/dev/null)
"$bin/mesh_scene" "$work/mesh.ray"
for scene in bee mesh; do "$bin/ray_to_pov" "$work/$scene.ray" "$work/$scene.pov"; done

seconds_of() {  # runs the command in the work folder, prints its wall time in seconds
    local start end
    start=$(date +%s%N)
    if ! (cd "$work" && "$@" >"$work/last.log" 2>&1); then
        cat "$work/last.log" >&2
        echo "trace_bench: $1 failed" >&2
        exit 1
    fi
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN {printf "%.3f", ns / 1e9}'
}

trace() {  # scene samples threads
    seconds_of "$bin/armaton-trace" "$work/$1.ray" -o "$work/$1-$2-trace.png" --size 1920x1080 \
        --samples "$2" --threads "$3" --quiet
}

pov_antialias() {  # samples
    case $1 in
        1) echo -A ;;
        *) echo "+A0.0 +AM1 +R$(awk -v n="$1" 'BEGIN {print int(sqrt(n) + 0.5)}') +J" ;;
    esac
}

pov() {  # scene samples threads; the log keeps POV-Ray's ray statistics
    # Names relative to the work folder: POV-Ray writes its streams only beside its picture.
    # shellcheck disable=SC2046
    seconds_of povray +I"$1.pov" +O"$1-$2-pov.png" +W1920 +H1080 +FN -D +WT"$3" \
        $(pov_antialias "$2") Display_Gamma=1.0 File_Gamma=1.0 +GS"$1-$2-$3-pov.log"
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

declare -A times
rows=("bee 1 $threads" "bee 16 $threads" "mesh 1 $threads" "mesh 16 $threads"
      "bee 4 1" "bee 4 2" "bee 4 4" "bee 4 8")
for ((turn = 0; turn < turns; turn++)); do
    for row in "${rows[@]}"; do
        read -r scene samples count <<<"$row"
        if ((turn % 2 == 0)); then
            times[trace $row]+="$(trace "$scene" "$samples" "$count") "
            times[pov $row]+="$(pov "$scene" "$samples" "$count") "
        else
            times[pov $row]+="$(pov "$scene" "$samples" "$count") "
            times[trace $row]+="$(trace "$scene" "$samples" "$count") "
        fi
    done
done

pov_rays() {  # log: camera rays and shadow rays
    awk '/^Rays:/ {r = $2} /^Shadow Ray Tests:/ {s = $4} END {print r + s}' "$1"
}

{
    echo "Taken $(date -u '+%Y-%m-%d %H:%M UTC') at commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "with \`bash bench/trace_bench.sh\`, $turns turns, POV-Ray $(povray --version 2>&1 | sed -n 's/^POV-Ray \([0-9][0-9.]*[0-9]\).*/\1/p' | head -1)."
    echo
    echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; load average before and after:" \
         "$load_before / $(cut -d' ' -f1-3 /proc/loadavg)."
    echo
    echo "| scene, 1920x1080 | samples | threads | armaton-trace | POV-Ray | POV-Ray / armaton-trace | armaton-trace rays/s | POV-Ray rays/s | pixels within 8 levels |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for row in "${rows[@]}"; do
        read -r scene samples count <<<"$row"
        t=$(median <<<"${times[trace $row]}")
        p=$(median <<<"${times[pov $row]}")
        trace_rays=$("$bin/trace_rays" "$work/$scene.ray" 1920 1080 "$samples" | awk '{print $1 + $2}')
        povray_rays=$(pov_rays "$work/$scene-$samples-$count-pov.log")
        agreement=$("$bin/picture_agreement" "$work/$scene-$samples-trace.png" "$work/$scene-$samples-pov.png")
        name=$([ "$scene" = bee ] && echo "bee, default export (28 shapes)" || echo "mesh, 10,000 triangles")
        awk -v n="$name" -v s="$samples" -v c="$count" -v t="$t" -v p="$p" -v tr="$trace_rays" -v pr="$povray_rays" \
            -v a="$agreement" 'BEGIN {
                printf "| %s | %s | %s | %.2f s | %.2f s | %.2f | %.1f M | %.1f M | %.1f%% |\n",
                       n, s, c, t, p, p / t, tr / t / 1e6, pr / p / 1e6, 100 * a }'
    done
} >"$report"
cat "$report"
