#!/usr/bin/env bash
# The build's Authenticode signing, with a throwaway certificate: the program signed as the build
# signs it (cmake/SignProgram.cmake) verifies, and so does the private copy that its first phase
# makes and starts, which is the same bytes.
#
#   bash tests/signing/signing_test.sh      after scripts/build.sh; in a Wine prefix of its own
set -euo pipefail
cd "$(dirname "$0")/../.."
work="$PWD/build/signing"
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work/prefix"' EXIT  # however the test ends
failures=0
check() {  # check WHAT COMMAND...: runs the command, says how it went
  local what=$1
  shift
  if "$@" >"$work/last.log" 2>&1; then
    echo "ok: $what"
  else
    echo "FAILED: $what" && cat "$work/last.log" && failures=$((failures + 1))
  fi
}

# A self-signed code-signing certificate that lives for this test only.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Tavelin signing test/O=Tavelin" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null
cp build/win32/Uninstall.exe "$work/Uninstall.exe"
check "the build's signing step signs" \
  cmake -DPROGRAM="$work/Uninstall.exe" -DCERTIFICATE="$work/certificate.pem" -DKEY="$work/key.pem" \
  -P cmake/SignProgram.cmake
check "the program was changed by the signature" bash -c "! cmp -s build/win32/Uninstall.exe '$work/Uninstall.exe'"
verified() { osslsigncode verify -CAfile "$work/certificate.pem" -in "$1" | grep -q '^Signature verification: ok'; }
check "the signed program verifies against the certificate" verified "$work/Uninstall.exe"
# A signature that does not cover the bytes fails: the check above can fail.
cp "$work/Uninstall.exe" "$work/tampered.exe"
printf 'x' | dd of="$work/tampered.exe" bs=1 seek=1024 conv=notrunc 2>/dev/null
check "a changed byte breaks the signature" bash -c "! osslsigncode verify -CAfile '$work/certificate.pem' -in '$work/tampered.exe' 2>/dev/null | grep -q '^Signature verification: ok'"

# The private copy: the signed program installed as the series' UNINST.EXE and started silently, as
# a deployment tool starts it; its first phase copies it to the Windows folder's Temp.
(
  unset DISPLAY
  export WINEPREFIX_DIR="$work/prefix" WINE_GRAPHICS=null
  source scripts/wine-env.sh
  wine build/win32/stage.exe --root 'C:\signed-series' --program "$(winepath -w "$work/Uninstall.exe")" >/dev/null
  set +e
  wine 'C:\signed-series\Game1\UNINST.EXE' /S
  echo "exit code $?" >"$work/run.log"
  wineserver -w
)
check "the silent run of the signed program ended with 0" grep -qx 'exit code 0' "$work/run.log"
mapfile -t copies < <(find "$work/prefix/drive_c/windows/temp" -path '*/tmp-*/tmpkelbry316.exe')
check "one private copy was made" test "${#copies[@]}" -eq 1
if [ "${#copies[@]}" -eq 1 ]; then
  check "the private copy holds the signed program's bytes" cmp "$work/Uninstall.exe" "${copies[0]}"
  check "the private copy verifies against the certificate" verified "${copies[0]}"
fi
if [ "$failures" -gt 0 ]; then echo "signing: $failures failed" && exit 1; fi
echo "signing: all passed"
