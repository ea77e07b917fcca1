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

# The pictures should show the window as Windows draws it.
# - Debian's Wine looks for its own fonts (Marlett, Tahoma, ...) in a data folder it derives from
#   where its binary lies, which does not exist here; without Marlett the title bar's buttons fall
#   back to the letters "0 1 r". Wine does read every font in the prefix's Fonts folder, so its
#   fonts go there.
# - "Comic Sans MS" is not free; Comic Neue (fonts-comic-neue) has its metrics, and Wine's font
#   replacement setting lets the program, which still asks for "Comic Sans MS", draw with it.
# - The stroke: at the window's 8 points (11 pixels) "Comic Sans MS" draws stems a full pixel wide,
#   dark. Comic Neue's stems are 0.036 em (Light), 0.062 em (Regular) and 0.096 em (Bold): only
#   Bold gives that pixel (Regular draws 0.7 pixel, light grey once smoothed; Light, which also
#   calls itself "Comic Neue" Regular and is what Wine picks, less still). A family whose only face
#   is Bold is drawn Bold at every weight asked for: Wine reads the fonts of fontconfig's folders,
#   and the demo's fontconfig has one folder, holding Comic Neue's Bold alone (Wine's own fonts are
#   in the prefix); the prefix's record of the other faces, which Wine would load again by their
#   paths, goes while no Wine process runs.
mkdir -p build/demo/fonts
cp /usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf build/demo/fonts/
cat >build/demo/fonts.conf <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$PWD/build/demo/fonts</dir>
  <cachedir>$PWD/build/demo/fonts/cache</cachedir>
</fontconfig>
CONF
export FONTCONFIG_FILE="$PWD/build/demo/fonts.conf"
wineserver -k >/dev/null 2>&1 || true
sed -i '/ComicNeue-\(Light\|Regular\|Italic\|LightItalic\|BoldItalic\)\.otf/d' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Comic Sans MS" /d "Comic Neue" /f >/dev/null 2>&1

demo="build/win32/demo.exe"
# The program's texts are ANSI (code page 1252); the terminal reads UTF-8.
to_terminal() { iconv -f CP1252 -t UTF-8 2>/dev/null || cat; }
if [ "$mode" = interactive ]; then
  wine "$demo" --interactive | to_terminal
else
  pictures=$(winepath -w "$PWD/build/demo")
  if ! wine "$demo" --pictures "$pictures" | to_terminal; then
    echo "demo FAILED: a run did not show what it should" >&2
    exit 1
  fi
  for bmp in build/demo/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  echo "pictures:"
  ls -1 build/demo/*.png
fi

# What stays until the next restart, and what the restart removes: each run's copy and the fresh
# folder it ran from (C:\windows\temp\tmp- and 16 hex digits), never the Windows folder's own Temp.
# The copy goes there wherever the ini file is: only the system and administrators may rename or
# delete what that folder holds, so nothing else can take the copy folder's place before the restart.
session='HKLM\System\CurrentControlSet\Control\Session Manager'
windows_temp="$WINEPREFIX/drive_c/windows/temp"
copy_folders() { find "$windows_temp" -mindepth 1 -maxdepth 1 -type d -name 'tmp-????????????????' -printf '%f\n' 2>/dev/null; }
# The value is a multi-string of pairs, a path and what it becomes; an empty second part deletes it.
echo "pending file operations for the next restart:"
wine reg query "$session" /v PendingFileRenameOperations 2>/dev/null | tr -d '\r' | to_terminal |
  sed -n 's/^ *PendingFileRenameOperations *REG_MULTI_SZ *//p' | awk '{
    n = split($0, part, /\\0/)
    for (i = 1; i + 1 <= n; i += 2) {
      if (part[i] == "") continue
      path = part[i]; sub(/^\\\?\?\\/, "", path)
      if (part[i + 1] == "") print "  delete " path
      else { target = part[i + 1]; sub(/^!?\\\?\?\\/, "", target); print "  rename " path " to " target }
    }
  }'
before=$(copy_folders)
echo "before the restart, the copies' folders in C:\windows\temp:"
for folder in $before; do echo "  $folder: $(ls "$windows_temp/$folder" | tr '\n' ' ')"; done
if [ -z "$before" ]; then
  echo "no copy folder was made" >&2
  exit 1
fi
wineboot -r >/dev/null 2>&1
wineserver -w
if [ -z "$(copy_folders)" ] && [ -d "$windows_temp" ]; then
  echo "after the restart (wineboot -r): the copies and their folders are gone, C:\windows\temp stays"
else
  echo "after the restart (wineboot -r): a copy or its folder is still there, or the Windows Temp folder went" >&2
  exit 1
fi
echo "demo done: every run shown, pictures in build/demo/"
