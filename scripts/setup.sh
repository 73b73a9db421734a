#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  liblua5.4-dev
  # the waveform module's sigrok session files (zip) and the statistics window's plots;
  # Qt Charts' CMake package needs Qt OpenGL's, which Debian's qt6-charts-dev does not pull in
  libzip-dev qt6-charts-dev libqt6opengl6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool xauth
  # the fuzz targets: clang with libFuzzer and the sanitizers' runtime
  clang libclang-rt-14-dev
  # the dialogs' Japanese texts and full-width signs (the version caption, the hints' tilde)
  fonts-ipafont-gothic
  # real tools the tests hand our files to: sigrok-cli (waveforms), tshark (the pcapng
  # dissector), Debian's Python with pandas (CSV)
  sigrok-cli tshark python3 python3-pandas
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
