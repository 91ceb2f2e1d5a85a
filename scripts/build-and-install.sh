#!/usr/bin/env bash
# Installs the dependencies, builds the Release VST3 bundle and installs it where hosts look:
#   run as root (not through sudo)  -> /usr/local/lib/vst3, seen by every user's host
#   run through sudo                -> ~/.vst3 of the user who ran sudo, owned by that user; the
#                                      build runs as that user, so build-release/ stays theirs
#   run as a normal user            -> ~/.vst3 (the dependencies must already be installed)
set -euo pipefail
cd "$(dirname "$0")/.."

bundle="Gravlok 808 Kick Bass Synth.vst3"
owner=""
if [ "$(id -u)" -eq 0 ]; then
    if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        owner=$SUDO_USER
        home=$(getent passwd "$owner" | cut -d: -f6 || true)
        if [ -z "$home" ] || [ ! -d "$home" ]; then
            echo "build-and-install: cannot find the home folder of $owner, who ran sudo, to install into" \
                "its .vst3 folder; run the script as root without sudo to install for every user" >&2
            exit 1
        fi
        dest="$home/.vst3"
    else
        dest=/usr/local/lib/vst3
    fi
    bash scripts/install-deps.sh
else
    dest="$HOME/.vst3"
fi

# Through sudo the build runs as the user who ran it: a build folder owned by root would make their
# next build fail. One left behind by an earlier run as root is handed back to them first.
as_builder=()
if [ -n "$owner" ]; then
    group=$(id -gn "$owner")
    [ ! -e build-release ] || chown -R "$owner:$group" build-release
    if ! runuser -u "$owner" -- test -w .; then
        echo "build-and-install: $owner, who ran sudo, cannot write to $PWD, where the build goes;" \
            "run the script from a checkout of theirs, or as root without sudo" >&2
        exit 1
    fi
    as_builder=(runuser -u "$owner" --)
fi

"${as_builder[@]}" cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_BUILD_TESTS=OFF \
    -DGRAVLOK_VST3_INSTALL_DIR="$dest"
"${as_builder[@]}" cmake --build build-release --target Gravlok_VST3 -j"$(nproc)"

created_dest=0
[ -d "$dest" ] || created_dest=1
cmake --install build-release
if [ -n "$owner" ]; then
    # The install writes its manifest into the build folder.
    chown -R "$owner:$group" build-release "$dest/$bundle"
    [ "$created_dest" -eq 0 ] || chown "$owner:$group" "$dest"
fi
echo "Installed: $dest/$bundle"
