#!/usr/bin/env bash
# Installs every Debian package the build, the program and the test suite need.
# Idempotent: packages already present are left alone and apt is not touched.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
  libsodium-dev libsqlite3-dev libpq-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  postgresql postgresql-client
  fonts-wqy-microhei fonts-liberation poppler-utils xvfb xauth x11-utils python3
  qt6-translations-l10n
  pcscd libpcsclite-dev vsmartcard-vpcd
  lintian file
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
