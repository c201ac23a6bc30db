#!/usr/bin/env bash
# Prints the committed seed folders of one fuzz target, one a line: its own
# folder of valid files, and for the image target the folder of malformed
# files that the decoder tests read (kept once, not copied here).
# Usage: seed_dirs.sh TARGET
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1
[ -d "$root/fuzz/corpus/$target" ] && echo "$root/fuzz/corpus/$target"
case $target in
  image) echo "$root/tests/image/files/malformed" ;;
esac
exit 0
