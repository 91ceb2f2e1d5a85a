#!/usr/bin/env bash
# scripts/build-and-install.sh as sudo runs it: as root, with SUDO_USER naming a user of a test
# account made for the run. It must refuse before it changes anything, and build and install with
# that user's rights alone. Stand-ins for cmake and the dependency installer record who ran them and
# do the file work the real ones would, so nothing is compiled. Needs root; skipped otherwise.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    echo "sudo-install-test: skipped (needs root)"
    exit 0
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
bundle="Gravlok 808 Kick Bass Synth.vst3"
user=gravlok-sudo-test

work=$(mktemp -d)
chmod 755 "$work"
cleanup()
{
    userdel -r "$user" > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
userdel -r "$user" > /dev/null 2>&1 || true # left by an interrupted run
useradd --create-home --home-dir "$work/home" "$user"
group=$(id -gn "$user")

log="$work/log"
mkdir "$work/bin"
cat > "$work/bin/cmake" << 'EOF'
#!/usr/bin/env bash
set -euo pipefail
echo "$(id -un) cmake $1" >> "$STANDIN_LOG"
case "$1" in
    -S) mkdir -p build-release
        for argument in "$@"; do
            case "$argument" in -DGRAVLOK_VST3_INSTALL_DIR=*) echo "${argument#*=}" > build-release/dest ;; esac
        done ;;
    --build) touch build-release/built ;;
    --install) dest=$(cat build-release/dest)
        mkdir -p "$dest/Gravlok 808 Kick Bass Synth.vst3"
        touch "$dest/Gravlok 808 Kick Bass Synth.vst3/installed" build-release/install_manifest.txt ;;
esac
EOF
chmod 755 "$work/bin/cmake"

# A checkout with the real script and a stand-in dependency installer, owned by `owner`, with a
# build-release/ that an earlier run as root left behind. The installer notes whether
# build-release/ is still there when it runs.
make_checkout() # folder, owner
{
    mkdir -p "$1/scripts" "$1/build-release/CMakeFiles"
    cp "$source_dir/scripts/build-and-install.sh" "$1/scripts/"
    cat > "$1/scripts/install-deps.sh" << 'EOF'
#!/usr/bin/env bash
echo "$(id -un) install-deps$([ ! -e build-release ] || echo ' with build-release')" >> "$STANDIN_LOG"
EOF
    touch "$1/build-release/CMakeCache.txt"
    chown -R "$2" "$1"
    chown -R root:root "$1/build-release"
}

# A folder of root's outside every checkout, which links in or as build-release lead to.
outside="$work/outside"
mkdir -p "$outside/sub"
touch "$outside/sub/marker"
outside_untouched() { [ -e "$outside/sub/marker" ] && owned_by root "$outside"; }

# Turns the build-release/ make_checkout leaves (all root's) into the named shape.
shape_build_release() # checkout, shape
{
    local folder="$1/build-release"
    case "$2" in
        root) ;;
        mixed) # the user's, but for a folder of root's and a link to another one
            chown "$user:$group" "$folder" "$folder/CMakeCache.txt"
            ln -s "$outside" "$folder/outside"
            chown -h "$user:$group" "$folder/outside" ;;
        own) chown -R "$user:$group" "$folder" ;;
        link) rm -rf "$folder"; ln -s "$outside" "$folder"; chown -h "$user:$group" "$folder" ;;
        file) rm -rf "$folder"; touch "$folder"; chown "$user:$group" "$folder" ;;
    esac
}

run_script() # checkout; prints the script's messages
{
    : > "$log"
    chmod 666 "$log"
    (cd "$1" && PATH="$work/bin:$PATH" STANDIN_LOG="$log" SUDO_USER="$user" bash scripts/build-and-install.sh 2>&1)
}

failures=0
check() # description, then a test command
{
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}
owned_by() { [ -z "$(find "$2" ! -user "$1" -print -quit)" ]; }

# A checkout the user cannot write: refused before the dependencies, the build folder or anything
# else is touched.
make_checkout "$work/roots" root
if output=$(run_script "$work/roots"); then status=0; else status=$?; fi
check "refuses a checkout the user cannot write" [ "$status" -eq 1 ]
check "says why" grep -q "cannot write to $work/roots" <<< "$output"
check "runs nothing before refusing" [ ! -s "$log" ]
check "build-release/ keeps its owner" owned_by root "$work/roots/build-release"
check "nothing installed" [ ! -e "$work/home/.vst3" ]

# The user's own checkout: a build folder that is all theirs is kept; one with anything of root's
# in it is removed before the dependencies are installed and made again by the user's configure,
# with nothing followed through links. The build and the install run as the user, and the bundle
# lands in their ~/.vst3.
for shape in root mixed own; do
    checkout="$work/home/$shape"
    make_checkout "$checkout" "$user:$group"
    shape_build_release "$checkout" "$shape"
    if output=$(run_script "$checkout"); then status=0; else status=$?; fi
    deps="root install-deps" cache=absent
    [ "$shape" != own ] || { deps="root install-deps with build-release"; cache=present; }
    check "$shape build-release/: installs" [ "$status" -eq 0 ]
    check "$shape build-release/: reports the folder" grep -qF "Installed: $work/home/.vst3/$bundle" <<< "$output"
    check "$shape build-release/: dependencies as root, build and install as the user" \
        diff <(printf '%s\n' "$deps" "$user cmake -S" "$user cmake --build" "$user cmake --install") "$log"
    check "$shape build-release/: is the user's after" owned_by "$user" "$checkout/build-release"
    check "$shape build-release/: old contents $cache" \
        [ "$([ -e "$checkout/build-release/CMakeCache.txt" ] && echo present || echo absent)" = "$cache" ]
    check "$shape build-release/: nothing outside the checkout touched" outside_untouched
done
check "the bundle is the user's" owned_by "$user" "$work/home/.vst3"

# A build-release that is not a folder, or a link to a folder of root's: refused before anything
# runs, and neither it nor where it leads is changed.
for shape in link file; do
    checkout="$work/home/$shape"
    make_checkout "$checkout" "$user:$group"
    shape_build_release "$checkout" "$shape"
    before=$(stat -c '%F %U' "$checkout/build-release")
    if output=$(run_script "$checkout"); then status=0; else status=$?; fi
    check "build-release $shape: refused" [ "$status" -eq 1 ]
    check "build-release $shape: says why" grep -qF "$checkout/build-release is" <<< "$output"
    check "build-release $shape: runs nothing" [ ! -s "$log" ]
    check "build-release $shape: left as it was" [ "$(stat -c '%F %U' "$checkout/build-release")" = "$before" ]
    check "build-release $shape: nothing outside the checkout touched" outside_untouched
done

# ~/.vst3 leading to a folder the user cannot write: the install fails with the user's rights and
# writes nothing there.
rm -rf "$work/home/.vst3"
mkdir "$work/rootonly"
ln -s "$work/rootonly" "$work/home/.vst3"
if output=$(run_script "$work/home/own"); then status=0; else status=$?; fi
check "an install through a link to a folder of root's fails" [ "$status" -ne 0 ]
check "and writes nothing there" [ -z "$(ls -A "$work/rootonly")" ]

[ "$failures" -eq 0 ] || { echo "sudo-install-test: $failures failed"; exit 1; }
echo "sudo-install-test: passed"
