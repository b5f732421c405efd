#!/usr/bin/env bash
# Builds the benchmarks in build-bench and runs every one of them in one go, on an X server
# of their own with Mesa's software renderer. Prints the figures and writes them, with the
# machine they were taken on, to build-bench/performance-report.md.
#   bash bench/run.sh        (also: ./dev.sh bench)
# Takes about six minutes. Other work on the machine slows the renderer's threads: run it
# on a quiet machine for figures worth keeping.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARMATON_TESTS=OFF -DARMATON_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)"

# The frame benchmark's window grows to 1920x1080 on this screen; the program benchmark
# starts an X server of its own, wide enough for both programs side by side.
export LIBGL_ALWAYS_SOFTWARE=1
# The ray tracer against POV-Ray needs no display; its table goes to build-bench/trace-report.md.
bash bench/trace_bench.sh "$PWD/build-bench"
# armaton-render from its command line, with no display; its table goes to build-bench/render-report.md.
bash bench/render_bench.sh "$PWD/build-bench"
# armaton-render's films against PNG frames then ffmpeg; its table goes to build-bench/film-report.md.
bash bench/film_bench.sh "$PWD/build-bench"
# armaton-render --dataset against PNG frames and over 8 jobs; its table goes to build-bench/dataset-report.md.
bash bench/dataset_bench.sh "$PWD/build-bench"
# armaton-render --keys against --pose; its table goes to build-bench/keys-report.md.
bash bench/keys_render_bench.sh "$PWD/build-bench"
# import armaton's frames against armaton-render's; its table goes to build-bench/python-report.md.
bash bench/python_bench.sh "$PWD/build-bench"

exec xvfb-run -a -s "-screen 0 2000x1200x24 -nolisten tcp" bash bench/measure.sh "$PWD/build-bench"
