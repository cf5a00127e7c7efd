"""Why a run failed, in its record: one line for each failed statement at the
record's end, with its database, its step, its number in that database's
upgrade and the code the library returned, and the cause the tool finds
itself for each database not upgraded (its stamp's code and the room left on
the volume, a stop that came after the last statement, a full disk), while
standard output stays the report's bytes alone.
"""
import hashlib
import os
import re
import shutil
import signal
import tempfile
from pathlib import Path

import pytest

from harness import (ON_WINDOWS, RECORD_NAME, SQLITE_TESTING_LIB, Desk, Signals, console,
                     desk_on_samples, failed_statements, query_db, stamp_failures, version,
                     MAIN_STATEMENTS, MAIN_STAMP_AT, ARB_COLUMN_STATEMENTS)

# The arbitrage sample's statements from version 2: its columns, then its stamp.
ARB_STATEMENTS = [*ARB_COLUMN_STATEMENTS, b"update verinfo set dbversion=5"]
ARB_ORDER_TABLE = b"CREATE TABLE [ArOrder] ("
MAIN, ARBITRAGE = "halvodb.dat", "NewArbitrage.dat"
CLOSING = re.compile(rb"=== process \d+ ended with exit status (\d+) [^\n]*\n\Z")


def last_run(desk):
    """The last run's part of the record, in Unix line ends."""
    record = (desk.work / RECORD_NAME).read_bytes().replace(b"\r\n", b"\n")
    return record[record.rindex(b"=== dbupgrade "):]


def run_end(record):
    """Of a run's part of the record: what comes before its summary line, and
    what comes between the summary and the closing line."""
    summary = re.search(rb"\ndbupgrade: halvodb\.dat [^\n]*; \d+ failed statements; [^\n]*\n",
                        record)
    closing = CLOSING.search(record)
    assert summary and closing, record
    return record[:summary.start()], record[summary.end():closing.start()]


# ---------------------------------------------------------------- the failed statements

def upgraded(desk):
    assert desk.run().status == 0


def arbitrage_at(number):
    def prepare(desk):
        upgraded(desk)
        query_db(desk.work / ARBITRAGE, f"update verinfo set dbversion={number}")
    return prepare


def arbitrage_not_a_database(desk):
    (desk.work / ARBITRAGE).write_bytes(b"not a database\n" * 100)


# The samples' known failures on the SQLite-backed library: the statement,
# its step, its number in its database's upgrade and SQLite's own code
# (1 SQLITE_ERROR for a table or column already there, 19 SQLITE_CONSTRAINT
# for a row already there, 21 SQLITE_MISUSE on a connection that never opened).
@pytest.mark.parametrize("prepare, args, database, step, number, code, statement", [
    pytest.param(upgraded, ("0",), MAIN, 31, 16, 1, MAIN_STATEMENTS[15], id="main-table-there"),
    pytest.param(upgraded, ("0",), MAIN, 31, 48, 19, MAIN_STATEMENTS[47], id="main-row-there"),
    pytest.param(upgraded, ("0",), MAIN, 48, 99, 1, MAIN_STATEMENTS[98], id="main-column-there"),
    pytest.param(arbitrage_at(2), (), ARBITRAGE, 2, 1, 1, ARB_STATEMENTS[0],
                 id="arbitrage-first-column-there"),
    pytest.param(arbitrage_at(2), (), ARBITRAGE, 4, 6, 1, ARB_STATEMENTS[5],
                 id="arbitrage-last-column-there"),
    pytest.param(arbitrage_at(1), (), ARBITRAGE, 1, 1, 1, ARB_ORDER_TABLE,
                 id="arbitrage-order-table-there"),
    pytest.param(arbitrage_not_a_database, (), ARBITRAGE, 5, 11, 21, None,
                 id="arbitrage-stamp-on-no-database"),
])
def test_each_failed_statement_has_a_line_with_its_step_its_number_and_the_librarys_code(
        sample_desk, prepare, args, database, step, number, code, statement):
    desk = sample_desk
    prepare(desk)
    result = desk.run(*args)
    record = last_run(desk)
    listed = failed_statements(record)
    assert (database, step, number, code) in listed, listed
    if statement is not None:
        # The report lists that statement, in its step's format.
        assert b"[" + statement in result.out
    # Standard output holds the report alone, and the record holds it whole.
    assert b"=== " not in result.out
    assert result.out.replace(b"\r\n", b"\n") in record


def test_the_failed_statements_listed_are_those_the_report_and_the_summary_count(sample_desk):
    desk = sample_desk
    upgraded(desk)
    result = desk.run("0")
    assert result.status == 0
    record = last_run(desk)
    before, between = run_end(record)
    listed = failed_statements(between)
    # After the summary, nothing but these lines before the record's end.
    assert listed and failed_statements(before) == []
    assert [(database, number) for database, _, number, _ in listed] == [
        (MAIN, number) for number in range(1, MAIN_STAMP_AT + 1)
        if b"[" + MAIN_STATEMENTS[number - 1] + b"]" in result.out]
    count = re.search(rb"; (\d+) failed statements;", result.summary)
    assert int(count[1]) == len(listed)
    # In the order they ran, by step.
    steps = [step for _, step, _, _ in listed]
    assert steps == sorted(steps) and 29 <= steps[0] and steps[-1] <= 51


# ---------------------------------------------------------------- a failed stamp

# The recording library answers the stamp with a code of the test's choosing:
# the tool says it as it came, on standard error and in the record, with no
# meaning read into it, and the report stays as it was.
@pytest.mark.parametrize("database, rules, number, code, report_end", [
    pytest.param(MAIN, ["query 1 0 row 28 6.8.3.1201",
                        "exec-code 1 -77 update verinfo set dbversion=52;"],
                 MAIN_STAMP_AT, -77, b"Save db version fail.Execute Finished!", id="main"),
    pytest.param(ARBITRAGE, ["query 1 0 row 52 6.8.3.1201", "query 2 0 row 2",
                             "exec-code 2 13 update verinfo set dbversion=5"],
                 len(ARB_STATEMENTS), 13, console("\n 更新 ArDB 更新号失败"), id="arbitrage"),
])
def test_a_failed_stamp_leaves_its_code_and_the_room_left_in_the_record(tmp_path, database, rules,
                                                                        number, code, report_end):
    desk = Desk(tmp_path, "recording")
    # The arbitrage database is here when it holds something.
    (desk.work / ARBITRAGE).write_bytes(b"x")
    desk.script(*rules)
    result = desk.run()
    assert result.status == 5
    assert result.out.endswith(report_end)
    assert b"=== " not in result.out
    err, stamps = stamp_failures(result.err)
    assert [stamp[:3] + stamp[4:] for stamp in stamps] == [(database, number, code, False)]
    record = last_run(desk)
    said = re.search(rb"\ndbupgrade: the version stamp of [^\n]*\n", result.err.replace(b"\r\n", b"\n"))
    assert said[0] in record
    before, between = run_end(record)
    assert failed_statements(before) == []
    assert failed_statements(between) == [(database, 52 if database == MAIN else 5, number, code)]


NOBODY = 65534


# A database that this user may not write is said so beside its stamp's
# code, whatever the library made of it.
@pytest.mark.skipif(not ON_WINDOWS and os.geteuid() == 0 and shutil.which("setpriv") is None,
                    reason="root ignores file modes and setpriv is missing to drop to nobody")
def test_a_read_only_database_is_said_beside_its_failed_stamp():
    # Outside the tests' own folders, which only their user may enter.
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-causes-"))
    desk = Desk(root, "recording")
    desk.script("query 1 0 row 28 6.8.3.1201", "exec-fail-text 1 update verinfo set dbversion=52;")
    prefix = []
    if not ON_WINDOWS and os.geteuid() == 0:
        prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]
        # Nobody writes the call log, the folder and its files, but halvodb.dat.
        root.chmod(0o777)
        for path in (desk.work, desk.work / MAIN):
            os.chown(path, NOBODY, NOBODY)
    (desk.work / MAIN).chmod(0o444)
    try:
        result = desk.run(prefix=prefix)
        record = (desk.work / RECORD_NAME).read_bytes()
    finally:
        (desk.work / MAIN).chmod(0o644)
        shutil.rmtree(root)
    assert result.status == 5
    _, stamps = stamp_failures(result.err)
    assert [stamp[:3] + stamp[4:] for stamp in stamps] == [(MAIN, MAIN_STAMP_AT, 1, True)]
    assert console(f"; {MAIN} is read-only; ".encode()) in record


# ---------------------------------------------------------------- a stop

class Paused:
    """The tool on the testing library, paused before its Nth Execute."""

    def __init__(self, desk, at, **popen):
        self.signals = Signals()
        self.process = self.signals.start(desk, {"HALVODB_TEST_PAUSE_AT": str(at)}, **popen)
        assert self.signals.lines.readline() == f"pause {at}\n".encode()

    def finish(self):
        out, err = self.process.communicate(timeout=300)
        self.signals.close()
        return self.process.returncode, out, err


needs_pauses = pytest.mark.skipif(SQLITE_TESTING_LIB is None,
                                  reason="needs the library's testing variant")


@pytest.fixture
def paused_desk(tmp_path):
    if SQLITE_TESTING_LIB is None:
        pytest.skip("needs the library's testing variant")
    return desk_on_samples(tmp_path / "desk", SQLITE_TESTING_LIB)


# Ctrl+C while a stamp runs lets it end, and no statement follows it: the
# stop has no statement to come before, and is said all the same.
@needs_pauses
@pytest.mark.parametrize("at, main_version, arbitrage_version", [
    pytest.param(MAIN_STAMP_AT, 52, 2, id="during-the-main-stamp"),
    pytest.param(MAIN_STAMP_AT + len(ARB_STATEMENTS), 52, 5, id="during-the-arbitrage-stamp"),
])
def test_a_stop_during_a_stamp_is_said_on_screen_and_in_the_record(paused_desk, at, main_version,
                                                                    arbitrage_version):
    desk = paused_desk
    run = Paused(desk, at)
    run.process.send_signal(signal.SIGINT)
    run.signals.go()
    status, out, err = run.finish()
    assert status == 5
    said = console(b"dbupgrade: Ctrl+C stopped the run\n")
    assert said in err
    assert said.replace(b"\r\n", b"\n") in last_run(desk)
    assert (version(desk.work / MAIN), version(desk.work / ARBITRAGE)) == (main_version,
                                                                          arbitrage_version)


# ---------------------------------------------------------------- a full disk

# In a mount namespace of its own: the desk's databases copied onto a file
# system of $3 bytes mounted on $2, its record given room of its own first (as
# a record with clusters to spare has), and the tool started there; then the
# record and the databases' digests copied out into $4.
ON_A_SMALL_FILE_SYSTEM = """\
work=$1 folder=$2 size=$3 out=$4
shift 4
mount -t tmpfs -o "size=$size" tmpfs "$folder" || exit 90
cp "$work/halvodb.dat" "$work/NewArbitrage.dat" "$folder" || exit 90
cd "$folder" || exit 90
: >dbupgrade.log && fallocate --keep-size --length 1m dbupgrade.log || exit 90
"$@"
status=$?
cp dbupgrade.log "$out/" && sha256sum halvodb.dat >"$out/digest" || exit 90
exit $status
"""


def fill(folder):
    """Writes a file into `folder` until its file system has no room left."""
    descriptor = os.open(folder / "filler", os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        block = b"\0" * 4096
        while True:
            os.write(descriptor, block)
    except OSError as error:
        assert error.errno == 28, error  # ENOSPC
    finally:
        os.close(descriptor)


@needs_pauses
@pytest.mark.skipif(ON_WINDOWS or os.geteuid() != 0 or shutil.which("unshare") is None or
                    shutil.which("fallocate") is None,
                    reason="needs root, unshare and fallocate to give the client's folder a small "
                           "file system")
def test_a_disk_that_fills_mid_run_leaves_the_code_and_the_room_left_in_the_record(paused_desk):
    desk = paused_desk
    folder, out = desk.root / "small", desk.root / "out"
    folder.mkdir()
    out.mkdir()
    digest = hashlib.sha256((desk.work / MAIN).read_bytes()).hexdigest()
    script = ["unshare", "-m", "sh", "-c", ON_A_SMALL_FILE_SYSTEM, "sh", str(desk.work),
              str(folder), "24m", str(out)]
    run = Paused(desk, 40, prefix=script)
    # The shell's current folder is the small file system, seen from here.
    fill(Path(f"/proc/{run.process.pid}/cwd"))
    run.signals.go()
    status, _, err = run.finish()
    assert status == 5, err
    # halvodb.dat was put back as it was.
    assert (out / "digest").read_text().split()[0] == digest
    record = (out / RECORD_NAME).read_bytes()
    # Its stamp's code, SQLite's SQLITE_FULL, and the room left: none.
    _, stamps = stamp_failures(record)
    [(database, number, code, free, read_only)] = [stamp for stamp in stamps if stamp[0] == MAIN]
    assert (database, number, code, read_only) == (MAIN, MAIN_STAMP_AT, 13, False)
    assert free < 1 << 20
    listed = [failed for failed in failed_statements(record) if failed[0] == MAIN]
    # The statement paused at and each after it failed for want of room.
    assert [(number, code) for _, _, number, code in listed] == [
        (number, 13) for number in range(40, MAIN_STAMP_AT + 1)]
    assert listed[-1][1] == 52
    assert CLOSING.search(record.replace(b"\r\n", b"\n"))[1] == b"5"
