#!/usr/bin/env bash
# The program's main job, shown: installs what is missing, builds, makes a fresh Wine prefix, stages
# the sample series and starts its UNINST.EXE as the list of installed programs does: the record's
# unquoted "UninstallString", C:\Tavélin Edu Series\Game1\UNINST.EXE, as the command line.
# With a display of your own (DISPLAY set) you click through it yourself; without one the demo acts
# as the user and saves a picture of each window state under build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh >/dev/null

mode=automatic
if [ -n "${DISPLAY:-}" ] && [ "${DEMO_AUTOMATIC:-0}" != 1 ]; then mode=interactive; fi

rm -rf build/demo
mkdir -p build/demo
export WINEPREFIX_DIR="$PWD/build/demo/wineprefix"
source scripts/wine-env.sh

demo="build/win32/demo.exe"
# The program's texts are ANSI (code page 1252); the terminal reads UTF-8.
to_terminal() { iconv -f CP1252 -t UTF-8 2>/dev/null || cat; }
if [ "$mode" = interactive ]; then
  wine "$demo" --interactive | to_terminal
else
  pictures=$(winepath -w "$PWD/build/demo")
  wine "$demo" --pictures "$pictures" | to_terminal
  for bmp in build/demo/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  echo "pictures:"
  ls -1 build/demo/*.png
fi
