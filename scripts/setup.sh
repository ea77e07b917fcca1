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
# Another apt (an unattended upgrade, a second test run) may hold the package locks: wait for them,
# up to ten minutes. With this option apt-get waits for dpkg's locks, but `apt-get update` fails at
# once where the package lists' lock is held, so it is tried again until then.
lock_wait=600
apt_options=(-o DPkg::Lock::Timeout=$lock_wait)
update_package_lists() {
  local deadline=$((SECONDS + lock_wait)) output told=""
  until output=$(LC_ALL=C apt-get "${apt_options[@]}" update -qq 2>&1); do
    if ! grep -q '^E: Could not get lock' <<<"$output" || [ $SECONDS -ge $deadline ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    if [ -z "$told" ]; then
      told=1 && echo "waiting for another apt to release the package lists ($(grep -m1 '^E: Could not get lock' <<<"$output"))"
    fi
    sleep 5
  done
  if [ -n "$output" ]; then printf '%s\n' "$output"; fi
}
update_package_lists
DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"
add_test_locale
