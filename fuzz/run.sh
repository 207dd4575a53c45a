#!/usr/bin/env bash
# Builds the image loader's fuzz target with clang (libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz/ and
# fuzzes it for SECONDS (60 by default), starting from the seed corpus: small
# images of every kind, the PngSuite files and every kept crasher. The first
# crash, leak, hang (10 s) or memory blow-up (2 GB) fails the script; the
# input behind it is left in build-fuzz/artifacts/.
# Usage: fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
# llvm brings llvm-symbolizer, which turns a finding's stack into names.
bash scripts/install-deps.sh clang libclang-rt-14-dev llvm $(grep -v '^#' scripts/packages.txt)
cmake --preset fuzz
cmake --build build-fuzz -j"$(nproc)" --target image_load_fuzzer make_seed_corpus
rm -rf build-fuzz/seeds build-fuzz/corpus
mkdir -p build-fuzz/corpus build-fuzz/artifacts
bash fuzz/make_seed_corpus.sh build-fuzz build-fuzz/seeds
build-fuzz/fuzz/image_load_fuzzer -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus build-fuzz/seeds
