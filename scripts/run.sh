#!/usr/bin/env bash
# Sets everything up, builds what it runs (the analyser and velmora-cli, with the libraries
# they load) and runs the analyser on the simulated bus. Extra arguments go to the program
# (for example --scenario scenarios/busy.scn).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# The build says one line: on a terminal its progress, in place; its whole output (in
# build/run-build.log) only when it fails.
mkdir -p build
log=build/run-build.log
what="the analyser and velmora-cli"
if ! cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1; then
  cat "$log" >&2
  echo "Configuring the build failed (above)." >&2
  exit 1
fi
cmake --build build -j "$(nproc)" --target velmora velmora-cli >>"$log" 2>&1 &
builder=$!
if [ -t 1 ]; then
  while kill -0 "$builder" 2>/dev/null; do
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1 || true)
    printf '\rBuilding %s %s' "$what" "$step"
    sleep 0.5
  done
  printf '\r\033[K'
fi
if ! wait "$builder"; then
  cat "$log" >&2
  echo "Building $what failed (above; also in $log)." >&2
  exit 1
fi
echo "Built $what."

# Without a display the windows cannot open: the headless capture of the same bus instead.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display here, so this is the headless capture of the simulated bus for 10 s" \
    "(velmora-cli capture); for the analyser's windows run 'xvfb-run -a bash scripts/run.sh'" \
    "or use a desktop session (see README.md)." >&2
elif [ -x build/bin/velmora ]; then
  exec build/bin/velmora --card sim "$@"
fi
exec build/bin/velmora-cli capture --card sim --seconds 10 "$@"
