#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in, tests and benchmark, and runs every test:
# unit and hosted-bundle tests (editor tests on a virtual display), the editor lifecycle tests again
# under AddressSanitizer, the concurrent state save under ThreadSanitizer, then the fuzz targets for
# a fixed number of runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
# Sanitizer traces with function names and lines.
export PATH="$PATH:/usr/lib/llvm-14/bin"
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
xvfb-run -a -s "-screen 0 1920x1600x24" ctest --test-dir build --output-on-failure -j"$jobs"

# The sanitizer and fuzz trees take the editor's pictures from this tree instead of drawing them
# again, and build only what they run.
export GRAVLOK_ARTWORK_FROM="$PWD/build/resources/artwork"

# Editor open/close cycles while playing, once more under AddressSanitizer and UBSan.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_SANITIZE=ON -DGRAVLOK_ARTWORK_FROM="$GRAVLOK_ARTWORK_FROM"
cmake --build build-asan --target editor_tests -j"$jobs"
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    xvfb-run -a -s "-screen 0 1920x1600x24" build-asan/tests/editor_tests --gtest_filter='EditorLifecycle.*'

# Saving from a host's own thread while the message and audio threads work, under ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_TSAN=ON -DGRAVLOK_ARTWORK_FROM="$GRAVLOK_ARTWORK_FROM"
cmake --build build-tsan --target concurrency_tests -j"$jobs"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
    xvfb-run -a -s "-screen 0 1920x1600x24" build-tsan/tests/concurrency_tests

# Fuzz targets under AddressSanitizer and UBSan, deterministic: the committed inputs, then a fixed
# number of runs from a fixed seed (random exploration is scripts/run-fuzzers.sh).
bash scripts/fuzz-regression.sh
