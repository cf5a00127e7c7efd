#!/usr/bin/env bash
# Builds the tool of both Windows presets and makes the desks' ZIPs, one for
# each, with a SHA256SUMS over them, in build/packages/ (or $DBUPGRADE_PACKAGES).
#
# Signing: with DBUPGRADE_SIGN_PFX (a PKCS#12 file) and
# DBUPGRADE_SIGN_PASSWORD_FILE (a file holding its password) both set, each
# dbupgrade.exe is signed with Authenticode by osslsigncode before it is
# packed (packaging/sign_desk_tool.cmake), with an RFC 3161 time stamp from
# DBUPGRADE_SIGN_TIMESTAMP_URL when that is set too.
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
(cd "$packages" && sha256sum dbupgrade-*.zip > SHA256SUMS)
if [ "$signing" = unsigned ]; then
  echo "no certificate (DBUPGRADE_SIGN_PFX, DBUPGRADE_SIGN_PASSWORD_FILE): the packages are unsigned"
else
  echo "dbupgrade.exe in both packages $signing"
fi
echo "packages in $packages:"
ls -l "$packages"
