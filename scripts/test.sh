#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, runs the native rule tests under the
# sanitizers, then the Windows tests under Wine in the build's own prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

echo "== native rule tests (ASan, UBSan)"
ctest --test-dir build/native --output-on-failure

echo "== Windows tests under Wine"
source scripts/wine-env.sh
ctest --test-dir build/win32 --output-on-failure -V
