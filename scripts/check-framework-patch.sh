#!/usr/bin/env bash
# Checks how configure treats the framework it patches, on a scratch copy of the installed framework
# (its modules and its CMake package, pointed at each other), in a scratch build tree:
#   1. a framework changed in place, its file keeping an old time as a package update leaves it,
#      reaches an existing build tree at its next configure: the copy is made again and the object
#      built from the changed file is out of date;
#   2. a context line of the patch changed in the framework (which patch's default fuzz would step
#      over) stops configure with its message, and the tree configures again once the line is back.
# Not part of the test command: it configures twice and compiles one framework module (a minute or
# two, once more for the changed file). Needs the build dependencies (scripts/install-deps.sh --tests, for Ninja).
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

package=$(ls -d /usr/lib/*/cmake/JUCE-* | head -n 1)
modules=$(sed -n 's/^set(JUCE_MODULES_DIR "\([^"]*\)".*/\1/p' "$package/JUCEConfig.cmake")
[[ -d "$modules" ]] || { echo "no JUCE modules found for $package"; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/gravlok-patch-check-XXXXXX")
trap '[[ -n "${KEEP_SCRATCH:-}" ]] || rm -rf "$scratch"' EXIT
cp -a "$modules" "$scratch/modules"
mkdir -p "$scratch/cmake"
cp -a "$package" "$scratch/cmake/"
scratch_package="$scratch/cmake/$(basename "$package")"
sed -i "s|$modules|$scratch/modules|g; s|$package|$scratch_package|g" "$scratch_package"/*.cmake
tree="$scratch/build"

configure() # prints configure's output; its status is configure's
{
    cmake -S "$checkout" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$scratch_package" 2>&1
}
fail() { echo "FAILED: $*"; exit 1; }

echo "== A fresh tree configures against the scratch framework"
configure > "$scratch/configure.log" || { cat "$scratch/configure.log"; fail "configure"; }
grep -q "$tree/juce-modules" "$tree/build.ninja" || fail "the tree does not compile the copy"
! grep -q "$modules/" "$tree/build.ninja" || fail "the tree names the installed modules"

echo "== 1. A framework file changed in place, keeping an old time"
object=$(ninja -C "$tree" -t targets all | sed -n 's/^\(.*juce_core\.cpp\.o\): .*/\1/p' | head -n 1)
[[ -n "$object" ]] || fail "no object built from juce_core.cpp"
ninja -C "$tree" "$object" > /dev/null
printf '// changed in place\r\n' >> "$scratch/modules/juce_core/juce_core.cpp"
touch -d 2001-01-01 "$scratch/modules/juce_core/juce_core.cpp"
configure > "$scratch/configure.log" || { cat "$scratch/configure.log"; fail "configure after the change"; }
grep "Copying the framework" "$scratch/configure.log" || fail "the copy was not made again"
tail -c 40 "$tree/juce-modules/juce_core/juce_core.cpp" | grep -q "changed in place" || fail "the copy lacks the change"
rebuilt=$(ninja -C "$tree" "$object" | grep -c "Building CXX object $object" || true)
[[ "$rebuilt" -eq 1 ]] || fail "the object built from the old framework is taken as up to date"
echo "   $object is compiled again"
configure > "$scratch/configure.log"
! grep -q "Copying the framework" "$scratch/configure.log" || fail "the copy was made again with nothing changed"
echo "   an unchanged framework keeps the copy"

echo "== 2. A context line of the patch changed in the framework"
patch_file="$checkout/cmake/juce-patches/text-any-bytes.patch"
target=$(sed -n 's|^+++ b/\([^[:space:]]*\).*|\1|p' "$patch_file" | head -n 1)
first=$(sed -n 's/^@@ -\([0-9]*\),.*/\1/p' "$patch_file" | head -n 1) # the hunk's first line, a context line
file="$scratch/modules/$target"
echo "   $target line $first: $(sed -n "${first}p" "$file" | tr -d '\r')"
cp "$file" "$scratch/original"
sed -i "${first}s|\(\r\?\)\$| // changed\1|" "$file" # a comment at its end, before a CR LF's CR
default=$(cd "$scratch/modules" && patch -p1 --batch --forward --dry-run -i "$patch_file" 2>&1 || true)
echo "   patch with its default fuzz: $(grep -m1 -o 'with fuzz [0-9]*' <<< "$default" || echo 'no fuzz needed')"
if configure > "$scratch/configure.log"; then
    fail "configure went on with a context line changed"
fi
tr -s " \n" " " < "$scratch/configure.log" | grep -q "does not apply to the JUCE modules" || { cat "$scratch/configure.log"; fail "no message"; }
grep -m1 "hunks\? FAILED" "$scratch/configure.log" | sed "s/^/   configure stopped: /"
[[ ! -e "$tree/juce-modules" ]] || fail "a half-patched copy was left"
cp "$scratch/original" "$file"
touch -d 2001-01-01 "$file"
configure > "$scratch/configure.log" || { cat "$scratch/configure.log"; fail "configure with the line restored"; }
echo "   with the line restored the tree configures again"

echo "check-framework-patch: all checks passed"
