#!/usr/bin/env bash
# Fills a folder with the fuzzer's starting corpus: small images of every
# kind written by make_seed_corpus, the PngSuite images, and every crasher
# kept as a regression fixture. Usage: make_seed_corpus.sh BUILD_DIR FOLDER
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
corpus="$2"
mkdir -p "$corpus"
"$build/fuzz/make_seed_corpus" "$corpus"
cp "$root"/tests/data/pngsuite/*.png "$corpus"/
find "$root/tests/data/crashers" -type f ! -name README -exec cp {} "$corpus"/ \;
