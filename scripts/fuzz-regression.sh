#!/usr/bin/env bash
# The test command's fuzz stage, bounded by inputs, not time: builds the libFuzzer targets, replays
# every committed input of tests/fuzz/corpus/<target>/, then fuzzes each target from that corpus
# with a fixed seed for a fixed number of inputs, starting from an empty scratch corpus each time.
# No clock and no random seed decide the outcome. (The framework's timer threads can nudge coverage
# a little from run to run; whatever fails is a real fault, its input kept as an artefact.)
# Random, time-bounded exploration is scripts/run-fuzzers.sh.
# Exits non-zero when a target fails to build, crashes, leaks, times out or breaks an invariant.
#
#   scripts/fuzz-regression.sh [target...]
#
# Environment: GRAVLOK_FUZZ_BUILD, GRAVLOK_FUZZ_JOBS (see fuzz-common.sh), GRAVLOK_FUZZ_PARALLEL
# (targets run at once; default: the number of cores).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/fuzz-common.sh"

# Fixed inputs per target, each a minute or two on one core of a small machine: a state or preset
# input builds a whole processor (and the largest are a megabyte), a sample analysis runs pitch and
# envelope searches.
seed=1808
runs_for() {
    case "$1" in
        clone_analysis_fuzzer) echo 600 ;;
        preset_file_fuzzer) echo 8000 ;;
        state_fuzzer) echo 4000 ;;
        mp3_header_fuzzer) echo 200000 ;;
        text_fuzzer) echo 80000 ;;
        *) echo 1000 ;;
    esac
}

# One target, its output kept in a report file that the script prints when every target is done.
run_target() {
    local name=$1 binary=$2
    local committed="$root/tests/fuzz/corpus/$name"
    local artifacts="$build/fuzz-regression/$name/artifacts"
    local scratch="$build/fuzz-regression/$name/corpus"
    local log="$build/fuzz-regression/$name.log"
    local report="$build/fuzz-regression/$name.report"
    rm -rf "$scratch" "$artifacts"
    mkdir -p "$scratch" "$artifacts"
    local inputs=()
    if [[ -d "$committed" ]]; then
        mapfile -t inputs < <(find "$committed" -type f | LC_ALL=C sort)
    fi
    local runs
    runs="$(runs_for "$name")"
    local args=("${fuzz_common_args[@]}" $(fuzz_target_args "$name") -artifact_prefix="$artifacts/")
    if [[ -f "$root/tests/fuzz/$name.dict" ]]; then
        args+=(-dict="$root/tests/fuzz/$name.dict")
    fi

    echo "== $name: ${#inputs[@]} committed inputs, then $runs runs from seed $seed"
    local start=$SECONDS
    if { [[ ${#inputs[@]} -eq 0 ]] || "$binary" "${args[@]}" "${inputs[@]}"; } >"$log" 2>&1 \
        && "$binary" "${args[@]}" -seed="$seed" -runs="$runs" "$scratch" ${inputs[@]:+"$committed"} >>"$log" 2>&1; then
        echo "== $name: passed in $((SECONDS - start))s" >"$report"
    else
        { tail -n 60 "$log"; echo "== $name: FAILED (log: $log, inputs: $artifacts)"; } >"$report"
    fi
}

# The targets are independent processes, one core each: they run side by side, as many at a time
# as there are cores (GRAVLOK_FUZZ_PARALLEL). Each one's outcome is the same either way.
parallel="${GRAVLOK_FUZZ_PARALLEL:-$(nproc)}"
names=()
while read -r name binary; do
    [[ -n "$name" ]] || continue
    if [[ $# -gt 0 ]] && [[ " $* " != *" $name "* ]]; then
        continue
    fi
    while [[ $(jobs -rp | wc -l) -ge $parallel ]]; do
        wait -n || true
    done
    mkdir -p "$build/fuzz-regression"
    rm -f "$build/fuzz-regression/$name.report"
    run_target "$name" "$binary" &
    names+=("$name")
done <"$fuzz_list"
wait

failed=()
for name in ${names[@]+"${names[@]}"}; do
    report="$build/fuzz-regression/$name.report"
    if [[ -f "$report" ]]; then
        cat "$report"
    else
        echo "== $name: FAILED (no report)"
    fi
    if [[ ! -f "$report" ]] || ! grep -q "^== $name: passed" "$report"; then
        failed+=("$name")
    fi
done

fuzz_summary fuzz-regression "${#names[@]}" "" ${failed[@]+"${failed[@]}"}
