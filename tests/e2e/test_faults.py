"""Faults on a desk: locks, kills, hot journals, bad files and pages,
read-only files, a full disk, a file-size limit, a closed output, planted,
unusable or cut-short libraries and memory running out, on real SQLite files.

Whatever happens, every database stays sound, every failure is reported and a
later run completes. After a fault of the engine the library's connection
refuses every later statement, so no step is left half done under a stamp. Faults that SQLite cannot be made to show on demand go
through the library's testing variant and its HALVODB_TEST_* switches.
"""
import contextlib
import os
import random
import re
import resource
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from harness import (DATA_FOLDER, LIBRARY_NAME, LOCK_NAME, NO_FACTORY_LIB, ON_WINDOWS,
                     OPEN_ARB_FAILED, REAL_PATIENCE, RECORDING_LIB, RUN_FILES, SQLITE_LIB,
                     SQLITE_TESTING_LIB, TOOL, Signals, caption_count, console, desk_on_samples,
                     dump, gbk, integrity, lock_held, no_guard_line, no_record_line, query_db,
                     record_failed_line, split_summary, stamp_failures, version, without_unseen,
                     GOLDEN, MAIN_STATEMENTS, MAIN_STAMP_AT, ARB_COLUMN_STATEMENTS)

SAVE_FAILED = b"Save db version fail."
FINISHED = b"Execute Finished!"
UNDISTURBED = b"dbversion: 28, product version: 6.8.3.1201" + FINISHED
CANNOT_USE = b"dbupgrade: cannot use the database library libhalvodb.so: "
ARB_STAMP_FAILED = console("\n 更新 ArDB 更新号失败")

# A client that writes in a transaction with a tiny cache, so uncommitted pages
# already stand in the file, then waits to be killed.
CRASHING_CLIENT = r"""
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA cache_size=2")
db.execute("BEGIN")
db.execute("update listcolumns set name='crashed'")
db.executemany("insert into listcolumns(listid, name) values(999, ?)", [("x" * 2000,)] * 100)
print("written", flush=True)
sys.stdin.read()
"""


# ---------------------------------------------------------------- helpers

@pytest.fixture
def sqlite_files(tmp_path):
    return desk_on_samples(tmp_path, SQLITE_LIB)


@pytest.fixture
def testing_files(tmp_path):
    if SQLITE_TESTING_LIB is None:
        pytest.skip("the library's testing variant is not built")
    return desk_on_samples(tmp_path, SQLITE_TESTING_LIB)


def main_db(desk):
    return desk.work / "halvodb.dat"


def arb_db(desk):
    return desk.work / "NewArbitrage.dat"


def reported_in_order(out, statements):
    """True when each statement appears in brackets in `out`, in order."""
    position = 0
    for statement in statements:
        found = out.find(b"[" + statement + b"]", position)
        if found < 0:
            return False
        position = found + len(statement)
    return True


@pytest.fixture
def reference(tmp_path_factory):
    """The two databases after an undisturbed run on the samples."""
    desk = desk_on_samples(tmp_path_factory.mktemp("reference"), SQLITE_LIB)
    assert desk.run().status == 0
    return dump(main_db(desk)), dump(arb_db(desk))


@pytest.fixture
def signals():
    channel = Signals()
    yield channel
    channel.close()


def kill(process):
    process.send_signal(signal.SIGKILL)
    process.communicate(timeout=60)
    assert process.returncode == -signal.SIGKILL


# ---------------------------------------------------------------- 1 locks held by the client

def copies_made(desk):
    """The copy folders that the runs left."""
    copies = desk.work / DATA_FOLDER / "copies"
    return sorted(p.name for p in copies.iterdir()) if copies.exists() else []


# The program that a refusal names: Windows does not say which process holds
# a file, and the holder does not lie in the client's folder.
HOLDER = "another program" if ON_WINDOWS else "python"


@pytest.mark.parametrize("database", ["halvodb.dat", "NewArbitrage.dat"])
@pytest.mark.parametrize("kind", ["IMMEDIATE", "EXCLUSIVE"])
def test_lock_held_from_before_the_start_refuses_the_run_and_touches_nothing(
        testing_files, database, kind):
    desk = testing_files
    before = databases(desk)
    with lock_held(desk.work / database, kind):
        result = desk.run(env={"HALVODB_TEST_BUSY_TIMEOUT_MS": "20"})
    assert result.status == 4
    assert result.out == b""
    # Said once with the first look, then again when the few seconds are over.
    lines = result.err.decode().splitlines()
    assert lines[0].startswith(f"dbupgrade: {database} is open in {HOLDER}")
    assert lines[0].endswith("; looking again for a few seconds")
    assert lines[-1].startswith(f"dbupgrade: {database} is open in {HOLDER}")
    assert lines[-1].endswith(": close the client and run dbupgrade again; nothing was done")
    assert result.calls == []
    assert databases(desk) == before
    assert copies_made(desk) == []

    again = desk.run()
    assert again.status == 0
    assert (version(main_db(desk)), version(arb_db(desk))) == (52, 5)


def test_lock_that_ends_while_the_start_looks_again_lets_the_run_go_as_undisturbed(
        testing_files, reference):
    desk = testing_files
    # The tool's own patience: the lock ends while it looks again.
    with lock_held(main_db(desk), "EXCLUSIVE"):
        process = desk.start(stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=REAL_PATIENCE)
        assert process.stderr.readline().endswith(console(b"; looking again for a few seconds\n"))
    out, _ = process.communicate(timeout=300)
    assert process.returncode == 0
    assert out == UNDISTURBED
    assert databases(desk) == reference


# ---------------------------------------------------------------- 1b the engine fails: the run stops there

# The main part of the report of a run on which every statement fails, the
# version query included: each statement in its step's format, then the stamp.
_EVERY_FAILURE = GOLDEN.joinpath("output_every_statement_fails.gbk").read_bytes()
MAIN_EVERY_FAILURE = _EVERY_FAILURE[:_EVERY_FAILURE.index(FINISHED) + len(FINISHED)]


def failures_from(statement):
    """The report of the main run from its `statement`th Execute (from 0) on,
    each of them failed, the stamp too."""
    at = MAIN_EVERY_FAILURE.index(b"[" + MAIN_STATEMENTS[statement] + b"]")
    start = MAIN_EVERY_FAILURE.rindex(b"Execute ", 0, at)
    if MAIN_EVERY_FAILURE[start - 2:start] == b"\n ":
        start -= 2
    return MAIN_EVERY_FAILURE[start:]


def upgraded(desk):
    """Brings the desk's databases to 52 and 5 with an undisturbed run."""
    assert desk.run().out.endswith(FINISHED)
    assert (version(main_db(desk)), version(arb_db(desk))) == (52, 5)
    return desk


def databases(desk):
    return dump(main_db(desk)), dump(arb_db(desk))


def damage_verinfo_page(desk):
    """Overwrites the page that holds verinfo; returns how to mend it."""
    path = main_db(desk)
    (root,) = query_db(path, "select rootpage from sqlite_master where name='verinfo'")[0]
    page_size = query_db(path, "pragma page_size")[0][0]
    data = path.read_bytes()
    start = (root - 1) * page_size
    path.write_bytes(data[:start] + random.Random(3).randbytes(page_size) + data[start + page_size:])
    return lambda: path.write_bytes(data)


# 4 MB of product version, which the version query cannot hand out under a
# 1 MB limit on SQLite's memory: SQLITE_NOMEM.
LONG_PRODUCT = "6.8.3.1201" + "x" * 4_000_000


def long_product_version(desk):
    with contextlib.closing(sqlite3.connect(main_db(desk))) as db, db:
        db.execute("update verinfo set productver=?", (LONG_PRODUCT,))


@pytest.mark.parametrize("base", ["samples", "upgraded"])
@pytest.mark.parametrize("cause", ["no memory", "a damaged page", "a lock taken after the open"])
def test_version_query_that_fails_for_an_engine_reason_refuses_the_run_and_changes_nothing(
        testing_files, signals, cause, base):
    desk = upgraded(testing_files) if base == "upgraded" else testing_files
    env = {"HALVODB_TEST_BUSY_TIMEOUT_MS": "20"}
    mend = None
    if cause == "no memory":
        long_product_version(desk)
        env["HALVODB_TEST_HEAP_LIMIT"] = "1000000"
    elif cause == "a damaged page":
        mend = damage_verinfo_page(desk)
    else:
        env.update(HALVODB_TEST_PAUSE_AT_QUERY="1")
    before = main_db(desk).read_bytes()
    arbitrage_before = dump(arb_db(desk))
    copies_before = copies_made(desk)

    process = signals.start(desk, env)
    if cause == "a lock taken after the open":
        # The file is open; the client takes it before the version is read
        # and keeps it until the run has ended.
        assert signals.lines.readline() == b"query 1\n"
        with lock_held(main_db(desk), "EXCLUSIVE"):
            signals.go()
            out, err = process.communicate(timeout=300)
    else:
        out, err = process.communicate(timeout=300)
    # No version was read, and verinfo is there (or the probe could not tell):
    # a run from 11 would run every step again, so nothing runs.
    assert process.returncode == 8
    assert out == b""
    assert err.startswith(b"dbupgrade: the version of halvodb.dat cannot be read (")
    assert main_db(desk).read_bytes() == before
    assert sorted(p.name for p in desk.work.iterdir()) == sorted(["NewArbitrage.dat", "halvodb.dat",
                                                                  *RUN_FILES])
    assert dump(arb_db(desk)) == arbitrage_before
    assert copies_made(desk) == copies_before

    # The cause gone, the next run does the whole upgrade once.
    if mend is not None:
        mend()
    desk_before = databases(desk)
    again = desk.run()
    assert again.status == 0
    if base == "upgraded":
        assert again.out.startswith(b"dbversion: 52") and again.out.endswith(FINISHED)
        assert databases(desk) == desk_before
    else:
        assert again.out.startswith(b"dbversion: 28") and again.out.split(FINISHED)[0].count(b"[") == 0
        assert version(main_db(desk)) == 52
        for list_id, name, _ in INSERTED:
            assert caption_count(main_db(desk), list_id, name) == 1, name
    assert integrity(main_db(desk)) == [("ok",)]


LOCKS = {"shared": "DEFERRED READING", "reserved": "IMMEDIATE"}


def run_through_a_lock(desk, signals, kind, release_at, take_at=1):
    """Runs the tool while another process holds `kind` of lock on the main
    database, taken once the tool is about to run its `take_at`th Execute
    (the checked start and the copy done); the lock ends when the tool is
    about to run its `release_at`th Execute (counted over both databases),
    or when the tool has ended. Returns the exit status, the output and the
    number of lock waits."""
    waits = 0
    paused = False
    process = signals.start(desk, {"HALVODB_TEST_BUSY_TIMEOUT_MS": "20",
                                   "HALVODB_TEST_PAUSE_AT_LOCK": str(take_at),
                                   "HALVODB_TEST_PAUSE_AT": str(release_at)})
    assert signals.lines.readline() == f"lock {take_at}\n".encode()
    with lock_held(main_db(desk), kind):
        signals.go()
        for line in iter(signals.lines.readline, b""):
            if line == b"busy\n":
                waits += 1
                continue
            assert line == f"pause {release_at}\n".encode()
            paused = True
            break
    if paused:
        signals.go()
    out, _ = process.communicate(timeout=300)
    return process.returncode, out, waits + signals.lines.read().count(b"busy\n")


@pytest.mark.parametrize("journal", ["delete", "wal"])
@pytest.mark.parametrize("kind", ["shared", "reserved"])
def test_lock_taken_mid_run_stops_the_run_at_its_first_failure_and_it_is_put_back(
        testing_files, signals, reference, kind, journal):
    desk = testing_files
    if journal == "wal":
        query_db(main_db(desk), "pragma journal_mode=wal")
    before = databases(desk)
    # The client's lock ends once the first statement is over: every later
    # statement could succeed, which would leave its step without the first.
    status, out, waits = run_through_a_lock(desk, signals, LOCKS[kind], 2)
    if kind == "shared" and journal == "wal":
        # Readers never keep a writer out of a WAL database: an undisturbed run.
        assert out == UNDISTURBED and waits == 0 and status == 0
        assert databases(desk) == reference
        return
    # The first statement waited out the timeout and failed; the connection
    # refused the rest at once, the stamp too.
    assert waits == 1
    assert status == 5
    assert out == b"dbversion: 28, product version: 6.8.3.1201" + failures_from(0)
    assert dump(main_db(desk)) == before[0]
    assert version(arb_db(desk)) == 5
    assert integrity(main_db(desk)) == [("ok",)]

    again = desk.run()
    assert again.out == UNDISTURBED
    assert databases(desk) == reference


def lock_mid_run(desk, signals, take_at, until_the_end):
    """Runs the tool; a client takes a reserved lock on the main database
    before its `take_at`th Execute and holds it past the busy timeout: until
    the tool has ended, or until the tool says that it looks again before its
    put-back, which the tool's own patience then sees free. Returns the exit
    status, the output and standard error."""
    process = signals.start(desk, {"HALVODB_TEST_BUSY_TIMEOUT_MS": "20",
                                   "HALVODB_TEST_PAUSE_AT_LOCK": str(take_at),
                                   **({} if until_the_end else REAL_PATIENCE)})
    assert signals.lines.readline() == f"lock {take_at}\n".encode()
    with lock_held(main_db(desk), "IMMEDIATE"):
        signals.go()
        assert signals.lines.readline() == b"busy\n"
        if until_the_end:
            out, err = process.communicate(timeout=300)
        else:
            # The stamp's failure is said first, then the look again.
            first = b""
            while not first.endswith(console(b"; looking again for a few seconds\n")):
                line = process.stderr.readline()
                assert line, first
                first += line
    if not until_the_end:
        out, err = process.communicate(timeout=300)
        err = first + err
    return process.returncode, out, err


@pytest.mark.parametrize("take_at", [1, 40, 100])
def test_client_lock_held_past_the_busy_timeout_mid_run_puts_the_database_back(
        testing_files, signals, reference, take_at):
    desk = testing_files
    before = databases(desk)
    # The statement at `take_at` fails, and so does every later one, the stamp too.
    status, out, err = lock_mid_run(desk, signals, take_at, until_the_end=False)
    assert status == 5, err
    assert out.startswith(b"dbversion: 28, product version: 6.8.3.1201")
    assert out.split(FINISHED)[0].endswith(SAVE_FAILED)
    # The stamp's own code, as the library returned it while the client held
    # its lock: SQLite's SQLITE_BUSY.
    assert [stamp[:3] for stamp in stamp_failures(err)[1]] == [
        ("halvodb.dat", len(MAIN_STATEMENTS), 5)]
    assert dump(main_db(desk)) == before[0]
    assert integrity(main_db(desk)) == [("ok",)]
    assert version(arb_db(desk)) == 5
    # NewArbitrage.dat, which reached its stamp, keeps its copy, the one way
    # back from its upgrade.
    [kept] = copies_made(desk)
    assert (desk.work / DATA_FOLDER / "copies" / kept / "NewArbitrage.dat").exists()

    again = desk.run()
    assert again.status == 0
    assert again.out == UNDISTURBED
    assert databases(desk) == reference


def test_put_back_while_the_client_holds_the_file_is_left_pending_then_done_by_the_next_run(
        testing_files, signals, reference):
    desk = testing_files
    before = databases(desk)
    status, _, err = lock_mid_run(desk, signals, 40, until_the_end=True)
    assert status == 7
    assert split_summary(err)[0].splitlines()[-1].endswith(
        b"so its half upgrade is left as it is: close the client and run dbupgrade again")
    # Nothing was replaced: the half upgrade is there, its copy kept.
    assert dump(main_db(desk)) != before[0]
    assert len(copies_made(desk)) == 1

    again = desk.run()
    assert again.status == 0
    assert again.err.startswith(b"dbupgrade: halvodb.dat, left half upgraded by the run of ")
    assert again.out == UNDISTURBED
    assert databases(desk) == reference


@pytest.mark.parametrize("kind", ["shared", "reserved"])
def test_lock_held_on_an_upgraded_database_fails_at_most_its_stamp(testing_files, signals, kind):
    desk = upgraded(testing_files)
    before = databases(desk)
    copies_before = copies_made(desk)
    # The lock ends at the arbitrage stamp, after the main one.
    status, out, _ = run_through_a_lock(desk, signals, LOCKS[kind], 2)
    assert out.startswith(b"dbversion: 52, product version: 6.8.3.1201")
    # Taken after the open, either lock keeps the stamp's write out.
    assert out.endswith(SAVE_FAILED + FINISHED)
    # Only the stamp was to be written: no copy is made, none put back.
    assert status == 5
    assert copies_made(desk) == copies_before
    assert databases(desk) == before
    assert desk.run().out.endswith(b"52, product version: 6.8.3.1201" + FINISHED)


# ---------------------------------------------------------------- 2 killed in the middle

# Captions that their step deletes before inserting: once, however often it runs.
REPLACED = [(117, "编号1"), (117, "单腿量"), (117, "成交价差"), (118, "第一腿"), (121, "合约"),
            (102, "成交量"), (100, "开仓量"), (100, "平仓量"), (1000, "报单来源")]
# Captions that their step only inserts, and the Execute that inserts each.
INSERTED = [(114, "买价", 1), (100, "现买价", 12),
            (109, "开盘自动发送", MAIN_STATEMENTS.index(
                gbk("insert into listcolumns values(NULL,109,'开盘自动发送',3289650,13099747,'黑体',20,100,10,1,0,0,0);")) + 1)]

# Rows that their step inserts under a key of their own.
FIXED_KEY_ROWS = [s for s in MAIN_STATEMENTS if s.startswith(
    (b"insert into lists values(117,", b"insert into panesconfig values(20,"))]


@pytest.mark.parametrize("pause_at", [
    1,  # the first statement of step 29
    40,  # in the middle of step 31, between the rows of list 118
    INSERTED[2][2] + 1,  # just after step 32's list column
    MAIN_STAMP_AT,  # right before the main stamp
    MAIN_STAMP_AT + 3,  # in the middle of the arbitrage columns
])
def test_killed_at_a_statement_keeps_both_databases_sound_and_a_second_run_completes(
        testing_files, signals, reference, pause_at):
    desk = testing_files
    process = signals.start(desk, {"HALVODB_TEST_PAUSE_AT": str(pause_at)})
    assert signals.lines.readline() == f"pause {pause_at}\n".encode()
    kill(process)

    main_done = pause_at > MAIN_STAMP_AT
    for path in (main_db(desk), arb_db(desk)):
        assert integrity(path) == [("ok",)]
    assert version(main_db(desk)) == (52 if main_done else 28)
    assert version(arb_db(desk)) == 2

    # The database that the killed run was upgrading is put back, then the
    # run is one whole run: no row twice, nothing refused.
    again = desk.run()
    assert again.status == 0
    assert again.err.startswith(b"dbupgrade: " +
                                (b"NewArbitrage.dat" if main_done else b"halvodb.dat") +
                                b", left half upgraded by the run of ")
    for path in (main_db(desk), arb_db(desk)):
        assert integrity(path) == [("ok",)]
    for list_id, name in REPLACED:
        assert caption_count(main_db(desk), list_id, name) == 1, name
    for list_id, name, _ in INSERTED:
        assert caption_count(main_db(desk), list_id, name) == 1, name
    for statement in FIXED_KEY_ROWS:
        assert b"[" + statement + b"]" not in again.out, statement
    assert databases(desk) == reference


def test_killed_while_a_statement_waits_on_a_lock_changes_nothing_and_a_second_run_completes(
        testing_files, signals, reference):
    desk = testing_files
    before = dump(main_db(desk))
    process = signals.start(desk, {"HALVODB_TEST_BUSY_TIMEOUT_MS": "600000",
                                   "HALVODB_TEST_PAUSE_AT_LOCK": "1"})
    assert signals.lines.readline() == b"lock 1\n"
    with lock_held(main_db(desk), "IMMEDIATE"):
        signals.go()
        assert signals.lines.readline() == b"busy\n"
        kill(process)
    assert integrity(main_db(desk)) == [("ok",)]
    assert dump(main_db(desk)) == before
    assert version(arb_db(desk)) == 2

    assert desk.run().status == 0
    assert (dump(main_db(desk)), dump(arb_db(desk))) == reference


# ---------------------------------------------------------------- 3 a hot journal

def test_hot_journal_of_a_crashed_client_is_rolled_back_and_the_run_goes_on(sqlite_files,
                                                                             reference):
    desk = sqlite_files
    journal = desk.work / "halvodb.dat-journal"
    before = main_db(desk).read_bytes()
    client = subprocess.Popen([sys.executable, "-c", CRASHING_CLIENT, str(main_db(desk))],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert client.stdout.readline() == b"written\n"
    client.kill()
    client.wait(timeout=60)
    assert journal.stat().st_size > 0
    assert main_db(desk).read_bytes() != before  # uncommitted pages stand in the file

    result = desk.run()
    assert result.status == 0
    assert result.out.startswith(b"dbversion: 28")
    assert not journal.exists()
    assert integrity(main_db(desk)) == [("ok",)]
    assert (dump(main_db(desk)), dump(arb_db(desk))) == reference


# ---------------------------------------------------------------- 4 not a database

def random_bytes(path):
    path.write_bytes(random.Random(7).randbytes(8192))


def text_file(path):
    path.write_text("这不是数据库\nnot a database\n" * 100, "utf-8")


def truncated_copy(path):
    data = path.read_bytes()
    path.write_bytes(data[:len(data) // 2])


def truncated_at_a_page(path):
    page_size = query_db(path, "pragma page_size")[0][0]
    data = path.read_bytes()
    path.write_bytes(data[:2 * page_size])


@pytest.mark.parametrize("spoil", [random_bytes, text_file, truncated_copy, truncated_at_a_page])
@pytest.mark.parametrize("spoiled", ["halvodb.dat", "NewArbitrage.dat"])
def test_file_that_is_not_a_database_fails_every_statement_on_it_and_keeps_its_bytes(
        sqlite_files, spoiled, spoil):
    desk = sqlite_files
    path = desk.work / spoiled
    spoil(path)
    before = path.read_bytes()
    arbitrage_before = arb_db(desk).read_bytes()
    result = desk.run()
    if spoiled == "halvodb.dat":
        # Neither its version nor its tables can be read: nothing runs.
        assert result.status == 8
        assert result.out == b""
        assert result.err.startswith(b"dbupgrade: the version of halvodb.dat cannot be read (")
        assert arb_db(desk).read_bytes() == arbitrage_before
    else:
        # No statement could change it, the stamp neither: it is left as it was.
        assert result.status == 5
        assert b"NewArbitrage.dat left as it was" in result.summary
        main, arbitrage = result.out.split(FINISHED, 1)
        assert arbitrage.startswith(console(OPEN_ARB_FAILED) + ARB_STAMP_FAILED)
        assert reported_in_order(arbitrage, ARB_COLUMN_STATEMENTS)
        assert arbitrage.endswith(ARB_STAMP_FAILED)
        assert version(main_db(desk)) == 52
    assert path.read_bytes() == before
    assert sorted(p.name for p in desk.work.iterdir()) == sorted(["NewArbitrage.dat", "halvodb.dat",
                                                                  *RUN_FILES])


# ---------------------------------------------------------------- 5 read-only file and folder

NOBODY = 65534


@pytest.fixture
def shared_files():
    """A desk that an unprivileged user can reach, and how to run as that user."""
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-faults-"))
    root.chmod(0o755)
    desk = desk_on_samples(root, SQLITE_LIB)
    prefix = []
    if os.geteuid() == 0:
        if shutil.which("setpriv") is None:
            pytest.skip("root ignores file modes and setpriv is missing to drop to nobody")
        prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]
    yield desk, prefix
    desk.work.chmod(0o755)
    shutil.rmtree(root)


def owned_by_runner(path):
    if os.geteuid() == 0:
        os.chown(path, NOBODY, NOBODY)


@pytest.mark.parametrize("case", ["read-only files", "read-only folder"])
def test_read_only_databases_fail_every_write_and_keep_their_bytes(shared_files, case):
    desk, prefix = shared_files
    for path in (main_db(desk), arb_db(desk)):
        owned_by_runner(path)
        path.chmod(0o444 if case == "read-only files" else 0o644)
    if case == "read-only files":
        owned_by_runner(desk.work)  # the folder itself stays writable
    else:
        # The guard's lock file and the tool's own folder, made by an earlier
        # run while the folder could be written.
        (desk.work / LOCK_NAME).touch(0o666)
        (desk.work / DATA_FOLDER).mkdir()
        for made in (LOCK_NAME, DATA_FOLDER):
            owned_by_runner(desk.work / made)
        desk.work.chmod(0o555)
    before = [main_db(desk).read_bytes(), arb_db(desk).read_bytes()]

    result = desk.run(prefix=prefix)
    assert [main_db(desk).read_bytes(), arb_db(desk).read_bytes()] == before
    if case == "read-only files":
        # Neither open succeeds, so neither the version nor the tables can be
        # read: nothing runs.
        assert result.status == 8, result.err
        assert result.out == b""
        assert without_unseen(result.err).startswith(b"dbupgrade: the version of halvodb.dat cannot")
        # What the tool finds itself: the file is read-only.
        assert b"; halvodb.dat is read-only): " in result.err
        return
    # No stamp could be written: each database is left as it was.
    assert result.status == 5, result.err
    out = result.out
    # A read-only file is not opened for writing at all; in a read-only folder
    # the file opens and reads, but no journal can be made for the first
    # write, and the connection refuses every later statement.
    version_read = b"dbversion: 28, product version: 6.8.3.1201" if case == "read-only folder" else b""
    main, arbitrage = out.split(FINISHED)
    assert main + FINISHED == version_read + MAIN_EVERY_FAILURE
    assert arbitrage.startswith(console(OPEN_ARB_FAILED)) == (case == "read-only files")
    assert reported_in_order(arbitrage, ARB_COLUMN_STATEMENTS)
    assert arbitrage.endswith(ARB_STAMP_FAILED)
    assert [main_db(desk).read_bytes(), arb_db(desk).read_bytes()] == before
    # The record is made in the writable folder; the read-only one keeps none, and says so.
    if case == "read-only files":
        assert without_unseen(result.err) == b""
        assert sorted(p.name for p in desk.work.iterdir()) == sorted(["NewArbitrage.dat", "halvodb.dat",
                                                                      *RUN_FILES])
    else:
        # Both stamps fail, each said with the library's code.
        err, stamps = stamp_failures(without_unseen(result.err))
        assert err == no_record_line("Permission denied")
        assert [stamp[0] for stamp in stamps] == ["halvodb.dat", "NewArbitrage.dat"]
        assert sorted(p.name for p in desk.work.iterdir()) == sorted(["NewArbitrage.dat", LOCK_NAME,
                                                                      DATA_FOLDER, "halvodb.dat"])


def test_a_read_only_folder_without_the_guards_lock_file_refuses_the_run(shared_files):
    desk, prefix = shared_files
    desk.work.chmod(0o555)
    before = {path.name: path.read_bytes() for path in desk.work.iterdir()}

    result = desk.run(prefix=prefix)
    assert result.status == 8
    assert (result.out, result.calls) == (b"", [])
    assert result.err == no_guard_line(f"{LOCK_NAME}: Permission denied")
    assert {path.name: path.read_bytes() for path in desk.work.iterdir()} == before


# ---------------------------------------------------------------- 6 a full disk, a file-size limit

def under_file_size_limit(limit):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))


def run_piped(desk, **start):
    """Runs the tool with its output in a pipe, which no file-size limit cuts."""
    process = desk.start(stdout=subprocess.PIPE, stderr=subprocess.PIPE, **start)
    out, err = process.communicate(timeout=300)
    return process.returncode, out, err


@pytest.mark.parametrize("base", ["samples", "upgraded"])
def test_file_size_limit_below_every_file_fails_the_first_write_and_changes_nothing(
        sqlite_files, reference, base):
    desk = upgraded(sqlite_files) if base == "upgraded" else sqlite_files
    before = [main_db(desk).read_bytes(), arb_db(desk).read_bytes()]
    copies_before = copies_made(desk)
    status, out, err = run_piped(desk, preexec_fn=under_file_size_limit(4096))
    err, _ = split_summary(err)
    # Not killed by SIGXFSZ: the write fails with EFBIG.
    if base == "upgraded":
        # The stamps rewrite the versions as they are, which writes nothing,
        # and need no copy.
        assert status == 0
        assert err == b""
        assert out == b"dbversion: 52, product version: 6.8.3.1201" + FINISHED
    else:
        # The copy of halvodb.dat cannot be written: the run is refused
        # before the first statement, and the partial copy removed.
        assert status == 8
        assert err.startswith(b"dbupgrade: cannot copy halvodb.dat before its upgrade (")
        assert b"File too large" in err
        assert out == b"dbversion: 28, product version: 6.8.3.1201"
    assert copies_made(desk) == copies_before
    assert [main_db(desk).read_bytes(), arb_db(desk).read_bytes()] == before
    assert sorted(p.name for p in desk.work.iterdir()) == sorted(["NewArbitrage.dat", "halvodb.dat",
                                                                  *RUN_FILES])

    again = desk.run()
    assert again.status == 0
    assert databases(desk) == reference


@pytest.mark.skipif(ON_WINDOWS, reason="a file-size limit is a Linux process's")
def test_a_copy_that_fails_after_the_main_database_reached_its_stamp_ends_5_not_refused(
        testing_files, reference):
    desk = testing_files
    # NewArbitrage.dat grows past the limit; halvodb.dat, its copy and its
    # journal stay under it.
    query_db(arb_db(desk), "create table bulk(b)")
    query_db(arb_db(desk), "insert into bulk values (zeroblob(4194304))")
    arbitrage_before = arb_db(desk).read_bytes()
    status, out, err = run_piped(desk, preexec_fn=under_file_size_limit(2 << 20))
    err, summary = split_summary(err)
    assert status == 5, err
    assert b"dbupgrade: cannot copy NewArbitrage.dat before its upgrade (" in err
    assert version(main_db(desk)) == 52
    assert dump(main_db(desk)) == reference[0]
    assert arb_db(desk).read_bytes() == arbitrage_before
    # The stamped main database keeps its copy, the way back from its upgrade.
    assert len(copies_made(desk)) == 1


def full_disk(desk):
    return {"env": {"HALVODB_TEST_MAX_PAGE_COUNT": str(query_db(main_db(desk), "pragma page_count")[0][0])}}


def file_size_limit(desk):
    return {"preexec_fn": under_file_size_limit(main_db(desk).stat().st_size)}


@pytest.mark.parametrize("no_room", [full_disk, file_size_limit])
def test_no_room_to_grow_stops_the_run_at_the_first_statement_that_needs_it(testing_files, no_room):
    desk = testing_files
    pages = query_db(main_db(desk), "pragma page_count")[0][0]
    before = dump(main_db(desk))
    status, out, _ = run_piped(desk, **no_room(desk))
    main = out.split(FINISHED)[0] + FINISHED
    # It and every later statement are reported, the stamp too; the
    # statements before it stood until the database was put back.
    first_failed = next(i for i, s in enumerate(MAIN_STATEMENTS) if b"[" + s + b"]" in main)
    assert first_failed > 0
    assert main == b"dbversion: 28, product version: 6.8.3.1201" + failures_from(first_failed)
    assert status == 5
    assert query_db(main_db(desk), "pragma page_count")[0][0] == pages
    assert integrity(main_db(desk)) == [("ok",)]
    assert dump(main_db(desk)) == before
    # The arbitrage database, smaller, has room.
    assert version(arb_db(desk)) == 5

    # The next run is one whole run: a step that only inserts leaves one row.
    again = desk.run()
    assert again.status == 0
    assert version(main_db(desk)) == 52
    assert caption_count(main_db(desk), *INSERTED[0][:2]) == 1
    assert query_db(main_db(desk), "select count(*) from lists where id=117") == [(1,)]
    assert integrity(main_db(desk)) == [("ok",)]


# ---------------------------------------------------------------- 7 output nobody reads

VERSION_ONLY = "CREATE TABLE verinfo (dbversion INTEGER, productver VARCHAR(32));" \
               "INSERT INTO verinfo VALUES (28, '6.8.3.1201');"


def closed_read_end():
    read_end, write_end = os.pipe()
    os.close(read_end)
    return {"stdout": write_end}


def closed_stdout():
    return {"stdout": None, "preexec_fn": lambda: os.close(1)}


@pytest.mark.parametrize("output", [closed_read_end, closed_stdout])
def test_output_that_nobody_reads_does_not_stop_the_upgrade(tmp_path, output):
    # Without the client's tables nearly every statement fails, so the tool
    # fills its output buffer of one pipe page more than once during the run.
    expected = desk_on_samples(tmp_path / "expected", SQLITE_LIB)
    (expected.work / "halvodb.dat").unlink()
    expected.sample("halvodb.dat", VERSION_ONLY)
    piped = expected.run()
    assert len(piped.out) > 2 * 4096

    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    (desk.work / "halvodb.dat").unlink()
    desk.sample("halvodb.dat", VERSION_ONLY)
    popen = output()
    result = desk.run(**popen)
    if isinstance(popen["stdout"], int):
        os.close(popen["stdout"])
    assert result.status == 0
    assert version(main_db(desk)) == 52
    assert version(arb_db(desk)) == 5
    for path in (main_db(desk), arb_db(desk)):
        assert integrity(path) == [("ok",)]
    assert (dump(main_db(desk)), dump(arb_db(desk))) == (dump(main_db(expected)),
                                                        dump(arb_db(expected)))


# ---------------------------------------------------------------- 8 planted libraries

def test_library_planted_in_the_current_folder_or_on_path_is_not_loaded(tmp_path):
    desk = desk_on_samples(tmp_path / "desk", None)
    planted = tmp_path / "on-path"
    planted.mkdir()
    for folder in (desk.work, planted):
        shutil.copy2(RECORDING_LIB, folder / LIBRARY_NAME)
    log = tmp_path / "calls.log"
    env = {"PATH": f"{planted}{os.pathsep}{desk.work}{os.pathsep}{os.environ['PATH']}",
           "HALVODB_LOG": str(log)}
    before = [main_db(desk).read_bytes(), arb_db(desk).read_bytes()]

    result = desk.run(env=env)
    assert result.status == 1
    assert result.err.startswith(b"dbupgrade: cannot use the database library libhalvodb.so")
    assert not log.exists()
    assert [main_db(desk).read_bytes(), arb_db(desk).read_bytes()] == before

    shutil.copy2(SQLITE_LIB, desk.bin / LIBRARY_NAME)
    result = desk.run(env=env)
    assert result.status == 0
    assert not log.exists()
    assert version(main_db(desk)) == 52


@pytest.mark.parametrize("search_path", [":", "::", ":{elsewhere}", "{elsewhere}:", ".", "{work}"])
def test_library_planted_in_the_current_folder_is_not_loaded_whatever_ld_library_path_holds(
        tmp_path, search_path):
    # An empty entry stands for the current folder: the common slip ":$X".
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    for folder in (desk.work, elsewhere):
        shutil.copy2(RECORDING_LIB, folder / LIBRARY_NAME)
    log = tmp_path / "calls.log"
    env = {"LD_LIBRARY_PATH": search_path.format(elsewhere=elsewhere, work=desk.work),
           "HALVODB_LOG": str(log)}

    result = desk.run(env=env)
    assert result.status == 0, result.err
    assert not log.exists()
    assert result.out == UNDISTURBED
    assert version(main_db(desk)) == 52
    assert version(arb_db(desk)) == 5


OPENED = re.compile(r'^\d+ +open(?:at)?\((?:AT_FDCWD, )?"([^"]*)", ([^)]*)\) = (-?\d+)')


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace shows the files the tool opens")
def test_library_is_loaded_through_the_descriptor_that_was_checked(tmp_path):
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    trace = tmp_path / "opened.txt"
    # LeakSanitizer, in the sanitizer build, cannot run under ptrace.
    result = desk.run(prefix=["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", str(trace)],
                      env={"ASAN_OPTIONS": "detect_leaks=0"})
    if result.status != 0 and not trace.exists():
        pytest.skip("strace cannot trace here: " + result.err.decode(errors="replace"))
    assert result.status == 0, result.err
    opened = [match.groups() for match in map(OPENED.match, trace.read_text().splitlines()) if match]
    library = str(desk.bin / LIBRARY_NAME)
    [(flags, descriptor)] = [(flags, fd) for path, flags, fd in opened if path == library]
    assert "O_NONBLOCK" in flags and int(descriptor) >= 0
    # The one open of its name is the one that is checked and then loaded.
    assert [fd for path, _, fd in opened if path == f"/proc/self/fd/{descriptor}"] != []
    assert version(main_db(desk)) == 52


def fifo(path):
    os.mkfifo(path)


def folder(path):
    path.mkdir()


def text(path):
    path.write_text("not a library\n" * 100)


def empty(path):
    path.write_bytes(b"")


def the_tool_itself(path):
    shutil.copy2(TOOL, path)


def without_factory(path):
    shutil.copy2(NO_FACTORY_LIB, path)


def cut_short(length):
    def make(path):
        path.write_bytes(SQLITE_LIB.read_bytes()[:length])
    make.__name__ = f"first_{length}_bytes"
    return make


def patched(name, offset, data):
    """The real library with `data` written over its bytes at `offset`."""
    def make(path):
        library = bytearray(SQLITE_LIB.read_bytes())
        library[offset:offset + len(data)] = data
        path.write_bytes(bytes(library))
    make.__name__ = name
    return make


# Offsets in a 64-bit ELF header (the test builds are 64-bit).
EI_CLASS, E_TYPE, E_MACHINE, E_PHOFF = 4, 16, 18, 32


# What a damaged file, or one that is no library, says the desk should do.
NO_LIBRARY = b"not a shared object, or libhalvodb.so is damaged: reinstall the client"
REINSTALL = b": reinstall the client"


@pytest.mark.parametrize("make, reason", [
    (fifo, b"not a regular file"),  # would hang dlopen for ever
    (folder, b"not a regular file"),
    (text, NO_LIBRARY),
    (empty, NO_LIBRARY),
    (the_tool_itself, b"cannot dynamically load position-independent executable"),
    (without_factory, b"undefined symbol: CreateHalvoDB; this is not the client's libhalvodb.so: "
                      b"put dbupgrade in the client's own folder"),
    # Mapped as they are, these would kill the tool with SIGBUS inside dlopen.
    (cut_short(4096), b"cut short: its loadable segments reach past the end of the file" + REINSTALL),
    (cut_short(100_000),
     b"cut short: its loadable segments reach past the end of the file" + REINSTALL),
    (cut_short(40), NO_LIBRARY),
    (patched("elf32", EI_CLASS, b"\x01"), b"a shared object for another kind of machine than this tool"),
    (patched("aarch64", E_MACHINE, struct.pack("<H", 183)),
     b"a shared object for another kind of machine than this tool"),
    (patched("relocatable", E_TYPE, struct.pack("<H", 1)), NO_LIBRARY),
    (patched("headers_elsewhere", E_PHOFF, struct.pack("<Q", 1 << 40)),
     b"damaged: its program header table is not within the file" + REINSTALL),
])
def test_library_that_cannot_be_used_is_refused_at_once_with_its_reason(tmp_path, make, reason):
    desk = desk_on_samples(tmp_path, None)
    library = desk.bin / LIBRARY_NAME
    make(library)
    before = [main_db(desk).read_bytes(), arb_db(desk).read_bytes()]

    result = desk.run(timeout=60)  # a safety net for the FIFO only
    assert result.status == 1
    assert result.out == b""
    assert result.err == CANNOT_USE + bytes(library) + b": " + reason + b"\n"
    assert [main_db(desk).read_bytes(), arb_db(desk).read_bytes()] == before


def test_library_that_cannot_be_read_is_reported_as_permission_denied(shared_files):
    desk, prefix = shared_files
    owned_by_runner(desk.work)
    library = desk.bin / LIBRARY_NAME
    library.chmod(0o000)
    before = [main_db(desk).read_bytes(), arb_db(desk).read_bytes()]

    result = desk.run(prefix=prefix)
    assert result.status == 1
    assert without_unseen(result.err) == CANNOT_USE + bytes(library) + b": Permission denied\n"
    assert [main_db(desk).read_bytes(), arb_db(desk).read_bytes()] == before


# ---------------------------------------------------------------- 9 memory running out

# The whole run otherwise fits in 15 MB of address space. A product version of
# 40 MB read back needs SQLite's copy and the library's GBK copy of the same
# size; a copy sized at three times the text would not fit.
MEMORY_LIMIT = 150_000 * 1024
PRODUCT_PREFIX = b"6.8.3.1201"


def under_memory_limit():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


@pytest.mark.skipif(os.environ.get("DBUPGRADE_SANITIZE") == "1",
                    reason="AddressSanitizer reserves far more address space than the limit")
@pytest.mark.parametrize("megabytes", [40, 100])
def test_long_product_version_under_a_memory_limit_does_not_stop_the_run(tmp_path, megabytes):
    product = PRODUCT_PREFIX + b"x" * (megabytes * 1_000_000)
    desk = desk_on_samples(tmp_path, SQLITE_LIB)
    with contextlib.closing(sqlite3.connect(main_db(desk))) as db, db:
        db.execute("update verinfo set productver=?", (product.decode(),))

    result = desk.run(preexec_fn=under_memory_limit)
    # Without its stamp, halvodb.dat is left as it was.
    assert result.status == (0 if megabytes == 40 else 5), result.err
    err, stamps = stamp_failures(result.err)
    assert err == b""
    assert [stamp[0] for stamp in stamps] == ([] if megabytes == 40 else ["halvodb.dat"])
    if megabytes == 40:
        assert result.out == b"dbversion: 28, product version: " + product + FINISHED
        assert version(main_db(desk)) == 52
    else:
        # No room even for one copy: the library answers no text, and the
        # connection stops there, so every step and the stamp are refused.
        assert result.out == b"dbversion: 28, product version: " + failures_from(0)
        assert version(main_db(desk)) == 28
    assert query_db(main_db(desk), "select productver from verinfo") == [(product.decode(),)]
    assert query_db(main_db(desk), "select count(*) from lists where id=117") == [
        (1 if megabytes == 40 else 0,)]
    for path in (main_db(desk), arb_db(desk)):
        assert integrity(path) == [("ok",)]
    assert version(arb_db(desk)) == 5
