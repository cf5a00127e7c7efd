#!/usr/bin/env bash
# Sets up, builds, and upgrades fresh copies of the sample databases in demo/,
# showing the status check before and after, what the tool printed, the
# versions before and after, and the run record it left.
#   scripts/demo.sh             the Linux tool and libhalvodb.so
#   scripts/demo.sh --windows   the 64-bit dbupgrade.exe and the SQLite-backed
#                               halvodb.dll, under Wine
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "")
    bash scripts/setup.sh base
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
    build=build/release/bin program=dbupgrade library=libhalvodb.so
    emulator=()
    ;;
  --windows)
    bash scripts/setup.sh base windows
    cmake --preset mingw64 >/dev/null
    cmake --build --preset mingw64 --target dbupgrade halvodb >/dev/null
    build=build/mingw64/bin program=dbupgrade.exe library=halvodb.dll
    # The build's own Wine command and prefix, made on first use.
    mapfile -t emulator < build/mingw64/packaging/emulator.txt
    "${emulator[@]}" wineboot --init >/dev/null 2>&1
    ;;
  *)
    echo "usage: scripts/demo.sh [--windows]" >&2
    exit 2
    ;;
esac

rm -rf demo
mkdir demo
sqlite3 demo/halvodb.dat < samples/halvodb.sql
sqlite3 demo/NewArbitrage.dat < samples/NewArbitrage.sql
cp "$build/$program" "$build/$library" demo/

versions() {
  echo "  halvodb.dat:      $(sqlite3 demo/halvodb.dat 'select dbversion from verinfo;')"
  echo "  NewArbitrage.dat: $(sqlite3 demo/NewArbitrage.dat 'select dbversion from verinfo;')"
}

# The tool in demo/; on Windows its line ends are CR LF, shown here as LF.
tool() {
  (cd demo && "${emulator[@]}" "./$program" "$@")
}

echo "Versions before:"
versions
echo "$program --status before the run:"
tool --status | tr -d '\r' || echo "(exit status $?: a run is needed)"
echo "Running demo/$program (its GBK output converted for this terminal):"
status=0
tool > demo/output.gbk || status=$?
iconv -f GBK -t UTF-8 demo/output.gbk | tr -d '\r'
echo
echo "Exit status: $status"
echo "Versions after:"
versions
echo "$program --status after the run:"
tool --status | tr -d '\r'
echo "The run record demo/dbupgrade.log:"
iconv -f GBK -t UTF-8 demo/dbupgrade.log | tr -d '\r'
exit "$status"
