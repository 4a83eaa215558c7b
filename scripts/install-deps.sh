#!/usr/bin/env bash
# Installs the Debian 12 packages Quarn needs: by default what building and playing need (play.sh);
# with --tests also the tests', benchmarks' and fuzz harnesses' tools (test.sh, sanitize.sh,
# fuzz.sh). The one list of packages, in two sections; the README's table says what each is for.
# Safe to run again: it installs only what is missing. As root it runs apt-get itself, otherwise
# through sudo; with neither it says what to run and fails.
# usage: scripts/install-deps.sh [--tests]
set -euo pipefail

play=(
  # building
  build-essential cmake ninja-build pkg-config
  # the player: window, GL context, events, audio, dialogs
  libsdl2-dev libsdl2-mixer-dev libimgui-dev
  # Xlib: the X server's complaints about windows already gone
  libx11-dev
  # OpenGL and EGL/GLX headers and Mesa's software driver (llvmpipe) with EGL for headless runs
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  # archive inflation, JPEG decoding, PNG screenshots
  zlib1g-dev libjpeg62-turbo-dev libpng-dev
  # the keys and checksums of the bake and texture caches
  libxxhash-dev
  # the sample production's soundtrack encoder
  libmp3lame-dev
  # --video: H.264 encoding (libx264 inside libavcodec), the mp4 container, colour conversion
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
)

tests=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the object reader benchmark's peer importer
  libassimp-dev
  # a real X server for the windowed tests; xdotool presses their keys and buttons
  xvfb xauth xdotool
  # independent readers of our images and objects
  imagemagick assimp-utils
  # ffprobe and ffmpeg read back the videos --video writes
  ffmpeg
  # GNU parallel runs the parts of a capture as a batch of machines would
  parallel
  # the install test: it reads the installed man pages and checks the desktop entry; cpack -G DEB
  # takes the package's dependencies from dpkg-shlibdeps
  man-db desktop-file-utils dpkg-dev
  # the readers' fuzz harnesses: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
)

packages=("${play[@]}")
case "${1:-}" in
  "") ;;
  --tests) packages+=("${tests[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo > /dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: these packages are missing: ${missing[*]}" >&2
  echo "install-deps: as root, run: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
