#!/usr/bin/env bash
# Sets everything up, builds, and runs the analyser on the simulated bus.
# Extra arguments go to the program (for example --scenario scenarios/busy.scn).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

if [ -x build/bin/velmora ]; then
  exec build/bin/velmora --card sim "$@"
fi
exec build/bin/velmora-cli capture --card sim --seconds 10 "$@"
