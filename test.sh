#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the unit and
# process tests, a brief run of each benchmark and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)

# Fuzz targets need clang's libFuzzer, so they get a build of their own.
cmake -S . -B build-fuzz -G Ninja -DTESSARY_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j "$jobs"

cmake -S . -B build -G Ninja -DTESSARY_FUZZ_BUILD_DIR="$PWD/build-fuzz" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
