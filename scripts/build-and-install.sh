#!/usr/bin/env bash
# Installs the dependencies, builds the Release VST3 bundle and installs it where hosts look:
#   run as root (not through sudo)  -> /usr/local/lib/vst3, seen by every user's host
#   run through sudo                -> ~/.vst3 of the user who ran sudo; the build and the install
#                                      run as that user, so build-release/ and the bundle are theirs
#   run as a normal user            -> ~/.vst3 (the dependencies must already be installed)
set -euo pipefail
cd "$(dirname "$0")/.."

bundle="Gravlok 808 Kick Bass Synth.vst3"
refuse()
{
    echo "build-and-install: $*" >&2
    exit 1
}

owner=""
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    owner=$SUDO_USER
fi

# Through sudo, everything that could refuse is checked before anything changes.
hand_back=0
if [ -n "$owner" ]; then
    home=$(getent passwd "$owner" | cut -d: -f6 || true)
    if [ -z "$home" ] || [ ! -d "$home" ]; then
        refuse "cannot find the home folder of $owner, who ran sudo, to install into its .vst3 folder;" \
            "run the script as root without sudo to install for every user"
    fi
    if ! runuser -u "$owner" -- test -w .; then
        refuse "$owner, who ran sudo, cannot write to $PWD, where the build goes;" \
            "run the script from a checkout of theirs, or as root without sudo"
    fi
    if [ -e build-release ] || [ -L build-release ]; then
        if [ -d build-release ] && [ ! -L build-release ] && [ "$(stat -c %u build-release)" -eq 0 ]; then
            hand_back=1 # left by an earlier run as root
        elif ! runuser -u "$owner" -- test -w build-release; then
            refuse "$owner, who ran sudo, cannot write to $PWD/build-release;" \
                "remove it, or run the script as root without sudo"
        fi
    fi
    dest="$home/.vst3"
elif [ "$(id -u)" -eq 0 ]; then
    dest=/usr/local/lib/vst3
else
    dest="$HOME/.vst3"
fi

[ "$(id -u)" -ne 0 ] || bash scripts/install-deps.sh

# Through sudo the build and the install run as the user who ran it: a build folder owned by root
# would make their next build fail, and their ~/.vst3 may lead anywhere, so it is written with their
# rights alone. A build folder that an earlier run as root left behind is handed back to them first;
# -P keeps the walk from following links.
as_builder=()
if [ -n "$owner" ]; then
    [ "$hand_back" -eq 0 ] || chown -R -P "$owner:$(id -gn "$owner")" -- build-release
    as_builder=(runuser -u "$owner" --)
fi

"${as_builder[@]}" cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_BUILD_TESTS=OFF \
    -DGRAVLOK_VST3_INSTALL_DIR="$dest"
"${as_builder[@]}" cmake --build build-release --target Gravlok_VST3 -j"$(nproc)"
"${as_builder[@]}" cmake --install build-release
echo "Installed: $dest/$bundle"
