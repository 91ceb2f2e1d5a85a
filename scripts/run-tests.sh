#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in, tests and benchmark, and runs every test: the
# install script through sudo, unit and hosted-bundle tests (editor tests on a virtual display), the
# editor lifecycle tests, the tests of file names and numbers from outside and the editor in a session
# whose folders are named in other bytes again under AddressSanitizer, the concurrent state save under
# ThreadSanitizer, then the fuzz targets for a fixed number of runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
# The install script as sudo runs it, with stand-ins for the build: it refuses before it changes
# anything, and builds and installs with the rights of the user who ran sudo.
bash tests/install/sudo-install-test.sh
# Sanitizer traces with function names and lines.
export PATH="$PATH:/usr/lib/llvm-14/bin"
jobs=$(nproc)
display=(xvfb-run -a -s "-screen 0 1920x1600x24")

# A new tree is made for Ninja, which keeps every core busy across targets; one made earlier keeps
# its generator.
configure() # build folder, then CMake arguments
{
    local tree=$1
    shift
    local generator=()
    [[ -f "$tree/CMakeCache.txt" ]] || generator=(-G Ninja)
    cmake -S . -B "$tree" ${generator[@]+"${generator[@]}"} "$@" > /dev/null
}

configure build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
"${display[@]}" ctest --test-dir build --output-on-failure -j"$jobs"

# The sanitizer and fuzz trees take the editor's pictures from this tree instead of drawing them
# again, and build only what they run. They are built side by side: each ends on a few long
# framework files, and together they keep every core busy.
export GRAVLOK_ARTWORK_FROM="$PWD/build/resources/artwork"
configure build-asan -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_SANITIZE=ON -DGRAVLOK_ARTWORK_FROM="$GRAVLOK_ARTWORK_FROM"
configure build-tsan -DCMAKE_BUILD_TYPE=Release -DGRAVLOK_TSAN=ON -DGRAVLOK_ARTWORK_FROM="$GRAVLOK_ARTWORK_FROM"
logs=build/logs
mkdir -p "$logs"
cmake --build build-asan --target editor_lifecycle_tests outside_input_tests environment_tests -j"$jobs" > "$logs/build-asan.log" 2>&1 &
asan=$!
cmake --build build-tsan --target concurrency_tests -j"$jobs" > "$logs/build-tsan.log" 2>&1 &
tsan=$!
GRAVLOK_FUZZ_BUILD_ONLY=1 bash scripts/fuzz-regression.sh > "$logs/build-fuzz.log" 2>&1 &
fuzz=$!
built=1
for tree in asan tsan fuzz; do
    if ! wait "${!tree}"; then
        tail -n 60 "$logs/build-$tree.log"
        echo "run-tests: the $tree tree did not build (log: $logs/build-$tree.log)"
        built=0
    fi
done
[[ $built -eq 1 ]]

# Editor open/close cycles while playing, file names and numbers from outside, and the editor in a
# session whose folders are named in other bytes, once more under AddressSanitizer and UBSan.
for program in editor_lifecycle_tests outside_input_tests environment_tests; do
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        "${display[@]}" "build-asan/tests/$program"
done

# Saving from a host's own thread while the message and audio threads work, under ThreadSanitizer.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
    "${display[@]}" build-tsan/tests/concurrency_tests

# Fuzz targets under AddressSanitizer and UBSan, deterministic: the committed inputs, then a fixed
# number of runs from a fixed seed (random exploration is scripts/run-fuzzers.sh).
bash scripts/fuzz-regression.sh
