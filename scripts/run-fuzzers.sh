#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own tree and runs each one for a bounded time.
# Exits non-zero when a target fails to build, crashes, leaks, times out or breaks an invariant.
#
#   scripts/run-fuzzers.sh [seconds-per-target] [target...]
#
# Environment: GRAVLOK_FUZZ_BUILD (build tree, default build-fuzz), GRAVLOK_FUZZ_JOBS (parallel
# compile jobs). Seeds come from tests/fuzz/corpus/<target>/ and, when present, a dictionary from
# tests/fuzz/<target>.dict; new inputs and crash artefacts stay in the build tree.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GRAVLOK_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
jobs="${GRAVLOK_FUZZ_JOBS:-$(nproc)}"

find_tool() {
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            command -v "$candidate"
            return 0
        fi
    done
    echo "run-fuzzers: none of $* found" >&2
    return 1
}
cc="$(find_tool clang clang-14)"
cxx="$(find_tool clang++ clang++-14)"

cmake -S "$root" -B "$build" -DGRAVLOK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j "$jobs"

list="$build/fuzz-targets.txt"
if [[ ! -s "$list" ]] || ! grep -q . "$list"; then
    echo "run-fuzzers: no fuzz targets were built" >&2
    exit 1
fi

# Any sanitizer report ends the run with a crash artefact for the input that caused it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
ran=0
while read -r name binary; do
    [[ -n "$name" ]] || continue
    if [[ $# -gt 0 ]] && [[ " $* " != *" $name "* ]]; then
        continue
    fi

    corpus="$build/fuzz-corpus/$name"
    artifacts="$build/fuzz-artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1
          -artifact_prefix="$artifacts/")
    if [[ -f "$root/tests/fuzz/$name.dict" ]]; then
        args+=(-dict="$root/tests/fuzz/$name.dict")
    fi
    dirs=("$corpus")
    if [[ -d "$root/tests/fuzz/corpus/$name" ]]; then
        dirs+=("$root/tests/fuzz/corpus/$name")
    fi

    echo "== $name: ${seconds}s"
    ran=$((ran + 1))
    if "$binary" "${args[@]}" "${dirs[@]}" >"$build/fuzz-$name.log" 2>&1; then
        tail -n 12 "$build/fuzz-$name.log" | grep -E '^(stat::|Done|INFO: fuzzed)' || true
        echo "== $name: passed"
    else
        tail -n 60 "$build/fuzz-$name.log"
        echo "== $name: FAILED (log: $build/fuzz-$name.log, inputs: $artifacts)"
        failed+=("$name")
    fi
done <"$list"

if [[ $ran -eq 0 ]]; then
    echo "run-fuzzers: no target matched: $*" >&2
    exit 1
fi
echo "$((ran - ${#failed[@]})) passed, ${#failed[@]} failed"
[[ ${#failed[@]} -eq 0 ]]
