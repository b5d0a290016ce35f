#!/usr/bin/env bash
# Installs what is missing, builds, makes the Debian package of the build, starts a throw-away
# PostgreSQL server and runs the whole test suite against it and the embedded database (and the
# package's checks on the package). Exits with the suite's status.
#
#   PARDOVA_SANITIZE=1 scripts/test.sh   the same under AddressSanitizer and UBSan (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh

build=build
extra=()
if [ "${PARDOVA_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  extra=(-DPARDOVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$build" -G Ninja "${extra[@]}"
cmake --build "$build" -j2
# The Debian package of this build, for the package's tests (a sanitizer build is not packaged).
if [ "${PARDOVA_SANITIZE:-0}" != 1 ]; then
  PARDOVA_TEST_DEB=$(bash scripts/package.sh "$build" | tail -n 1)
  export PARDOVA_TEST_DEB PARDOVA_REQUIRE_DEB=1
  echo "test.sh: the package $PARDOVA_TEST_DEB"
fi

pgdir=$(mktemp -d /tmp/pardova-pg-XXXXXX)
pcscdir=$(mktemp -d /tmp/pardova-pcsc-XXXXXX)
cleanup() {
  bash "$root/scripts/pcsc-test-server.sh" stop "$pcscdir"
  bash "$root/scripts/pg-test-server.sh" stop "$pgdir"
}
trap cleanup EXIT INT TERM
PARDOVA_TEST_PG=$(bash scripts/pg-test-server.sh start "$pgdir")
export PARDOVA_TEST_PG PARDOVA_REQUIRE_PG=1
echo "test.sh: PostgreSQL test server on $PARDOVA_TEST_PG"
# The PC/SC service with a virtual reader: the card tests run on it as well as on the simulator.
PARDOVA_TEST_PCSC=$(bash scripts/pcsc-test-server.sh start "$pcscdir")
export PARDOVA_TEST_PCSC PARDOVA_REQUIRE_PCSC=1
echo "test.sh: PC/SC service with the virtual reader $PARDOVA_TEST_PCSC"

cd "$build"
set +e
ctest --no-tests=error --output-on-failure -j2 --timeout 600
status=$?
set -e
exit $status
