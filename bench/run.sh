#!/usr/bin/env bash
# Builds deskbake with its benchmarks into build-bench/ and runs the whole
# benchmark on every class of the corpus, then the PNG codec comparison on
# the flat workload, the evidence of the per-image choice and the effort
# frontier (every filter and level against the choice) on each class (see
# bench/README.md).
# Usage: bash bench/run.sh [RUNS]   (runs per measure, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh $(grep -v '^#' scripts/packages.txt) \
  libbenchmark-dev libspng-dev python3-pil python3-numpy
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDESKBAKE_BUILD_BENCH=ON \
  -DDESKBAKE_BUILD_TESTS=OFF -DDESKBAKE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target deskbake deskbake_phase_times deskbake_kernel_bench \
  deskbake_png_options deskbake_measure_run deskbake_slow_flush >/dev/null
/usr/bin/python3 bench/run_bench.py build-bench "${1:-3}"
echo
echo "PNG encoders and decoders on the re-coloured materials of build-bench/workload (CPU time):"
build-bench/bench/deskbake_png_options build-bench/workload
for workload in build-bench/workload build-bench/workload-*/; do
  echo
  echo "The per-image choice on the re-coloured materials of ${workload%/} (CPU time, one round):"
  echo
  build-bench/bench/deskbake_png_options "$workload" choice
  echo
  echo "The effort frontier on the re-coloured materials of ${workload%/} (bytes against libpng's defaults, CPU time):"
  echo
  build-bench/bench/deskbake_png_options "$workload" frontier
done
