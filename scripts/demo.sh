#!/usr/bin/env bash
# Sets up, builds, and upgrades fresh copies of the sample databases in demo/,
# showing the status check before and after, the report the tool wrote, its
# own lines, the versions before and after, and the run record it left.
#   scripts/demo.sh             the Linux tool and libhalvodb.so
#   scripts/demo.sh --windows   the 64-bit dbupgrade.exe and the SQLite-backed
#                               halvodb.dll, under Wine
# Each phase says what it does on standard error; the builds' own output goes
# to a log that the line names. With DBUPGRADE_DEMO_BUILD naming a build
# folder (such as build/dev) the demo runs its bin/ programs and neither sets
# up nor builds. The exit status is the tool's.
set -euo pipefail
cd "$(dirname "$0")/.."

say_phase() { echo "demo: $*" >&2; }

# Runs the rest of the line with its output in the log `log`; on a failure
# shows the log's end and ends the demo with the command's exit status.
run_logged() {
  local log=$1 status=0
  shift
  "$@" >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    say_phase "failed (exit status $status); the end of $log:"
    tail -n 40 "$log" >&2
    exit "$status"
  fi
}

# Configures and builds the preset `preset` (targets after it, else all),
# once SQLite's source is there when the preset compiles it.
set_up_and_build() {
  local preset=$1 packages=$2
  shift 2
  say_phase "installing the Debian packages it needs, when missing (scripts/setup.sh $packages)..."
  # shellcheck disable=SC2086  # the groups are words of their own
  bash scripts/setup.sh $packages
  mkdir -p build
  local log=build/demo-$preset.log
  : >"$log"
  say_phase "configuring the $preset preset (its output in $log)..."
  run_logged "$log" cmake --preset "$preset"
  fetch_sqlite_source "$log" "build/$preset/CMakeCache.txt"
  say_phase "building ($preset; its output in $log)..."
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  run_logged "$log" cmake --build --preset "$preset" "${targets[@]}"
}

# Fetches SQLite's source for a build that compiles it, when the tree does not
# hold it yet: the build would fetch it too, but say nothing meanwhile.
fetch_sqlite_source() {
  local log=$1 cache=$2 root version
  root="$(sed -n 's/^DBUPGRADE_SQLITE_SOURCE_ROOT:PATH=//p' "$cache")"
  [ -n "$root" ] || return 0
  version="$(dpkg-query -W -f='${source:Version}' libsqlite3-dev)"
  [ ! -f "$root/$version/compile_flags.txt" ] || return 0
  say_phase "fetching SQLite's source and making its amalgamation, once a tree (its output in $log)..."
  run_logged "$log" bash scripts/sqlite_source.sh "$root"
}

case "${1:-}" in
  "")
    program=dbupgrade library=libhalvodb.so
    if [ -n "${DBUPGRADE_DEMO_BUILD:-}" ]; then
      build=$DBUPGRADE_DEMO_BUILD
      say_phase "using the build in $build (DBUPGRADE_DEMO_BUILD)..."
    else
      build=build/release
      set_up_and_build release base
    fi
    emulator=()
    ;;
  --windows)
    program=dbupgrade.exe library=halvodb.dll
    if [ -n "${DBUPGRADE_DEMO_BUILD:-}" ]; then
      build=$DBUPGRADE_DEMO_BUILD
      say_phase "using the build in $build (DBUPGRADE_DEMO_BUILD)..."
    else
      build=build/mingw64
      set_up_and_build mingw64 "base windows" dbupgrade halvodb
    fi
    # The build's own Wine command and prefix, made on first use.
    mapfile -t emulator < "$build/packaging/emulator.txt"
    say_phase "starting Wine in the build's own prefix..."
    "${emulator[@]}" wineboot --init >/dev/null 2>&1
    ;;
  *)
    echo "usage: scripts/demo.sh [--windows]" >&2
    exit 2
    ;;
esac

say_phase "making fresh sample databases in demo/ and upgrading them..."
rm -rf demo
mkdir demo
sqlite3 demo/halvodb.dat < samples/halvodb.sql
sqlite3 demo/NewArbitrage.dat < samples/NewArbitrage.sql
cp "$build/bin/$program" "$build/bin/$library" demo/

versions() {
  echo "  halvodb.dat:      $(sqlite3 demo/halvodb.dat 'select dbversion from verinfo;')"
  echo "  NewArbitrage.dat: $(sqlite3 demo/NewArbitrage.dat 'select dbversion from verinfo;')"
}

# The tool in demo/; on Windows its line ends are CR LF, shown here as LF.
tool() {
  (cd demo && "${emulator[@]}" "./$program" "$@")
}

# The tool's own lines: on Linux in this terminal's character set; under
# Wine, whose files take the ANSI code page, in GBK where that is Chinese and
# in English otherwise. A line feed that ends the report's last line on a
# shared screen leads them; shown apart from the report, it is left out.
show_tool_lines() {
  if [ ${#emulator[@]} -eq 0 ]; then cat "$1"; else iconv -f GBK -t UTF-8 "$1"; fi |
    tr -d '\r' | sed '1{/^$/d}'
}

# --status, and its exit status when not 0: the demo's is the run's.
show_status() {
  local status=0
  tool --status > demo/status.txt 2>&1 || status=$?
  show_tool_lines demo/status.txt
  [ "$status" -eq 0 ] || echo "(exit status $status)"
}

echo "Versions before:"
versions
echo "$program --status before the run:"
show_status
status=0
tool > demo/report.gbk 2> demo/lines.txt || status=$?
echo "The report demo/$program wrote on standard output (GBK, converted for this terminal):"
# The converted report with its last line ended, as the terminal needs.
report="$(iconv -f GBK -t UTF-8 demo/report.gbk | tr -d '\r')"
printf '%s\n' "$report"
echo "(This report is in the client's own format, byte for byte: \"Execute Finished!\","
echo " where the run gets that far, follows the version line with no line feed between, by design.)"
echo "The tool's own lines on standard error, the summary among them:"
show_tool_lines demo/lines.txt
echo "Exit status: $status"
echo "Versions after:"
versions
echo "$program --status after the run:"
show_status
echo "The run record demo/dbupgrade.log:"
if [ -f demo/dbupgrade.log ]; then
  iconv -f GBK -t UTF-8 demo/dbupgrade.log | tr -d '\r'
else
  echo "(none)"
fi
exit "$status"
