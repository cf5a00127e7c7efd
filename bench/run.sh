#!/usr/bin/env bash
# Times dbupgrade (release build, SQLite-backed library) against the same
# copy of the databases made by cp and synced, then the sqlite3 shell doing
# the same statements, on the samples, on bigger list tables and on an
# upgraded desk, traces a few more runs for the parts of the tool's run, and
# prints the tables that docs/performance.md quotes.
# Options go to bench/compare.py (--runs, --least-runs, --seconds, --sizes,
# --trace-runs, --trace-grown-runs). What it prints is kept in bench/results.txt, every run's
# figures in bench/results.json. JOBS (6 unless set) bounds the build's jobs,
# as the machine is shared.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh base bench
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-6}" >/dev/null
python3 bench/compare.py "$@" | tee bench/results.txt
