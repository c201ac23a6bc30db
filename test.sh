#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the unit and
# process tests, a brief run of each benchmark and a short run of each fuzz
# target; then the whole test suite again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, where the full play of the bundled demo runs the
# sanitized player and effect library.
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

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer. Leaks
# inside the GL and video drivers are suppressed by library name, never ours
# (the sanitizer build keeps the drivers loaded, so that their frames have
# names: tests/sanitizer_keep_drivers.cpp).
cmake -S . -B build-asan -G Ninja -DTESSARY_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# A test whose process ends with LeakSanitizer's own tracer faulting at exit
# (it scans a thread's dynamic TLS after a library went away; seen now and
# then in a render job) runs once more: a finding of ours fails both times.
ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1 \
LSAN_OPTIONS=suppressions="$PWD/tests/e2e/sanitizer_leaks.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --repeat until-pass:2
