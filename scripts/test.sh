#!/usr/bin/env bash
# Sets up and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh base
cmake --preset dev
cmake --build --preset dev
ctest --preset dev
