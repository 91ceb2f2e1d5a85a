#!/usr/bin/env bash
# Installs the dependencies, builds the Release VST3 bundle and installs it where hosts look:
#   run as root (not through sudo)  -> /usr/local/lib/vst3, seen by every user's host
#   run through sudo                -> ~/.vst3 of the user who ran sudo, owned by that user
#   run as a normal user            -> ~/.vst3 (the dependencies must already be installed)
set -euo pipefail
cd "$(dirname "$0")/.."

bundle="Gravlok 808 Kick Bass Synth.vst3"
owner=""
if [ "$(id -u)" -eq 0 ]; then
    if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        owner=$SUDO_USER
        dest="$(getent passwd "$owner" | cut -d: -f6)/.vst3"
    else
        dest=/usr/local/lib/vst3
    fi
    bash scripts/install-deps.sh
else
    dest="$HOME/.vst3"
fi

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_BUILD_TESTS=OFF \
    -DGRAVLOK_VST3_INSTALL_DIR="$dest"
cmake --build build-release --target Gravlok_VST3 -j"$(nproc)"

created_dest=0
[ -d "$dest" ] || created_dest=1
cmake --install build-release
if [ -n "$owner" ]; then
    group=$(id -gn "$owner")
    chown -R "$owner:$group" "$dest/$bundle"
    [ "$created_dest" -eq 0 ] || chown "$owner:$group" "$dest"
fi
echo "Installed: $dest/$bundle"
