#!/usr/bin/env bash
# Static checks: every C++ source in the repository's clang-format style, and cppcheck over the
# program and its toolkit with no finding left (inline suppressions carry their reason).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
clang-format --dry-run --Werror "${sources[@]}"
cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ --inline-suppr --quiet \
  --suppress=missingIncludeSystem --error-exitcode=1 -I . -I uninstall uninstall toolkit
echo "static checks: clean"
