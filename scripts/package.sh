#!/usr/bin/env bash
# Builds the Debian package of Pardova: installs what is missing, configures and builds BUILD_DIR
# (default build, the folder scripts/run.sh and scripts/test.sh use, so nothing is built twice)
# and runs cpack there. The package lands in BUILD_DIR/package/; the last line of standard output
# is its absolute path (everything else goes to standard error).
#
#   scripts/package.sh [BUILD_DIR]
#   sudo apt-get install ./build/package/pardova_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

{
  bash scripts/deps.sh
  cmake -S . -B "$build" -G Ninja
  cmake --build "$build" -j2
} >&2

out=$(cd "$build" && pwd)/package
rm -rf "$out"
(cd "$build" && cpack -G DEB) >&2
# cpack's work folder is of no use once the package is made.
rm -rf "$out/_CPack_Packages"

debs=("$out"/pardova_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: cpack made no single package in $out" >&2
  exit 1
fi
echo "${debs[0]}"
