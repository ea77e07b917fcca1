#!/usr/bin/env bash
# Runs every test: installs what is missing, runs the static checks, builds, runs the native rule
# tests under the sanitizers, then the Windows tests under Wine in the build's own prefix; then the
# tests of the two-process uninstall again with Wine's default window management, and in a 64-bit
# prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check.sh
bash scripts/build.sh

echo "== native rule tests (ASan, UBSan)"
ctest --test-dir build/native --output-on-failure

echo "== Windows tests under Wine"
source scripts/wine-env.sh
ctest --test-dir build/win32 --output-on-failure -V

# Without window management a window goes at once, which only saves time. With Wine's own, a closing
# window lingers for a moment, as a process that is slow to end does on Windows: the copy must wait
# for the first process before it deletes that process's program file.
echo "== two-process tests with Wine's default window management"
(
  export WINE_WINDOWS=default
  source scripts/wine-env.sh
  wine build/win32/e2etests.exe --gtest_color=no
  wine build/win32/wintests.exe --gtest_color=no --gtest_filter='RelaunchTest.*'
)

# Most Windows PCs are 64-bit: the 32-bit program then reads the 32-bit registry view, and
# "Program Files (x86)" stands beside "Program Files".
echo "== end-to-end tests in a 64-bit prefix, with Wine's default window management"
(
  export WINE_BITS=64 WINE_WINDOWS=default E2E_WINDOWS_BITS=64
  source scripts/wine-env.sh
  wine build/win32/e2etests.exe --gtest_color=no
)

echo "== the ownership cases again in a prefix whose ANSI code page is 1251 (Wine takes it from the locale)"
(
  export WINEPREFIX_DIR="$PWD/build/win32/wineprefix-cp1251" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
  source scripts/wine-env.sh
  SWEEP_CASES=${SWEEP_CASES_CP1251:-60} wine build/win32/wintests.exe --gtest_color=no \
    --gtest_filter='OwnershipTest.*:Cases/OwnershipCaseTest.*:Cases/RecordValueTest.*:Cases/LogFileLinkTest.*:Cases/SwapDuringPurgeTest.*:SweepTest.*'
)

echo "== the benchmark still runs (tiny size: its timings mean nothing here)"
bash scripts/bench.sh 30 1 5 10
