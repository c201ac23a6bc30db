#!/usr/bin/env bash
# Renders the bundled demo offline, headless and as fast as the machine
# draws: tessary.mp4 (H.264 with the music), then PNG frames in frames/ (25 a
# second, frames/frame00000.png, ...). Sets up and builds
# first, as play.sh does; TESSARY=path uses that player instead. Extra
# arguments go to the player, e.g. --size 1280x720, --fps 50 or --jobs 2.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${TESSARY:-}" ]; then
  ./setup.sh
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "$(nproc)" --target tessary
  TESSARY=./build/tessary
fi
rm -f frames/frame*.png
"$TESSARY" --render tessary.mp4 "$@" script.txt | { grep '^render' || true; }
"$TESSARY" --render frames/ "$@" script.txt | { grep '^render' || true; }
