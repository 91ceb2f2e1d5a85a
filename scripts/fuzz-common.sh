# Sourced by run-fuzzers.sh and fuzz-regression.sh: builds the libFuzzer targets with clang in their
# own tree and sets up the sanitizers. Afterwards $fuzz_list names one "<target> <binary>" per line.
#
# Environment: GRAVLOK_FUZZ_BUILD (build tree, default build-fuzz), GRAVLOK_FUZZ_JOBS (parallel
# compile jobs), GRAVLOK_ARTWORK_FROM (the editor's pictures from a tree that has drawn them),
# GRAVLOK_FUZZ_BUILD_ONLY (set: build the targets, then exit).

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GRAVLOK_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${GRAVLOK_FUZZ_JOBS:-$(nproc)}"

find_tool() {
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            command -v "$candidate"
            return 0
        fi
    done
    echo "fuzz: none of $* found" >&2
    return 1
}
cc="$(find_tool clang clang-14)"
cxx="$(find_tool clang++ clang++-14)"

# Ninja, when there is one, for a new tree: it keeps every core busy across targets.
generator=()
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" ${generator[@]+"${generator[@]}"} -DGRAVLOK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DGRAVLOK_ARTWORK_FROM="${GRAVLOK_ARTWORK_FROM:-}" >/dev/null
cmake --build "$build" -j "$jobs"
if [[ -n "${GRAVLOK_FUZZ_BUILD_ONLY:-}" ]]; then
    exit 0
fi

fuzz_list="$build/fuzz-targets.txt"
if [[ ! -s "$fuzz_list" ]] || ! grep -q . "$fuzz_list"; then
    echo "fuzz: no fuzz targets were built" >&2
    exit 1
fi

# Traces with function names and lines: the sanitizers look for llvm-symbolizer on the PATH.
if [[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]]; then
    export PATH="$PATH:/usr/lib/llvm-14/bin"
    export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
fi
# Any sanitizer report ends the run with a crash artefact for the input that caused it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Options every run shares: a slow input is a fault (the readers must return quickly), and so is
# one that needs gigabytes.
fuzz_common_args=(-timeout=25 -rss_limit_mb=4096 -print_final_stats=1)

# The XML readers take up to 1 MiB of text (XmlLimits::maxBytes), but libFuzzer without a bound
# of its own makes inputs of at most 4 kB: their targets get one above the limit (a state adds 9
# bytes of wrapper), so inputs reach it and cross it.
fuzz_target_args() {
    case "$1" in
        state_fuzzer|preset_file_fuzzer) echo "-max_len=1100000" ;;
    esac
}

# The closing lines both scripts print: a count of the targets that passed and failed, and the exit
# status. Arguments: the script's name, the number of targets run, a prefix for the count line, then
# the names of the failed targets.
fuzz_summary() {
    local script=$1 ran=$2 prefix=$3
    shift 3
    if [[ $ran -eq 0 ]]; then
        echo "$script: no target matched" >&2
        return 1
    fi
    echo "$prefix$((ran - $#)) passed, $# failed"
    [[ $# -eq 0 ]]
}
