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
clear_build=0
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
    # A build folder that is all theirs is kept, so the build stays incremental (a link to one
    # too: they build through it with their own rights). One holding anything of root's or another
    # user's is a leftover of a run as root: it is removed below and the user's configure makes it
    # again. find does not follow links inside the folder; -H follows build-release itself only.
    if [ -e build-release ] || [ -L build-release ]; then
        if [ ! -d build-release ]; then
            refuse "$PWD/build-release is not a folder; remove it, or run the script as root without sudo"
        fi
        if ! stray=$(find -H build-release ! -user "$owner" -print -quit); then
            refuse "cannot read all of $PWD/build-release; remove it, or run the script as root without sudo"
        fi
        if [ -z "$stray" ]; then
            if ! runuser -u "$owner" -- test -w build-release; then
                refuse "$owner, who ran sudo, cannot write to $PWD/build-release;" \
                    "remove it, or run the script as root without sudo"
            fi
        elif [ -L build-release ]; then
            # Where the link leads is not the checkout's to clear.
            refuse "$PWD/build-release is a link to a folder that is not all $owner's;" \
                "remove the link, or run the script as root without sudo"
        else
            clear_build=1
        fi
    fi
    dest="$home/.vst3"
elif [ "$(id -u)" -eq 0 ]; then
    dest=/usr/local/lib/vst3
else
    dest="$HOME/.vst3"
fi

# The leftover build folder goes before the dependencies, so a failure here installs nothing. Root
# removes it rather than handing it over with chown -R, which the user could steer by swapping in
# links of their own while it walks: rm -r unlinks links without following them (build-release
# itself too, should it have become one since the check), and --one-file-system keeps it off
# anything mounted inside.
if [ "$clear_build" -eq 1 ] && ! rm -rf --one-file-system -- build-release; then
    refuse "could not remove all of $PWD/build-release; remove the rest and run again"
fi

[ "$(id -u)" -ne 0 ] || bash scripts/install-deps.sh

# Through sudo the build and the install run as the user who ran it: a build folder owned by root
# would make their next build fail, and their ~/.vst3 may lead anywhere, so it is written with their
# rights alone.
as_builder=()
[ -z "$owner" ] || as_builder=(runuser -u "$owner" --)

"${as_builder[@]}" cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_BUILD_TESTS=OFF \
    -DGRAVLOK_VST3_INSTALL_DIR="$dest"
"${as_builder[@]}" cmake --build build-release --target Gravlok_VST3 -j"$(nproc)"
"${as_builder[@]}" cmake --install build-release
echo "Installed: $dest/$bundle"
