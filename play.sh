#!/usr/bin/env bash
# Sets up the machine, builds the player and plays the bundled demo
# (data/script.txt); extra arguments go to the player, e.g. another script name.
# Without a display the player runs on SDL's offscreen driver.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target tessary
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
fi
if [ $# -eq 0 ]; then
  echo "play: the bundled demo, 54 s; keys 1 2 3, b and n switch banks, hold a mouse button to scrub, Escape ends"
fi
exec ./build/tessary "$@"
