#!/usr/bin/env bash
# Builds the fuzzers with clang (ASan + UBSan), runs every committed input of each harness
# once, then a bounded campaign per harness. Any finding fails the run; the finding and a
# minimised copy are left in <build>/findings/<harness>/ to be committed to the corpus.
#   FUZZ_SECONDS   length of each campaign (default 30)
#   FUZZ_GLTF_SECONDS   the glTF one's, shorter since each input is also traced (default 20)
#   FUZZ_BUILD     build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD:-build-fuzz}
gltf_seconds=${FUZZ_GLTF_SECONDS:-20}
harnesses=(bmp pose scene anim gltf)

cmake -S . -B "$build" -DARMATON_FUZZ=ON -DARMATON_TESTS=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${harnesses[@]/#/fuzz_}"

# Every committed input, each run once: the regression part.
for harness in "${harnesses[@]}"; do
    "$build/bin/fuzz_$harness" fuzz/corpus/"$harness"/* >"$build/fuzz_$harness.corpus.log" 2>&1 || {
        cat "$build/fuzz_$harness.corpus.log" >&2
        echo "fuzz_$harness: a committed corpus input fails" >&2
        exit 1
    }
done

# The campaigns run side by side. New inputs go to a scratch corpus, never into the committed one.
pids=()
for harness in "${harnesses[@]}"; do
    scratch="$build/fuzz-scratch/$harness"
    findings="$build/findings/$harness"
    rm -rf "$scratch" "$findings"
    mkdir -p "$scratch" "$findings"
    time=$seconds max_len=4096
    # A small glTF file with its buffer and a texture is a few kilobytes.
    if [ "$harness" = gltf ]; then time=$gltf_seconds max_len=16384; fi
    "$build/bin/fuzz_$harness" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$findings/" "$scratch" fuzz/corpus/"$harness" \
        >"$build/fuzz_$harness.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
    harness=${harnesses[$i]}
    log="$build/fuzz_$harness.log"
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
        echo "fuzz_$harness: ${runs:-?} executions in ${took:-?} s, no findings"
        continue
    fi
    failed=1
    tail -n 60 "$log" >&2
    for finding in "$build/findings/$harness"/*; do
        [ -f "$finding" ] || continue
        case "$finding" in *.min) continue ;; esac
        "$build/bin/fuzz_$harness" -minimize_crash=1 -max_total_time=30 -exact_artifact_path="$finding.min" \
            "$finding" >/dev/null 2>&1 || true
        echo "fuzz_$harness: finding $finding (minimised: $finding.min);" \
             "once mended, commit the minimised input to fuzz/corpus/$harness/" >&2
    done
done
exit "$failed"
