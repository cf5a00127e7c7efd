#!/usr/bin/env bash
# Sets up, builds, and upgrades fresh copies of the sample databases in demo/,
# showing the status check before and after, what the tool printed, the
# versions before and after, and the run record it left.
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
echo "dbupgrade --status before the run:"
(cd demo && ./dbupgrade --status) || echo "(exit status $?: a run is needed)"
echo "Running demo/dbupgrade (its GBK output converted for this terminal):"
status=0
(cd demo && ./dbupgrade > output.gbk) || status=$?
iconv -f GBK -t UTF-8 demo/output.gbk
echo
echo "Exit status: $status"
echo "Versions after:"
versions
echo "dbupgrade --status after the run:"
(cd demo && ./dbupgrade --status)
echo "The run record demo/dbupgrade.log:"
iconv -f GBK -t UTF-8 demo/dbupgrade.log
exit "$status"
