#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on Debian, where it is missing. Run as root.
set -euo pipefail

packages=(cmake make g++ clang-format cppcheck libgtest-dev googletest g++-mingw-w64-i686 wine wine32:i386 wine64 fonts-wine fonts-comic-neue xvfb imagemagick x11-utils locales nsis osslsigncode openssl)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# One test run uses a prefix in code page 1251: Wine takes the code page from the locale's name, but
# writes file names beyond ASCII only where that locale exists.
add_test_locale() {
  locale -a 2>/dev/null | grep -qx 'ru_RU.utf8' && return 0
  if [ "$(id -u)" -ne 0 ]; then echo "locale ru_RU.UTF-8 missing; run this as root to make it" >&2; exit 1; fi
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
}
[ ${#missing[@]} -eq 0 ] && { add_test_locale; exit 0; }

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; run this as root (or with sudo) to install them" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
# Another apt (an unattended upgrade, a second test run) may hold the package lock: wait for it.
apt_options=(-o DPkg::Lock::Timeout=600)
apt-get "${apt_options[@]}" update -qq
DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"
add_test_locale
