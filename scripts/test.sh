#!/usr/bin/env bash
# Sets up and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh base
bash scripts/setup.sh checks

# The tree as the project's .clang-format lays it out; a file that differs fails.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# clang-tidy over the dev build's sources: unchecked returns, bugprone code.
bash scripts/tidy.sh

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target for a bounded time.
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz

# The 64- and 32-bit Windows builds, their tests under Wine.
bash scripts/setup.sh windows
for preset in mingw64 mingw32; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The desks' ZIPs of both builds, their contents, their tools under Wine and
# their sums.
bash scripts/package.sh
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests/package
