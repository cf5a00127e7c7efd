#!/usr/bin/env bash
# Sets up and runs every test. The presets that share no build run side by
# side, each job's output in build/test-logs/<job>.log; the log of a job that
# failed is shown at the end, and the script then fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh base checks windows

# The tree as the project's .clang-format lays it out; a file that differs fails.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# About five jobs build or test at once: each gets a share of the cores for
# its compiler and its tests.
share=$(( $(nproc) / 3 ))
[ "$share" -ge 2 ] || share=2

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"

# Each job in a process group of its own, so that an interrupted run ends
# every program its jobs started.
set -m
declare -A pids=()
failed=()
trap 'for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done' EXIT

# Starts `name`: the rest of the line, its output in its log.
start() {
  local name=$1
  shift
  (
    set +m
    begun=$SECONDS
    status=0
    "$@" || status=$?
    echo "== $name: exit status $status after $(( SECONDS - begun )) s"
    exit "$status"
  ) >"$logs/$name.log" 2>&1 </dev/null &
  pids[$name]=$!
}

# Waits for `name`; true when it passed.
finish() {
  local name=$1 status=0
  wait "${pids[$name]}" || status=$?
  unset "pids[$name]"
  grep -E "tests passed, |^[0-9]+ (passed|failed)|^== " "$logs/$name.log" || true
  [ "$status" -eq 0 ] || { failed+=("$name"); return 1; }
}

build() { cmake --preset "$1" && cmake --build --preset "$1" -j "$share"; }
# The fuzz preset keeps its own two jobs: each target runs for a bounded time.
run_tests() {
  if [ "$1" = fuzz ]; then ctest --preset fuzz; else ctest --preset "$1" -j "$share"; fi
}
build_and_test() { build "$1" && run_tests "$1"; }
# The Linux build, clang-tidy over its sources (unchecked returns, bugprone
# code), then its tests.
build_tidy_and_test() { build "$1" && bash scripts/tidy.sh && run_tests "$1"; }
# The desks' ZIPs of both Windows builds, their contents, their tools under
# Wine and their sums.
packages() {
  bash scripts/package.sh && /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/package
}

# Linux; the whole suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer; each fuzz target for a bounded time; the 64- and
# 32-bit Windows builds, their tests under Wine once each is built, and the
# packages once both are.
start dev build_tidy_and_test dev
start sanitize build_and_test sanitize
start fuzz build_and_test fuzz
start mingw64-build build mingw64
start mingw32-build build mingw32
windows_built=yes
for preset in mingw64 mingw32; do
  if finish "$preset-build"; then
    start "$preset" run_tests "$preset"
  else
    windows_built=no
  fi
done
[ "$windows_built" = no ] || start packages packages
for name in dev sanitize fuzz mingw64 mingw32 packages; do
  [ -z "${pids[$name]:-}" ] || finish "$name" || true
done

for name in "${failed[@]}"; do
  echo "==================== $name failed: $logs/$name.log"
  cat "$logs/$name.log"
done
[ ${#failed[@]} -eq 0 ]
