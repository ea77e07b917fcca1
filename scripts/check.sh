#!/usr/bin/env bash
# Static checks: every C++ source in the repository's clang-format style, cppcheck over the
# program and its toolkit with no finding left (inline suppressions carry their reason), and every
# source of ours compiled with -Wall -Wextra -Werror while third-party sources are compiled without
# -Werror, in both build trees (configured for this check alone, in build/check/).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
clang-format --dry-run --Werror "${sources[@]}"
cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ --inline-suppr --quiet \
  --suppress=missingIncludeSystem --error-exitcode=1 -I . -I uninstall uninstall toolkit

# The compile commands CMake writes give each source with its flags and its object
# (CMakeFiles/<target>.dir/...). A source of ours lies in the repository outside build/; any other
# is third-party.
check_warning_flags() {
  local tree=$1
  shift
  mkdir -p "$tree"
  cmake -S . -B "$tree" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$tree/configure.log" 2>&1 || { cat "$tree/configure.log" && return 1; }
  awk -v root="$PWD/" -v tree="$tree" '
    /^  "command": / {
      command = $0 " "
      target = match(command, /CMakeFiles\/[^\/ ]+\.dir\//) ? substr(command, RSTART + 11, RLENGTH - 16) : "?" }
    /^  "file": / {
      file = $0; sub(/^  "file": "/, "", file); sub(/",?$/, "", file)
      if (index(file, root) == 1 && index(file, root "build/") != 1) {
        seen++
        if (command !~ / -Wall / || command !~ / -Wextra / || command !~ / -Werror /) lacking[target] = file
      } else if (command ~ / -Werror /) strict[target] = file
    }
    END {
      bad = 0
      for (t in lacking) { printf "%s: target %s compiles %s without -Wall -Wextra -Werror: add it to uninstall_warnings()\n", tree, t, lacking[t]; bad = 1 }
      for (t in strict) { printf "%s: third-party target %s compiles %s with -Werror\n", tree, t, strict[t]; bad = 1 }
      if (!seen) { printf "%s: no source of ours in the compile commands\n", tree; bad = 1 }
      exit bad }' "$tree/compile_commands.json"
}
check_warning_flags build/check/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
check_warning_flags build/check/native
echo "static checks: clean"
