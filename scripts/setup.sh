#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need. Idempotent and quiet when
# everything is present; runs apt-get update only when something is missing.
set -euo pipefail

# fonts-dejavu-core: the pinned Latin faces the editor's drawing tests measure with.
packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev binutils lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libjsoncpp-dev libpcre2-dev zlib1g-dev libminizip-dev libtinyxml2-dev libsqlite3-dev
  qt6-base-dev libqt6svg6 libudev-dev libcurl4-openssl-dev liblua5.4-dev
  fonts-wqy-microhei fonts-dejavu-core locales
)

# One test reads and writes numbers under a comma locale.
have_comma_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
have_comma_locale || $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
