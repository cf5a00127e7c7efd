#!/usr/bin/env bash
# Sets up and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh base
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# The 64- and 32-bit Windows builds, their tests under Wine.
bash scripts/setup.sh windows
for preset in mingw64 mingw32; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
