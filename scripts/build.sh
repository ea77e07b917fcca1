#!/usr/bin/env bash
# Builds the Windows program (build/win32/Uninstall.exe, with its tests) and the native rule tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# UNINSTALL_SIGN_CERTIFICATE and UNINSTALL_SIGN_KEY (PEM files) sign Uninstall.exe with Authenticode;
# unset, it is not signed.
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DUNINSTALL_SIGN_CERTIFICATE="${UNINSTALL_SIGN_CERTIFICATE:-}" -DUNINSTALL_SIGN_KEY="${UNINSTALL_SIGN_KEY:-}" >/dev/null
cmake --build build/win32 -j"$jobs"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/native -j"$jobs"
