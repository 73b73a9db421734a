#!/usr/bin/env bash
# Sets everything up and runs every test: the full build, then the card library's tests
# under AddressSanitizer+UBSan and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

echo "== full build and tests"
build_and_test build -DCMAKE_BUILD_TYPE=Release

echo "== card library under AddressSanitizer and UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_LIBRARY_ONLY=ON -DVELMORA_SANITIZE=address

echo "== card library under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build_and_test build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_LIBRARY_ONLY=ON -DVELMORA_SANITIZE=thread
