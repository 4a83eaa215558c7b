#!/usr/bin/env bash
# Installs every Debian 12 package that building, playing and testing Quarn needs.
# Both README commands call this script; CI does too. Safe to run again.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # the player: window, GL context, events, audio, dialogs
  libsdl2-dev libsdl2-mixer-dev libimgui-dev
  # OpenGL headers and Mesa's software driver (llvmpipe) with EGL for headless runs
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  # archive inflation, JPEG decoding, PNG screenshots
  zlib1g-dev libjpeg62-turbo-dev libpng-dev
  # the sample production's soundtrack encoder
  libmp3lame-dev
  # --video: H.264 encoding (libx264 inside libavcodec), the mp4 container, colour conversion
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the object reader benchmark's peer importer
  libassimp-dev
  # test-only tools: a real X server, an independent image reader and LightWave reader
  xvfb xauth imagemagick assimp-utils
  # sends the Escape key to the player's window under Xvfb
  xdotool
  # ffprobe and ffmpeg read back the videos --video writes
  ffmpeg
  # the readers' fuzz harnesses: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
