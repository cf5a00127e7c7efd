"""The calls that dbupgrade makes on a desk, replayed as a sqlite3 shell script.

The tool runs once with the recording library beside it, answering its version
queries as the real databases would, so it makes the very calls it makes on
them. Each call then becomes the shell's equivalent, in the same order:

  Open NAME        .open NAME, the busy timeout, and the library's read of
                   the schema at open, both as halvodb/halvodb.h defines them
  Execute TEXT     TEXT, which the shell runs statement by statement in
                   autocommit, as sqlite3_exec does
  Query TEXT       TEXT
  Close            nothing: the next .open, or the shell's end, closes it

The script is built from the logged GBK bytes and converted to UTF-8 by iconv,
the converter the SQLite-backed library uses.
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402


def _library_constant(name, pattern):
    """A constant of the SQLite-backed library, read from its one definition."""
    source = (ROOT / "halvodb" / "halvodb.h").read_text("utf-8")
    found = re.search(rf"\bconstexpr\s+\w+\s+{name}(?:\[\])?\s*=\s*{pattern};", source)
    if found is None:
        raise RuntimeError(f"halvodb/halvodb.h defines no {name}")
    return found.group(1)


# What the SQLite-backed library does at every open.
BUSY_TIMEOUT_MS = int(_library_constant("kBusyTimeoutMs", r"(\d+)"))
OPEN_READ = _library_constant("kOpenReadStatement", r'"([^"\\]*)"').encode() + b";"


def _answer(connection, database):
    """The recording library's rule that answers Query as `database` would."""
    rows = harness.query_db(database, "select * from verinfo") if harness.columns(database, "verinfo") else []
    row = rows[0] if rows else None
    if row is None:
        return f"query {connection} 0 eof".encode()
    rule = f"query {connection} 0 row {int(row[0])}".encode()
    if len(row) > 1:
        rule += b" " + (b"-" if row[1] is None else str(row[1]).encode("gbk"))
    return rule


def record_calls(tool, recording_lib, databases, args, folder):
    """Runs `tool` with the recording library on a desk in `folder`, whose
    queries are answered from `databases` (main, arbitrage), and returns its
    calls."""
    desk = harness.Desk(Path(folder).resolve(), recording_lib, tool=tool)
    desk.script(_answer(1, databases[0]), _answer(2, databases[1]))
    result = desk.run(*args)
    if result.status != 0:
        raise RuntimeError(f"the recording run failed: {result.err!r}")
    return result.calls


def _statement(text):
    # The shell runs a statement once it is complete: a final semicolon ends
    # the last one where the tool's text has none.
    return text if text.rstrip().endswith(b";") else text + b";"


def shell_script(calls):
    """The UTF-8 sqlite3 shell script that does the work of `calls`."""
    lines = []
    for call in calls:
        if call.op == "Open":
            lines += [b".open " + call.args[0], b".timeout %d" % BUSY_TIMEOUT_MS, OPEN_READ]
        elif call.op in ("Execute", "Query"):
            lines.append(_statement(call.args[0]))
    gbk = b"\n".join(lines) + b"\n"
    return subprocess.run(["iconv", "-f", "GBK", "-t", "UTF-8"], input=gbk,
                          stdout=subprocess.PIPE, check=True).stdout


def statements(calls):
    """How many statements the tool ran through Execute and Query."""
    return sum(1 for call in calls if call.op in ("Execute", "Query"))


SHELL = ["sqlite3", "-batch", "-init", "/dev/null"]
