# Sourced by the scripts that run Windows programs: the build's own Wine prefix and, where no display
# is set, a virtual display of our own. Both are ended when the sourcing script exits.
#   WINE_BASE_ONLY=1               only make the base prefix of that architecture (see below)
#
#   WINE_BITS=32 (default) or 64   a 32-bit prefix (build/win32/wineprefix), or a 64-bit one
#                                  (build/win32/wineprefix64) in which the 32-bit program runs as
#                                  on 64-bit Windows; WINEPREFIX_DIR names another folder instead
#   WINE_FONTS=wine                Wine's own fonts (Tahoma, Marlett, ...) in the prefix and Comic Neue
#                                  standing in for "Comic Sans MS": another font mapping than the
#                                  prefix's fonts as Wine makes it
#   WINE_WINDOWS=unmanaged (default) or default
#                                  unmanaged: Wine draws the window frames itself and a window goes
#                                  at once, which only saves time; default: Wine's own window
#                                  management, where a closing window lingers for a moment, as a
#                                  process that is slow to end does on Windows
#   WINE_GRAPHICS=x11 (default) or null
#                                  null: Wine's null graphics driver, whose windows nobody sees, as
#                                  for SYSTEM in session 0 on Windows: where a run nobody watches
#                                  must still end

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
made_mark=".made-by-wine-env" # in every prefix this script makes: only such a folder is deleted
case "${WINE_BITS:-32}" in
  32) export WINEARCH=win32 && default_prefix="$repo_root/build/win32/wineprefix" ;;
  64) export WINEARCH=win64 && default_prefix="$repo_root/build/win32/wineprefix64" ;;
  *) echo "WINE_BITS must be 32 or 64" >&2 && return 1 ;;
esac
case "${WINE_WINDOWS:-unmanaged}" in
  unmanaged) window_values='"Managed"="N"
"Decorated"="N"' ;;
  default) window_values='"Managed"=-
"Decorated"=-' ;;
  *) echo "WINE_WINDOWS must be unmanaged or default" >&2 && return 1 ;;
esac
case "${WINE_GRAPHICS:-x11}" in
  x11) graphics_value='"Graphics"=-' ;;
  null) graphics_value='"Graphics"="null"' ;;
  *) echo "WINE_GRAPHICS must be x11 or null" >&2 && return 1 ;;
esac
export WINEPREFIX="${WINEPREFIX_DIR:-$default_prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="   # no Mono or Gecko installer asking for anything

started_xvfb=""
stop_wine_env() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$started_xvfb" ]; then kill "$started_xvfb" 2>/dev/null || true; fi
}
# The sourcing script may have an EXIT trap of its own: it still runs, first (with the script's exit
# status), and then this one. In a subshell bash shows the parent's trap, which does not run there,
# so a subshell keeps only this one.
chain_exit_trap() {
  local previous
  previous=$(trap -p EXIT)
  wine_env_caller_exit_trap=""
  if [ -n "$previous" ] && [ "$BASH_SUBSHELL" -eq 0 ]; then
    eval "set -- $previous" # trap -- 'command' EXIT
    wine_env_caller_exit_trap=$3
  fi
  trap 'eval "$wine_env_caller_exit_trap"; stop_wine_env' EXIT
}
chain_exit_trap

# Xvfb picks a free display number itself (-displayfd) and writes it once it accepts clients: no
# race with other servers being started at the same time.
if [ -z "${DISPLAY:-}" ]; then
  display_pipe=$(mktemp -u "${TMPDIR:-/tmp}/xvfb-display.XXXXXX")
  mkfifo "$display_pipe"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_pipe" >/dev/null 2>&1 &
  started_xvfb=$!
  read -r display <"$display_pipe" || true
  rm -f "$display_pipe"
  if [ -z "${display:-}" ]; then echo "Xvfb did not start" >&2 && return 1; fi
  export DISPLAY=":$display"
fi

# Every prefix is a copy of one base prefix per architecture, made once with `wineboot -i` (slow) and
# then copied (fast). A copy is a prefix of its own: its own registry, drive C and wineserver (Wine
# keys the server by the prefix folder's identity). Wine links the user's Desktop, Documents and
# the like to the Unix home folder; the tests and the demo write into those folders, so the base gets
# folders of its own instead: nothing reaches the home folder, and two prefixes never share a file.
base_prefix="$repo_root/build/win32/wineprefix-base-$WINEARCH"
make_base_prefix() {
  mkdir -p "$(dirname "$base_prefix")"
  (
    flock 9
    if [ ! -f "$base_prefix/system.reg" ]; then
      echo "making the base Wine prefix $base_prefix ($WINEARCH)"
      rm -rf "$base_prefix.part" && mkdir -p "$base_prefix.part"
      WINEPREFIX="$base_prefix.part" wineboot -i >/dev/null 2>&1
      WINEPREFIX="$base_prefix.part" wineserver -w
      for link in "$base_prefix.part"/drive_c/users/*/* \
        "$base_prefix.part"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Templates; do
        if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
      done
      touch "$base_prefix.part/$made_mark"
      mv "$base_prefix.part" "$base_prefix"
    fi
  ) 9>"$base_prefix.lock"
}
if [ -n "${WINE_BASE_ONLY:-}" ]; then make_base_prefix && return 0; fi

# A folder without a prefix in it gets a copy of the base, but it is deleted first only where this
# script made it (it carries the mark below: a copy that stopped half-way) or it is empty. Any other
# folder is someone else's and stays as it is.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  if [ -f "$WINEPREFIX/$made_mark" ]; then
    rm -rf "$WINEPREFIX"
  elif [ -e "$WINEPREFIX" ] && ! rmdir "$WINEPREFIX" 2>/dev/null; then
    echo "$WINEPREFIX holds no Wine prefix and was not made by scripts/wine-env.sh: left as it is; name another folder" >&2
    return 1
  fi
  make_base_prefix
  mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/$made_mark"
  cp -a "$base_prefix/." "$WINEPREFIX/"
fi

# Debian's Wine looks for its own fonts in a data folder it derives from where its binary lies, which
# does not exist here; it reads every font in the prefix's Fonts folder, so they go there.
if [ "${WINE_FONTS:-}" = wine ]; then
  cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Comic Sans MS" /d "Comic Neue" /f >/dev/null 2>&1
fi

# The window management and graphics driver asked for, set in the prefix each time: one prefix
# serves every mode.
window_settings="$WINEPREFIX/window-management.reg"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n%s\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n%s\n' \
  "$window_values" "$graphics_value" >"$window_settings"
wine regedit /S "$(winepath -w "$window_settings")" >/dev/null 2>&1

# Prefixes made before the base existed: their own folders in place of the links, too.
for link in "$WINEPREFIX"/drive_c/users/*/* "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Templates; do
  if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
done
