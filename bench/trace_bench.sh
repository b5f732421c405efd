#!/usr/bin/env bash
# armaton-trace against Embree and POV-Ray on the same scenes: the bee's default export
# (armaton-render -o bee.ray) and rippled tori of 10,000, 102,400 and 1,000,000 triangles
# (mesh_scene). Every row renders 1920x1080 with shadows at 1 or 16 samples a pixel on 1 or 8
# threads:
#   - armaton-trace, the whole command; and trace_rays, the same renderer in one process, for
#     where its time goes (read, build, rays);
#   - embree_reference on the meshes: Embree tracing the same camera and shadow rays, with
#     single-ray calls and with 16-wide packets;
#   - POV-Ray on ray_to_pov's translation (meshes as mesh2), the whole command and its own
#     parse and trace times (POV-Ray: 16 samples as +A0.0 +AM1 +R4 +J, a jittered 4x4 grid).
# Each figure is the median over the turns; within a turn the programs run one after the other
# on each row, in an order that turns round from one turn to the next. Also the largest
# resident size of armaton-trace and embree_reference on the million triangles. Writes
# BUILD_DIR/trace-report.md.
#   bash bench/trace_bench.sh BUILD_DIR        (bench/run.sh runs it)
#   TRACE_BENCH_TURNS (default 3), TRACE_BENCH_SCENES (default "bee m10k m100k m1m")
set -euo pipefail
build=$1
bin=$(cd "$build/bin" && pwd)
turns=${TRACE_BENCH_TURNS:-3}
scenes=${TRACE_BENCH_SCENES:-bee m10k m100k m1m}
report=$build/trace-report.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

for scene in $scenes; do
    case $scene in
        bee) (cd "$bin" && ./armaton-render --quiet -o "$work/bee.ray" 2>/dev/null) ;;
        m10k) "$bin/mesh_scene" "$work/m10k.ray" 10000 ;;
        m100k) "$bin/mesh_scene" "$work/m100k.ray" 102400 ;;
        m1m) "$bin/mesh_scene" "$work/m1m.ray" 1000000 ;;
    esac
    "$bin/ray_to_pov" "$work/$scene.ray" "$work/$scene.pov"
done

quietly() {  # runs the command in the work folder; its output in last.log
    if ! (cd "$work" && "$@" >"$work/last.log" 2>&1); then
        cat "$work/last.log" >&2
        echo "trace_bench: $1 failed" >&2
        exit 1
    fi
}

seconds_of() {  # the command's wall time in seconds
    local start end
    start=$(date +%s%N)
    quietly "$@"
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN {printf "%.3f", ns / 1e9}'
}

pov_antialias() {  # samples
    case $1 in
        1) echo -A ;;
        *) echo "+A0.0 +AM1 +R$(awk -v n="$1" 'BEGIN {print int(sqrt(n) + 0.5)}') +J" ;;
    esac
}

declare -A times
add() { times[$1]+="$2 "; }

run_trace() {  # scene samples threads
    local t  # an assignment, so that a failure stops the script
    t=$(seconds_of "$bin/armaton-trace" "$1.ray" -o "$1-$2-trace.png" --size 1920x1080 --samples "$2" --threads "$3" \
        --quiet)
    add "trace $*" "$t"
    # PRIMARY SHADOW READ BUILD TRACE
    quietly "$bin/trace_rays" "$1.ray" 1920 1080 "$2" "$3"
    read -r primary shadow read_s build_s trace_s <"$work/last.log"
    times[rays $1 $2]=$((primary + shadow))
    add "read $*" "$read_s"
    add "build $*" "$build_s"
    add "rays $*" "$trace_s"
}

run_embree() {  # scene samples threads mode
    quietly "$bin/embree_reference" "$1.ray" 1920 1080 "$2" "$3" "$4"
    read -r build_s trace_s _ _ <"$work/last.log"
    add "embree-build $*" "$build_s"
    add "embree $*" "$trace_s"
}

run_pov() {  # scene samples threads
    # Names relative to the work folder: POV-Ray writes its streams only beside its picture.
    local t
    # shellcheck disable=SC2046
    t=$(seconds_of povray +I"$1.pov" +O"$1-$2-pov.png" +W1920 +H1080 +FN -D +WT"$3" $(pov_antialias "$2") \
        Display_Gamma=1.0 File_Gamma=1.0)
    add "pov $*" "$t"
    add "pov-parse $*" "$(awk '/Parse Time:/ {gsub(/[()]/, "", $(NF-1)); s = $(NF-1)} END {print s}' "$work/last.log")"
    add "pov-trace $*" "$(awk '/Trace Time:/ {gsub(/[()]/, "", $(NF-1)); s = $(NF-1)} END {print s}' "$work/last.log")"
}

max_kb() {  # the command's largest resident size in kilobytes
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
    cat "$work/rss"
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

rows=()
for scene in $scenes; do
    for samples in 1 16; do
        for threads in 1 8; do rows+=("$scene $samples $threads"); done
    done
done

m() { median <<<"${times[$1]:-}"; }
name_of() {
    case $1 in
        bee) echo "bee (28 shapes)" ;;
        m10k) echo "10 k triangles" ;;
        m100k) echo "102 k triangles" ;;
        m1m) echo "1 M triangles" ;;
    esac
}

write_report() {  # from the turns so far, so a long run leaves figures behind if cut short
    local done_turns=$1
    {
        echo "Taken $(date -u '+%Y-%m-%d %H:%M UTC') at commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
        echo "with \`bash bench/trace_bench.sh\`, $done_turns of $turns turns, Embree $(pkg-config --modversion embree3 2>/dev/null ||
            dpkg-query -W -f='${Version}' libembree-dev 2>/dev/null || echo '?'), POV-Ray $(povray --version 2>&1 |
            sed -n 's/^POV-Ray \([0-9][0-9.]*[0-9]\).*/\1/p' | head -1)."
        echo
        echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; load average before and after:" \
             "$load_before / $(cut -d' ' -f1-3 /proc/loadavg)."
        echo
        echo "Rays (M a second over the tracing alone): camera and shadow rays, the same for all three."
        echo
        echo "| scene, samples, threads | armaton-trace | read, build, rays | rays: ours | Embree single | Embree packets | Embree single / ours | packets / ours | build: ours / Embree | POV-Ray | POV-Ray parse, trace | POV-Ray / ours: command | trace | pixels within 8 levels of POV-Ray's |"
        echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
        for row in "${rows[@]}"; do
            read -r scene samples threads <<<"$row"
            rays=${times[rays $scene $samples]}
            agreement=$("$bin/picture_agreement" "$work/$scene-$samples-trace.png" "$work/$scene-$samples-pov.png")
            awk -v n="$(name_of "$scene"), $samples, $threads" -v rays="$rays" -v t="$(m "trace $row")" \
                -v rd="$(m "read $row")" -v b="$(m "build $row")" -v r="$(m "rays $row")" \
                -v es="$(m "embree $row single")" -v ep="$(m "embree $row packet")" \
                -v eb="$(m "embree-build $row single")" -v p="$(m "pov $row")" -v pp="$(m "pov-parse $row")" \
                -v pt="$(m "pov-trace $row")" -v a="$agreement" 'BEGIN {
                    line = sprintf("| %s | %.2f s | %.2f, %.2f, %.2f s | %.1f M |", n, t, rd, b, r, rays / r / 1e6)
                    if (es != "") line = line sprintf(" %.1f M | %.1f M | %.2f | %.2f | %.2f |", rays / es / 1e6,
                                                      rays / ep / 1e6, r / es, r / ep, b / eb)
                    else line = line " | | | | |"
                    line = line sprintf(" %.2f s | %.2f, %.2f s | %.2f | %.2f | %.1f%% |", p, pp, pt, p / t,
                                        pt / r, 100 * a)
                    print line }'
        done
        if [ -n "${times[rss-trace]:-}" ]; then
            echo
            echo "Largest resident size on the million triangles (1 sample, 8 threads): armaton-trace" \
                 "$(awk -v k="$(m rss-trace)" 'BEGIN {printf "%.0f MB", k / 1024}'), embree_reference" \
                 "$(awk -v k="$(m rss-embree)" 'BEGIN {printf "%.0f MB", k / 1024}')" \
                 "($(awk -v a="$(m rss-trace)" -v b="$(m rss-embree)" 'BEGIN {printf "%.2f", a / b}') x)."
        fi
} >"$report"
}

for ((turn = 0; turn < turns; turn++)); do
    for row in "${rows[@]}"; do
        read -r scene samples threads <<<"$row"
        steps=(trace pov)
        [ "$scene" != bee ] && steps=(trace embree-single embree-packet pov)
        n=${#steps[@]}
        for ((i = 0; i < n; i++)); do
            case ${steps[(i + turn) % n]} in
                trace) run_trace "$scene" "$samples" "$threads" ;;
                embree-single) run_embree "$scene" "$samples" "$threads" single ;;
                embree-packet) run_embree "$scene" "$samples" "$threads" packet ;;
                pov) run_pov "$scene" "$samples" "$threads" ;;
            esac
        done
    done
    if [[ " $scenes " == *" m1m "* ]]; then
        times[rss-trace]+="$(max_kb "$bin/armaton-trace" "$work/m1m.ray" -o "$work/rss.png" --size 1920x1080 --threads 8 --quiet) "
        times[rss-embree]+="$(max_kb "$bin/embree_reference" "$work/m1m.ray" 1920 1080 1 8 single) "
    fi
    write_report $((turn + 1))
done
cat "$report"


