#!/usr/bin/env bash
# Renders the bundled demo offline to PNG frames with data/render.txt: headless
# and silent, the clock moving a fixed 0.01 s per frame, every 4th frame
# captured, so frames/frame00000.png, frame00001.png, ... are 25 frames per
# second of the demo. Sets up and builds first, as play.sh does.
set -euo pipefail
cd "$(dirname "$0")"
rm -f frames/frame*.png
# The player prints one "lock" line per frame on standard output.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./play.sh render.txt | grep -v '^lock '
count=$(find frames -name 'frame*.png' 2>/dev/null | wc -l)
if [ "$count" -eq 0 ]; then
  echo "render: no frames were written; see log.txt" >&2
  exit 1
fi
echo "render: $count frames in frames/ (25 per second)"
if command -v ffmpeg >/dev/null; then
  echo "a video with the music: ffmpeg -framerate 25 -i frames/frame%05d.png -i data/music/tessary.xm -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest tessary.mp4"
fi
