#!/usr/bin/env bash
# Builds the tool of both Windows presets and makes the desks' ZIPs, with a
# SHA256SUMS over them, in build/packages/ (or $DBUPGRADE_PACKAGES): the one
# package of both builds, dbupgrade-<version>-windows.zip, whose
# dbupgrade.exe (32-bit) and dbupgrade64.exe (64-bit) are paired so that
# each hands over only to the other (packaging/pair_builds.py), and one ZIP
# for each build alone.
#
# Signing: with DBUPGRADE_SIGN_PFX (a PKCS#12 file) and
# DBUPGRADE_SIGN_PASSWORD_FILE (a file holding its password) both set, each
# program is signed with Authenticode by osslsigncode before it is packed
# (packaging/sign_desk_tool.cmake), the paired ones once paired, with an
# RFC 3161 time stamp from DBUPGRADE_SIGN_TIMESTAMP_URL when that is set too.
set -euo pipefail

# The certificate's files and the packages' folder may be given relative to
# the caller's folder: they are made absolute before the script moves to the
# repository, and cpack signs from yet another folder.
pfx="${DBUPGRADE_SIGN_PFX:-}"
password_file="${DBUPGRADE_SIGN_PASSWORD_FILE:-}"
if [ -n "$pfx" ] || [ -n "$password_file" ]; then
  if [ -z "$pfx" ] || [ -z "$password_file" ]; then
    echo "package.sh: signing needs both DBUPGRADE_SIGN_PFX and DBUPGRADE_SIGN_PASSWORD_FILE" >&2
    exit 2
  fi
  for file in "$pfx" "$password_file"; do
    if [ ! -r "$file" ]; then
      echo "package.sh: cannot read $file" >&2
      exit 2
    fi
  done
  DBUPGRADE_SIGN_PFX="$(realpath "$pfx")"
  DBUPGRADE_SIGN_PASSWORD_FILE="$(realpath "$password_file")"
  export DBUPGRADE_SIGN_PFX DBUPGRADE_SIGN_PASSWORD_FILE
  signing="signed with $DBUPGRADE_SIGN_PFX"
else
  signing="unsigned"
fi

packages="$(realpath -m "${DBUPGRADE_PACKAGES:-$(dirname "$0")/../build/packages}")"

cd "$(dirname "$0")/.."
bash scripts/setup.sh base windows
mkdir -p "$packages"
rm -f "$packages"/dbupgrade-*.zip "$packages/SHA256SUMS"
for preset in mingw64 mingw32; do
  cmake --preset "$preset"
  # Only what the package holds: the tests, their libraries and GoogleTest,
  # and the SQLite-backed stand-in, are never in it.
  cmake --build --preset "$preset" --target dbupgrade
  rm -rf "build/$preset/package"
  cpack --config "build/$preset/CPackConfig.cmake" -B "$PWD/build/$preset/package"
  cp "build/$preset"/package/dbupgrade-*.zip "$packages/"
done

# The one package: both programs, paired before they are signed (the pairing
# digest leaves out what signing changes), and the desk text for both.
version="$(sed -n 's/^project(dbupgrade VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
both="build/package-windows"
rm -rf "$both"
mkdir -p "$both/desk"
cp build/mingw32/bin/dbupgrade.exe "$both/desk/dbupgrade.exe"
cp build/mingw64/bin/dbupgrade.exe "$both/desk/dbupgrade64.exe"
cp build/mingw64/packaging/README-windows.txt "$both/desk/README.txt"
python3 packaging/pair_builds.py "$both/desk/dbupgrade.exe" "$both/desk/dbupgrade64.exe"
for program in dbupgrade.exe dbupgrade64.exe; do
  cmake -DDBUPGRADE_SIGN_TOOL="$PWD/$both/desk/$program" -P packaging/sign_desk_tool.cmake
done
(cd "$both/desk" && cmake -E tar cf "../dbupgrade-$version-windows.zip" --format=zip \
  README.txt dbupgrade.exe dbupgrade64.exe)
cp "$both/dbupgrade-$version-windows.zip" "$packages/"
(cd "$packages" && sha256sum dbupgrade-*.zip > SHA256SUMS)
if [ "$signing" = unsigned ]; then
  echo "no certificate (DBUPGRADE_SIGN_PFX, DBUPGRADE_SIGN_PASSWORD_FILE): the packages are unsigned"
else
  echo "the programs of every package $signing"
fi
echo "packages in $packages:"
ls -l "$packages"
