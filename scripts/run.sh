#!/usr/bin/env bash
# Installs what is missing, builds and starts the program from its build folder (build/bin).
# Arguments are handed to the program, e.g. scripts/run.sh --home ~/hotel
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j2
exec build/bin/Pardova "$@"
