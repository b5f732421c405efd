#!/usr/bin/env bash
# The Slurm job-array script on a real single-node cluster started here: an 8-task array over
# frames 1-400 writes the very files of one serial run; an array cancelled in the middle
# leaves no temporary and only whole files, and the same array submitted again finishes the
# rest; a small array of random labelled poses writes one serial dataset run's files.
#   slurm_farm_test.sh ARMATON-RENDER TEXTURES ARRAY-SCRIPT
set -euo pipefail
render=$1
textures=$2
array_script=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: slurmd must run as root to start jobs"
    exit 77
fi

scratch=$(mktemp -d /tmp/armaton-slurm.XXXXXX)
source "$here/slurm_cluster.sh"
trap 'stop_cluster; rm -rf "$scratch"' EXIT
start_cluster "$scratch/cluster"

passes=0 failures=0
check() {
    if eval "$2"; then echo "ok: $1"; passes=$((passes + 1)); else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

export ARMATON_RENDER=$render
# Frames large enough that a cancel mostly finds some task saving a picture: a renderer
# that died with its temporaries would be caught.
outputs=(--textures "$textures" --size 640x480 --quality high -o frames/bee_###.png -o frames/bee_###.pos)

mkdir -p "$scratch/serial/frames"
(cd "$scratch/serial" && "$render" --animate --frames 1-400 --quiet "${outputs[@]}")

# Submits the array in folder; prints the job id.
submit() {
    sbatch --parsable --array=1-8 --chdir="$1" --output="$1/logs/%A_%a.out" "${@:2}" \
        "$array_script" 1-400 "${outputs[@]}"
}

same_as_serial() {
    diff -r "$scratch/serial/frames" "$1/frames" >/dev/null
}

no_temporaries() {
    [ -z "$(find "$1/frames" -name '.*' -o -name '*.claim')" ]
}

# Every file there is the serial run's, byte for byte.
only_whole_files() {
    local file
    for file in "$1"/frames/*; do cmp -s "$file" "$scratch/serial/frames/${file##*/}" || return 1; done
}

# A whole array.
whole=$scratch/whole
mkdir -p "$whole/frames" "$whole/logs"
submit "$whole" --wait >/dev/null
check "an 8-task array over 1-400 writes the serial run's files" "same_as_serial '$whole'"
check "each task rendered its own eighth" "grep -q 'task 8 of 8 renders frames 351-400' '$whole'/logs/*_8.out"

# Cancelled once a tenth of the frames are there.
cut=$scratch/cut
mkdir -p "$cut/frames" "$cut/logs"
job=$(submit "$cut")
for _ in $(seq 600); do
    [ "$(find "$cut/frames" -name 'bee_*.png' | wc -l)" -ge 40 ] && break
    sleep 0.05
done
scancel "$job"
for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
    sleep 0.1
done
written=$(find "$cut/frames" -name 'bee_*.png' | wc -l)
echo "cancelled job $job with $written of 400 pictures written"
check "the array was cancelled in the middle" "[ '$written' -ge 40 ] && [ '$written' -lt 400 ]"
check "a cancelled array leaves no temporary" "no_temporaries '$cut'"
check "a cancelled array leaves only whole files" "only_whole_files '$cut'"
check "the renderers said where they stopped" "grep -q 'interrupted after frame' '$cut'/logs/*.out"

# Submitted again: only what is missing is drawn.
submit "$cut" --wait >/dev/null
check "the array submitted again finishes the rest" "same_as_serial '$cut'"
check "and skipped what was there" "grep -q 'frames already written' '$cut'/logs/*.out"

# A dataset over four tasks in one folder: every frame's files are a serial run's, and the
# task that ended last wrote the annotations of all of them.
labels=(--textures "$textures" --size 64x48 --quiet --random-poses 16 --random-camera)
mkdir -p "$scratch/serial_dataset"
(cd "$scratch/serial_dataset" && "$render" "${labels[@]}" --dataset d)
shared=$scratch/dataset
mkdir -p "$shared/logs"
sbatch --parsable --wait --array=1-4 --chdir="$shared" --output="$shared/logs/%A_%a.out" \
    "$array_script" 1-16 "${labels[@]}" --dataset d >/dev/null
check "a 4-task dataset array writes the serial run's files and annotations" \
    "diff -r '$scratch/serial_dataset/d' '$shared/d' >/dev/null"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
