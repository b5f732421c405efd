#!/usr/bin/env bash
# One task of a Slurm job array that renders a range of the bee's frames:
#
#   sbatch --array=1-8 tools/slurm/armaton-slurm.sh FIRST-LAST [armaton-render options]
#
# The range is cut into as many near-equal parts as the array has tasks; task i renders the
# i-th part with armaton-render --animate --frames PART --skip-existing and the options
# given (the -o patterns or --dataset at least); --keys, --turntable or --random-poses among
# them pose the frames instead of --animate. A cancelled or preempted array leaves only whole files,
# and submitting the same array again draws only the frames still missing. armaton-render is
# looked for on PATH, or named by ARMATON_RENDER.
#SBATCH --job-name=armaton
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=armaton-%A_%a.out
set -euo pipefail

usage() {
    echo "usage: sbatch --array=1-N armaton-slurm.sh FIRST-LAST [armaton-render options] -o PATTERN ..." >&2
    exit 2
}

[ $# -ge 1 ] || usage
range=$1
shift
if ! [[ $range =~ ^([0-9]+)-([0-9]+)$ ]]; then
    echo "armaton-slurm: the range must be FIRST-LAST, not '$range'" >&2
    usage
fi
first=$((10#${BASH_REMATCH[1]}))
last=$((10#${BASH_REMATCH[2]}))
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "armaton-slurm: not a task of a job array: submit it with sbatch --array=1-N" >&2
    exit 2
fi

# The task's place in the array, whatever its numbering (1-8, 0-7 or 10-17).
step=${SLURM_ARRAY_TASK_STEP:-1}
count=${SLURM_ARRAY_TASK_COUNT:-1}
index=$(((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-$SLURM_ARRAY_TASK_ID}) / step))
frames=$((last - first + 1))
if [ "$frames" -lt 1 ]; then
    echo "armaton-slurm: $range: the first frame comes after the last" >&2
    exit 2
fi
# Parts differ by one frame at most: the first (frames % count) parts get one more.
base=$((frames / count))
extra=$((frames % count))
start=$((first + index * base + (index < extra ? index : extra)))
length=$((base + (index < extra ? 1 : 0)))
if [ "$length" -eq 0 ]; then
    echo "armaton-slurm: task $SLURM_ARRAY_TASK_ID has no frames: the array has more tasks than $range has frames"
    exit 0
fi
end=$((start + length - 1))

echo "armaton-slurm: task $SLURM_ARRAY_TASK_ID of $count renders frames $start-$end"
# The bee's own animation, unless the options name another source of the frames' poses.
source_option=(--animate)
for option in "$@"; do
    case $option in --keys | --turntable | --random-poses) source_option=() ;; esac
done
# exec, so the scheduler's signals (scancel, preemption, the time limit) reach the renderer,
# which finishes the frames it began and removes its temporaries.
exec "${ARMATON_RENDER:-armaton-render}" "${source_option[@]}" --frames "$start-$end" --skip-existing "$@"
