#!/usr/bin/env bash
# Sets everything up and runs every test: the whole suite under AddressSanitizer+UBSan (a build
# of every target: programs, benchmarks and tests), the card library and the macro engine under
# ThreadSanitizer, and each fuzz target for a short while; our code builds with -Werror in
# each. scripts/run.sh makes its own Release build; a Release build here would add a fifth of
# the time and check nothing more.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
# Seconds each fuzz target runs.
fuzz_seconds=${VELMORA_FUZZ_SECONDS:-25}
# Sanitizer builds run several times slower: the tests' outer bounds stretch with them.
export VELMORA_TEST_TIME_SCALE=${VELMORA_TEST_TIME_SCALE:-4}

configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

build_and_test() {
  local dir=$1; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

echo "== every test under AddressSanitizer and UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=address -DVELMORA_WERROR=ON

echo "== card library and macro engine under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build_and_test build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_LIBRARY_ONLY=ON -DVELMORA_SANITIZE=thread \
    -DVELMORA_WERROR=ON

echo "== fuzz targets, ${fuzz_seconds} s each"
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_WERROR=ON
  cmake --build build-fuzz -j "$jobs" --target fuzz_targets
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # All at once: each runs for its time however many cores there are. New inputs go to a
  # scratch folder, so the seed corpus in fuzz/corpus stays as it is; an input that breaks a
  # target is kept in build-fuzz/findings/ and fails the run.
  targets=(tracedata oldtrace conditionfiles scenario macro names bitdecoder vcd csv binary sigrok)
  mkdir -p build-fuzz/findings
  printf '%s\n' "${targets[@]}" | xargs -P "${#targets[@]}" -I{} sh -c '
    mkdir -p "$1/{}"
    if build-fuzz/bin/fuzz_{} -max_total_time="$2" -timeout=20 -rss_limit_mb=2048 \
         -artifact_prefix=build-fuzz/findings/{}- "$1/{}" fuzz/corpus/{} >"$1/{}.log" 2>&1; then
      echo "fuzz_{}: $(grep -E "^Done" "$1/{}.log")"
    else
      echo "fuzz_{}: FAILED"; tail -40 "$1/{}.log"; exit 255
    fi' _ "$work" "$fuzz_seconds"
else
  echo "fuzz targets skipped: clang++ is missing (scripts/setup.sh installs it)"
fi
