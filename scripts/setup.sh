#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/setup.sh [base] [windows] [checks] [bench]
set -euo pipefail

declare -A groups=(
  [base]="cmake ninja-build g++ libsqlite3-dev sqlite3 libssl-dev libgtest-dev libgmock-dev python3 python3-pytest"
  [checks]="valgrind clang libclang-rt-dev util-linux clang-format clang-tidy git strace"
  [windows]="locales g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine wine64 wine32:i386 clang lld llvm python3-pefile osslsigncode openssl dpkg-dev debian-archive-keyring xz-utils make tcl xvfb"
  [bench]="strace util-linux"
)

wanted=()
for group in "${@:-base}"; do
  wanted+=(${groups[$group]})
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
