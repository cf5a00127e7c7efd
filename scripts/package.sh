#!/usr/bin/env bash
# Builds both Windows presets and makes the desks' ZIPs, one for each, with a
# SHA256SUMS beside them in build/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh base windows
packages="$PWD/build/packages"
rm -rf "$packages"
mkdir -p "$packages"
for preset in mingw64 mingw32; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  rm -rf "build/$preset/package"
  cpack --config "build/$preset/CPackConfig.cmake" -B "$PWD/build/$preset/package"
  cp "build/$preset"/package/dbupgrade-*.zip "$packages/"
done
(cd "$packages" && sha256sum dbupgrade-*.zip > SHA256SUMS)
echo "packages in $packages:"
ls -l "$packages"
