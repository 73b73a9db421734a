#!/usr/bin/env bash
# Sets everything up, builds, and runs the analyser on the simulated bus.
# Extra arguments go to the program (for example --scenario scenarios/busy.scn).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

# Without a display the windows cannot open: the headless capture of the same bus instead.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display here, so this is the headless capture of the simulated bus for 10 s" \
    "(velmora-cli capture); for the analyser's windows run 'xvfb-run -a bash scripts/run.sh'" \
    "or use a desktop session (see README.md)." >&2
elif [ -x build/bin/velmora ]; then
  exec build/bin/velmora --card sim "$@"
fi
exec build/bin/velmora-cli capture --card sim --seconds 10 "$@"
