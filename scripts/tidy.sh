#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over every source the dev build
# compiles (cmake --preset dev first); a finding fails.
# Usage: scripts/tidy.sh [FOLDER...]  (only the sources and headers in these folders)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

database=build/dev/compile_commands.json
[ -f "$database" ] || { echo "tidy: no $database; run cmake --preset dev first" >&2; exit 2; }

# clang rejects g++'s -fexec-charset=GBK; no check depends on the narrow
# literals' encoding, so the copy of the database clang-tidy reads drops it.
work=build/dev/tidy
mkdir -p "$work"
/usr/bin/python3 - "$database" "$work/compile_commands.json" "$root" "$work/sources" "$@" <<'PY'
import json, os, sys
database, out, root, sources, *folders = sys.argv[1:]
entries = json.load(open(database))
for entry in entries:
    entry["command"] = entry["command"].replace(" -fexec-charset=GBK", "")
json.dump(entries, open(out, "w"), indent=1)
wanted = [os.path.join(root, folder.strip("/")) + "/" for folder in folders] or [root + "/"]
built = os.path.join(root, "build") + "/"
files = sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries})
chosen = [f for f in files if not f.startswith(built) and any(f.startswith(w) for w in wanted)]
if not chosen:
    sys.exit("tidy: no built source in " + " ".join(folders))
open(sources, "w").write("".join(f + "\0" for f in chosen))
PY

if [ $# -gt 0 ]; then
  header_filter="^$root/($(IFS='|'; echo "${*%/}"))/"
else
  header_filter="^$root/"
fi

# Each file's findings are printed whole, after it is done, so parallel runs
# never interleave.
export work header_filter
xargs -0 -P "${TIDY_JOBS:-8}" -n 1 sh -c '
  out=$(clang-tidy -p "$work" --quiet --header-filter="$header_filter" "$1" 2>&1) && exit 0
  printf "%s\n" "$out" | grep -v "warnings* \(and [0-9]* errors* \)\?generated\.$"
  exit 1' tidy <"$work/sources"
