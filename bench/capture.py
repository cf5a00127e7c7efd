"""The calls that dbupgrade makes on a desk, replayed as a sqlite3 shell script.

The tool runs once with the recording library beside it, answering its version
queries as the real databases would, so it makes the very calls it makes on
them. Each call then becomes the shell's equivalent, in the same order:

  Open NAME        .open NAME, the busy timeout, and the library's read of
                   the schema at open (SELECT count(*) FROM sqlite_master)
  Execute TEXT     TEXT, which the shell runs statement by statement in
                   autocommit, as sqlite3_exec does
  Query TEXT       TEXT
  Close            nothing: the next .open, or the shell's end, closes it

The script is built from the logged GBK bytes and converted to UTF-8 by iconv,
the converter the SQLite-backed library uses.
"""
import os
import shutil
import sqlite3
import subprocess
from pathlib import Path

# What the SQLite-backed library does at every open (halvodb/halvodb.h).
BUSY_TIMEOUT_MS = 3000
OPEN_READ = b"SELECT count(*) FROM sqlite_master;"


_ESCAPES = {ord("\\"): b"\\", ord("t"): b"\t", ord("r"): b"\r", ord("n"): b"\n"}


def _unescape(field):
    out = bytearray()
    i = 0
    while i < len(field):
        if field[i] == 0x5C and i + 1 < len(field):
            out += _ESCAPES[field[i + 1]]
            i += 2
        else:
            out.append(field[i])
            i += 1
    return bytes(out)


def _answer(connection, database):
    """The recording library's rule that answers Query as `database` would."""
    with sqlite3.connect(database) as db:
        columns = [row[1] for row in db.execute("pragma table_info(verinfo)")]
        row = db.execute("select * from verinfo").fetchone() if columns else None
    db.close()
    if row is None:
        return f"query {connection} 0 eof".encode()
    rule = f"query {connection} 0 row {int(row[0])}".encode()
    if len(row) > 1:
        rule += b" " + (b"-" if row[1] is None else str(row[1]).encode("gbk"))
    return rule


def record_calls(tool, recording_lib, databases, args, folder):
    """Runs `tool` with the recording library on a desk in `folder`, whose
    queries are answered from `databases` (main, arbitrage), and returns its
    calls as (target, op, fields) with the fields unescaped."""
    folder = Path(folder).resolve()
    folder.mkdir(parents=True)
    shutil.copy2(tool, folder / "dbupgrade")
    shutil.copy2(recording_lib, folder / "libhalvodb.so")
    log = folder / "calls.log"
    script = folder / "script.txt"
    script.write_bytes(_answer(1, databases[0]) + b"\n" + _answer(2, databases[1]) + b"\n")
    env = dict(os.environ, HALVODB_LOG=str(log), HALVODB_SCRIPT=str(script))
    subprocess.run([str(folder / "dbupgrade"), *args], cwd=folder, env=env,
                   stdout=subprocess.DEVNULL, check=True)
    calls = []
    for line in log.read_bytes().split(b"\n"):
        if line:
            fields = [_unescape(f) for f in line.split(b"\t")]
            calls.append((fields[0].decode(), fields[1].decode(), fields[2:]))
    return calls


def _statement(text):
    # The shell runs a statement once it is complete: a final semicolon ends
    # the last one where the tool's text has none.
    return text if text.rstrip().endswith(b";") else text + b";"


def shell_script(calls):
    """The UTF-8 sqlite3 shell script that does the work of `calls`."""
    lines = []
    for target, op, fields in calls:
        if op == "Open":
            lines += [b".open " + fields[0], b".timeout %d" % BUSY_TIMEOUT_MS, OPEN_READ]
        elif op in ("Execute", "Query"):
            lines.append(_statement(fields[0]))
    gbk = b"\n".join(lines) + b"\n"
    return subprocess.run(["iconv", "-f", "GBK", "-t", "UTF-8"], input=gbk,
                          stdout=subprocess.PIPE, check=True).stdout


def statements(calls):
    """How many statements the tool ran through Execute and Query."""
    return sum(1 for _, op, _ in calls if op in ("Execute", "Query"))


SHELL = ["sqlite3", "-batch", "-init", "/dev/null"]
