#!/usr/bin/env bash
# Installs the dependencies, builds the Release VST3 bundle and installs it into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_BUILD_TESTS=OFF
cmake --build build-release --target Gravlok_VST3 -j"$(nproc)"
cmake --install build-release
echo "Installed: $HOME/.vst3/Gravlok 808 Kick Bass Synth.vst3"
