#!/usr/bin/env bash
# Random exploration: builds the libFuzzer targets and runs each one for a bounded time from a seed
# of its own choosing, printed first so a run can be repeated. Run it before resolving anything that
# touches a reader; every input it finds goes into tests/fuzz/corpus/<target>/ with its fix.
# Exits non-zero when a target fails to build, crashes, leaks, times out or breaks an invariant.
#
#   scripts/run-fuzzers.sh [seconds-per-target] [target...]
#
# Environment: GRAVLOK_FUZZ_SEED (repeat a run), GRAVLOK_FUZZ_BUILD, GRAVLOK_FUZZ_JOBS (see
# fuzz-common.sh). Seeds come from tests/fuzz/corpus/<target>/ and, when present, a dictionary from
# tests/fuzz/<target>.dict; new inputs and crash artefacts stay in the build tree.
set -euo pipefail

seconds="${1:-60}"
shift || true
seed="${GRAVLOK_FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
echo "run-fuzzers: seed $seed, ${seconds}s per target"

source "$(dirname "${BASH_SOURCE[0]}")/fuzz-common.sh"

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
    args=("${fuzz_common_args[@]}" $(fuzz_target_args "$name") -seed="$seed" -max_total_time="$seconds"
          -artifact_prefix="$artifacts/")
    if [[ -f "$root/tests/fuzz/$name.dict" ]]; then
        args+=(-dict="$root/tests/fuzz/$name.dict")
    fi
    dirs=("$corpus")
    if [[ -d "$root/tests/fuzz/corpus/$name" ]]; then
        dirs+=("$root/tests/fuzz/corpus/$name")
    fi

    echo "== $name: ${seconds}s, seed $seed"
    ran=$((ran + 1))
    if "$binary" "${args[@]}" "${dirs[@]}" >"$build/fuzz-$name.log" 2>&1; then
        tail -n 12 "$build/fuzz-$name.log" | grep -E '^(stat::|Done|INFO: fuzzed)' || true
        echo "== $name: passed"
    else
        tail -n 60 "$build/fuzz-$name.log"
        echo "== $name: FAILED (seed $seed, log: $build/fuzz-$name.log, inputs: $artifacts)"
        failed+=("$name")
    fi
done <"$fuzz_list"

fuzz_summary run-fuzzers "$ran" "seed $seed: " ${failed[@]+"${failed[@]}"}
