#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in, tests and benchmark, and runs every test:
# unit and hosted-bundle tests (editor tests on a virtual display), then the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
xvfb-run -a -s "-screen 0 1920x1600x24" ctest --test-dir build --output-on-failure -j"$jobs"
if [ -f scripts/run-fuzzers.sh ]; then
    bash scripts/run-fuzzers.sh
fi
