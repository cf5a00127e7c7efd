#!/usr/bin/env bash
# Sets up, builds, and upgrades fresh copies of the sample databases in demo/,
# showing what the tool printed and the versions before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh base
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

rm -rf demo
mkdir demo
sqlite3 demo/halvodb.dat < samples/halvodb.sql
sqlite3 demo/NewArbitrage.dat < samples/NewArbitrage.sql
cp build/release/bin/dbupgrade build/release/bin/libhalvodb.so demo/

versions() {
  echo "  halvodb.dat:      $(sqlite3 demo/halvodb.dat 'select dbversion from verinfo;')"
  echo "  NewArbitrage.dat: $(sqlite3 demo/NewArbitrage.dat 'select dbversion from verinfo;')"
}

echo "Versions before:"
versions
echo "Running demo/dbupgrade (its GBK output converted for this terminal):"
status=0
(cd demo && ./dbupgrade > output.gbk) || status=$?
iconv -f GBK -t UTF-8 demo/output.gbk
echo
echo "Exit status: $status"
echo "Versions after:"
versions
exit "$status"
