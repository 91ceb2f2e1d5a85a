#!/usr/bin/env bash
# Measures this checkout against an earlier commit in one run. Both versions are built with this
# checkout's bench sources, so they measure the same things the same way; the benchmarks then run
# in turn, several rounds, pinned to one core, and the script prints each figure's median for both
# versions and their ratio (this checkout / the earlier commit).
#
# usage: bench/compare.sh BASE_COMMIT [ROUNDS]
#   GRAVLOK_BENCH_CPU  the core to pin to (default 1)
# The builds go into build-compare/ and are reused by later runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:?usage: bench/compare.sh BASE_COMMIT [ROUNDS]}
rounds=${2:-3}
cpu=${GRAVLOK_BENCH_CPU:-1}
work="$root/build-compare"
commit=$(git -C "$root" rev-parse --verify "$base^{commit}")
for tool in python3 taskset xvfb-run; do
    command -v "$tool" > /dev/null || { echo "bench/compare.sh needs $tool" >&2; exit 1; }
done

src="$work/src-$commit"
if [ ! -d "$src" ]; then
    mkdir -p "$src"
    git -C "$root" archive "$commit" | tar -x -C "$src"
fi
cp "$root"/bench/*.cpp "$root"/bench/CMakeLists.txt "$src/bench/"
install -D -m 644 "$root"/tests/common/TemporaryHome.h "$src/tests/common/TemporaryHome.h" # the benches include it

build() # source folder, build folder
{
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release > "$2.configure.log" 2>&1 \
        || { cat "$2.configure.log"; exit 1; }
    cmake --build "$2" -j "$(nproc)" --target gravlok_bench gravlok_editor_bench > "$2.build.log" 2>&1 \
        || { tail -40 "$2.build.log"; exit 1; }
}
mkdir -p "$work"
echo "building $commit and this checkout ..."
build "$src" "$work/base-$commit"
build "$root" "$work/head"

results="$work/results"
rm -rf "$results"
mkdir -p "$results"
for round in $(seq 1 "$rounds"); do
    for version in head "base-$commit"; do
        name=${version%%-*}
        echo "round $round: $name"
        taskset -c "$cpu" "$work/$version/bench/gravlok_bench" --benchmark_format=json \
            > "$results/$name-processor-$round.json" 2> /dev/null
        xvfb-run -a taskset -c "$cpu" "$work/$version/bench/gravlok_editor_bench" \
            > "$results/$name-editor-$round.txt" 2> /dev/null
    done
done

python3 - "$results" "$rounds" <<'EOF'
import json, re, statistics, sys

results, rounds = sys.argv[1], int(sys.argv[2])

slowest = {}  # (bank case, version): the slowest factory program of each round

def figures(name, round_):
    out = {}
    with open(f"{results}/{name}-processor-{round_}.json") as f:
        for b in json.load(f)["benchmarks"]:
            case = b["name"].split("/")[0]
            if "avg_ms_per_audio_s" in b:
                playing = re.sub(r"(?<=.)([A-Z])", r" \1", case.removeprefix("AllFactoryPrograms")).lower()
                bank = f"factory programs, {playing}"
                out[f"{bank}, average (ms per audio s)"] = b["avg_ms_per_audio_s"]
                out[f"{bank}, slowest (ms per audio s)"] = b["slowest_ms_per_audio_s"]
                slowest.setdefault((bank, name), []).append(b.get("label", "").removeprefix("slowest: "))
            elif "cpu_s_per_audio_s" in b:
                out[f"{case} (ms per audio s)"] = 1000.0 * b["cpu_s_per_audio_s"]
    with open(f"{results}/{name}-editor-{round_}.txt") as f:
        text = f.read()
    m = re.search(r"editor open \(cold, median of 5\): ([\d.]+) ms to construct, ([\d.]+) ms", text)
    if m:
        out["editor open to first paint (ms)"] = float(m.group(2))
    for scale, ms in re.findall(r"LED change at scale (\d): ([\d.]+) ms", text):
        out[f"LED change paint, scale {scale} (ms)"] = float(ms)
    return out

runs = {name: [figures(name, r) for r in range(1, rounds + 1)] for name in ("head", "base")}
print(f"\n{'figure':56} {'before':>10} {'now':>10} {'now/before':>11}")
for key in runs["head"][0]:
    now = statistics.median(r[key] for r in runs["head"])
    before = statistics.median(r[key] for r in runs["base"])
    print(f"{key:56} {before:10.3f} {now:10.3f} {100.0 * now / before:10.1f} %")
print()
for (bank, name), programs in slowest.items():
    print(f"slowest of the {bank}, {'now' if name == 'head' else 'before'}: {', '.join(programs)}")
EOF
