"""dbupgrade --status: the client's folder, where both databases stand, the
copies kept, what the last run left and what a run would do, told in text and
in the exit status. It changes nothing, ever: every file and folder of the
client's folder keeps its bytes and its modification time, and no file is
made, not even for a moment; a database with a companion file beside it is
not even opened, as the engine would finish its recovery on the open."""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from harness import (ARB_QUERY, DATA_FOLDER, GUARD_PATIENCE, LIBRARY_NAME, LOCK_NAME, MAIN_QUERY,
                     ON_WINDOWS, OPEN_ARB_FAILED, RECORD_NAME, SQLITE_TESTING_LIB, WAITING_END,
                     Desk, Signals, change_counter, console, copy_folder_time, desk_on_samples, gbk,
                     guard_held, lock_held, query_db, shown_time, split_result, write_as_the_client,
                     write_manifest, write_progress)
from test_arbitrage_upgrade import ALL_REFUSED, STAMP_FAILED
from test_faults import (CRASHING_CLIENT, damage_verinfo_page, kill, lock_mid_run,
                         run_through_a_lock, upgraded)

# The header of a run in the record: its process id and start time.
HEADER = re.compile(rb"=== dbupgrade \S+ \d+-bit, process (\d+), started ([\d-]+ [\d:]+ [+-][\d:]+),")
VERINFO_PROBE = b"select count(*) from sqlite_master where type='table' and name='verinfo';"
# The separator of a path as the system writes it, and dbupgrade-data/copies.
SEP = "\\" if ON_WINDOWS else "/"
COPIES = DATA_FOLDER + SEP + "copies"

AT_TARGETS = """\
halvodb.dat: version 52, target version 52
  up to date: a run only stamps 52 again
NewArbitrage.dat: version 5, target version 5
  up to date: a run only stamps 5 again
"""
ON_THE_SAMPLES = """\
halvodb.dat: version 28, target version 52
  a run takes steps 29 to 51, then stamps 52
NewArbitrage.dat: version 2, target version 5
  a run takes steps 2 to 4, then stamps 5
"""
NO_COPY = "No copy of the databases is kept.\n"
BOTH_AT_TARGETS = "Both databases are at their target versions (exit status 0).\n"
NO_ARBITRAGE = ("halvodb.dat is at its target version, and this desk has no NewArbitrage.dat to"
                " upgrade (exit status 0).\n")
RUN_WOULD_CHANGE = "A run would change something (exit status 3).\n"
CANNOT_BE_READ = "A database cannot be opened or read (exit status 8).\n"
COMPANION_BESIDE = "A companion file lies beside a database (exit status 4).\n"
NOT_CLIENT_FOLDER = "This is not the client's folder (exit status 8).\n"
PUT_BACK_FROM_HERE = "The last run from this version was put back (exit status 8).\n"
AWAITS_CHOICE = "A cut run awaits a choice (exit status 6).\n"
WOULD_CHANGE = "A run would change something (exit status 3).\n"
PENDING = "A put-back is pending: close the client and run dbupgrade again (exit status 7).\n"
CANNOT_USE = "a run would fail on it: the client may be holding it, or it is read-only or damaged"
COMPANION_DETAIL = ("  the client is running, or stopped mid-write: opening it would let the engine"
                    " finish its recovery, which writes the file\n")
CHOICE = ("a run touches nothing (exit status 6). Either put back the copies made before that run"
          " with \"dbupgrade --restore\", or run \"dbupgrade <version>\" with the version to start"
          " from, which runs the steps from that number on\n")
NOT_CHECKED = "Whether an upgrade is running in this folder could not be checked\n"


def folder_path(desk):
    """The client's folder as the tool writes its full path."""
    return "Z:" + str(desk.work).replace("/", "\\") if ON_WINDOWS else str(desk.work)


def said(desk, text):
    """What --status prints on `desk`: its folder line, then `text`."""
    return console(f"Folder: {folder_path(desk)}\n{text}")


def folder_state(desk):
    """Every file and folder of the client's folder, itself included: the bytes
    of each file and the modification time of each, which any file made or
    removed in a folder changes."""
    state = {}
    for path in [desk.work, *sorted(desk.work.rglob("*"))]:
        data = path.read_bytes() if path.is_file() and not path.is_symlink() else None
        state[path.relative_to(desk.work)] = (data, path.lstat().st_mtime_ns)
    return state


def status(desk, env=None):
    """--status on the desk, which must change nothing in its folder."""
    before = folder_state(desk)
    result = desk.run("--status", env=env)
    assert folder_state(desk) == before
    result.out.decode("ascii")
    return result


def state_of(desk):
    return (desk.work / DATA_FOLDER / "state").read_bytes()


def started_in_state(desk):
    return re.search(rb"\nstarted ([^\n]*)\n", state_of(desk))[1].decode()


def copies_made(desk):
    folder = desk.work / DATA_FOLDER / "copies"
    return sorted(p.name for p in folder.iterdir()) if folder.exists() else []


@pytest.fixture
def signals():
    channel = Signals()
    yield channel
    channel.close()


@pytest.fixture
def testing_desk(tmp_path):
    """The library's testing variant on the samples, for runs paused and killed."""
    if SQLITE_TESTING_LIB is None:
        pytest.skip("the library's testing variant is not built")
    return desk_on_samples(tmp_path, SQLITE_TESTING_LIB)


# ---------------------------------------------------------------- through the recording library

@pytest.fixture
def recording_desk(tmp_path):
    """The recording library, and a file under each name: only the library reads them."""
    desk = Desk(tmp_path, "recording")
    (desk.work / "halvodb.dat").write_bytes(b"stands for the main database")
    (desk.work / "NewArbitrage.dat").write_bytes(b"stands for the arbitrage database")
    return desk


NO_VERINFO = ("halvodb.dat: no version: there is no verinfo table, target version 52\n"
              "  a run refuses it: with no verinfo its version can never be written, and every"
              " upgrade would be put back\n")
NO_VERINFO_VERDICT = "halvodb.dat has no verinfo table to write its version in (exit status 8).\n"
MAIN_REFUSED = "  a run refuses it: from version 11 it would insert every step's rows again\n"
TABLES_FAIL = "no version: the query of its tables fails, target version "


@pytest.mark.parametrize("answers, code, said_lines, probed", [
    (["query 1 0 row 52 6.8", "query 2 0 row 5"], 0, [AT_TARGETS + NO_COPY + BOTH_AT_TARGETS], []),
    (["query 1 0 row 28 6.8", "query 2 0 row 2"], 3, [ON_THE_SAMPLES + NO_COPY + RUN_WOULD_CHANGE],
     []),
    (["query 1 0 row 51 6.8", "query 2 0 row 4"], 3,
     ["version 51, target version 52\n  a run takes step 51, then stamps 52\n",
      "version 4, target version 5\n  a run takes step 4, then stamps 5\n"], []),
    (["query 1 0 row 53 6.8", "query 2 0 row 6"], 3,
     ["newer than the target: a run takes no step and stamps it back down to 52\n",
      "newer than the target: a run takes no step and stamps it back down to 5\n"], []),
    (["query 1 0 row -7 6.8", "query 2 0 row 1"], 3,
     ["version -7, target version 52\n  a run takes steps 29 to 51, then stamps 52\n",
      "version 1, target version 5\n"
      "  a run creates the order tables, takes steps 2 to 4, then stamps 5\n"], []),
    (["query 1 0 row 52 6.8", "query 2 0 row -1"], 3,
     ["a run creates the order tables, takes steps 2 to 4, then stamps 5\n"], []),
    # No row: the probe finds no verinfo (the library's catalogue gives a count of 0),
    # which a run refuses.
    (["query 1 0 eof", "query 2 0 none"], 8,
     [NO_VERINFO, "NewArbitrage.dat: no version: verinfo has no row, target version 5\n"
      "  a run creates the order tables, takes steps 2 to 4; with no version row to stamp,"
      " every run does so again\n", NO_VERINFO_VERDICT], [1]),
    # verinfo is there but gives no row, which a run refuses.
    (["query 1 0 eof", "tables 1 0 row 1", "query 2 0 row 5"], 8,
     ["halvodb.dat: no version: verinfo is there, but its query gives none, target version 52\n" +
      MAIN_REFUSED, CANNOT_BE_READ], [1]),
    # The probe fails, hands out no row, or a count that is no answer: the version cannot be read.
    (["query 1 1 none", "tables 1 1 none", "query 2 0 row 5"], 8,
     ["halvodb.dat: " + TABLES_FAIL + "52\n" + MAIN_REFUSED, CANNOT_BE_READ], [1]),
    (["query 1 0 eof", "tables 1 0 eof", "query 2 0 row 5"], 8, ["halvodb.dat: " + TABLES_FAIL],
     [1]),
    (["query 1 0 eof", "tables 1 0 row 2", "query 2 0 row 5"], 8, ["halvodb.dat: " + TABLES_FAIL],
     [1]),
    (["open-fail 1", "query 2 0 row 5"], 8,
     ["halvodb.dat: exists but cannot be opened, target version 52\n  " + CANNOT_USE + "\n",
      "NewArbitrage.dat: version 5", CANNOT_BE_READ], []),
    # The arbitrage query fails: the probe tells a missing verinfo from a file that cannot be read.
    (["query 1 0 row 52 6.8", "query 2 1 none"], 3,
     ["NewArbitrage.dat: no version: there is no verinfo table, target version 5\n  a run makes"
      " the version table, creates the order tables, takes steps 2 to 4, then stamps 5\n"], [2]),
    (["query 1 0 row 52 6.8", "query 2 1 none", "tables 2 1 none"], 8,
     ["NewArbitrage.dat: " + TABLES_FAIL + "5\n  " + CANNOT_USE + "\n"], [2]),
    # A row handed out with a failed status is halvodb.dat's version, as for its run
    # (test_driver.py: the run starts from 44).
    (["query 1 5 row 44 6.8", "query 2 0 row 5"], 3,
     ["halvodb.dat: version 44, target version 52\n  a run takes steps 44 to 51, then stamps 52\n"],
     []),
    # The arbitrage run takes a failed query for a missing verinfo, whatever it hands out.
    (["query 1 0 row 52 6.8", "query 2 1 row 5", "tables 2 0 row 1"], 8,
     ["NewArbitrage.dat: no version: verinfo is there, but its query gives none, target version 5\n"
      "  " + CANNOT_USE + "\n"], [2]),
    # One that cannot be read outweighs one that a run would change.
    (["open-fail 2", "query 1 0 row 28 6.8"], 8, [CANNOT_BE_READ], []),
])
def test_status_reads_both_versions_in_mode_two_only_with_the_verinfo_probe_and_runs_nothing(
        recording_desk, answers, code, said_lines, probed):
    recording_desk.script(*answers)
    result = status(recording_desk)
    assert result.status == code
    assert result.err == b""
    assert result.out.startswith(said(recording_desk, ""))
    for text in said_lines:
        assert console(text) in result.out, text
    calls = result.calls
    assert [c for c in calls if c.op == "Execute"] == []
    for number, (name, query) in enumerate([(b"halvodb.dat", MAIN_QUERY),
                                            (b"NewArbitrage.dat", ARB_QUERY)], start=1):
        assert [c.args[:5] for c in result.on(number, "Open")] == [[name, b"1", b"2", b"0", b"0"]]
        assert result.on(number, "Close") != []
        queries = [c.args[0] for c in result.on(number, "Query")]
        if result.on(number, "Open")[0].args[5] == b"0":
            # The version query, then the probe when it gave no version a run reads.
            assert queries == [query] + ([VERINFO_PROBE] if number in probed else [])
    # Each connection is closed after its open and before the next is made.
    ops = [(c.target, c.op) for c in calls if c.target in ("create", "1", "2")]
    assert ops[0] == ("create", "1") and ops[-1] == ("2", "Close")
    assert ops.index(("1", "Close")) < ops.index(("create", "2"))
    handed = {c.args[2].decode() for c in calls if c.op == "Query" and c.args[2] != b"none"}
    assert sorted(c.target for c in calls if c.op == "Release") == sorted(handed)


@pytest.mark.parametrize("suffix", ["-journal", "-wal", "-shm"])
@pytest.mark.parametrize("database, target, other", [("halvodb.dat", 52, "NewArbitrage.dat"),
                                                     ("NewArbitrage.dat", 5, "halvodb.dat")])
def test_a_database_with_a_companion_beside_it_is_not_opened(recording_desk, database, target,
                                                            other, suffix):
    recording_desk.script("query 1 0 row 52 6.8", "query 2 0 row 5")
    (recording_desk.work / (database + suffix)).write_bytes(b"left by the client " * 10)
    result = status(recording_desk)
    assert (result.status, result.err) == (4, b"")
    assert console(f"{database}: not opened, as {database}{suffix} (190 bytes) lies beside it,"
                   f" target version {target}\n" + COMPANION_DETAIL) in result.out
    assert result.out.endswith(console(COMPANION_BESIDE))
    # Its connection is made, as a run makes it, but never opened; the other is read.
    opened = [c.args[0].decode() for c in result.calls if c.op == "Open"]
    assert opened == [other]
    assert sorted(c.op for c in result.calls if c.target == "create") == ["1", "2"]


@pytest.mark.parametrize("present", [[], ["NewArbitrage.dat"], ["halvodb.dat-journal"]])
def test_a_folder_without_halvodb_dat_is_not_a_client_folder_and_nothing_is_opened(tmp_path,
                                                                                  present):
    desk = Desk(tmp_path, "recording")
    desk.script("query 1 0 row 52 6.8", "query 2 0 row 5")
    (desk.work / "halvodb.dat").unlink()
    for name in present:
        (desk.work / name).write_bytes(b"stands for a file of the arbitrage module")
    result = status(desk)
    assert (result.status, result.err) == (8, b"")
    # A companion alone is no database.
    arbitrage = ("NewArbitrage.dat: not opened in a folder that is not the client's, target version"
                 " 5\n" if present == ["NewArbitrage.dat"] else
                 "NewArbitrage.dat: file missing, target version 5\n")
    assert result.out == said(desk, "halvodb.dat: file missing, target version 52\n"
                                    f"  no halvodb.dat in {folder_path(desk)}: this is not the"
                                    " client's folder, and a run refuses it\n" + arbitrage +
                              NO_COPY + NOT_CLIENT_FOLDER)
    # Not even a connection is made, as for the run, which refuses the folder.
    assert result.calls == []
    assert sorted(p.name for p in desk.work.iterdir()) == sorted(present)


# A desk without the arbitrage module, or one whose library leaves an empty
# NewArbitrage.dat behind an open that then fails: neither is opened nor
# made, and with halvodb.dat at its target a run is not needed.
@pytest.mark.parametrize("left, line", [
    (None, "NewArbitrage.dat: file missing, target version 5\n  a run does not create it: its open"
           " fails and is reported\n"),
    (b"", "NewArbitrage.dat: an empty file, with nothing beside it, target version 5\n  a run takes"
          " it for a missing one: it makes no copy of it and counts none of its failed"
          " statements\n"),
], ids=["missing", "empty"])
def test_a_missing_or_empty_arbitrage_database_is_not_opened_and_needs_no_run(tmp_path, left,
                                                                             line):
    desk = Desk(tmp_path, "recording")
    desk.script("query 1 0 row 52 6.8", "query 2 0 row 5")
    if left is not None:
        (desk.work / "NewArbitrage.dat").write_bytes(left)
    names = sorted(os.listdir(desk.work))
    result = status(desk)
    assert (result.status, result.err) == (0, b"")
    assert sorted(os.listdir(desk.work)) == names
    assert [c.args[0] for c in result.calls if c.op == "Open"] == [b"halvodb.dat"]
    assert result.out == said(desk, "halvodb.dat: version 52, target version 52\n  up to date: a"
                                    " run only stamps 52 again\n" + line + NO_COPY + NO_ARBITRAGE)


@pytest.mark.parametrize("library, rule, reason", [
    (None, None, b""),
    ("recording", "factory-null 1", b"CreateHalvoDB returned no connection\n"),
    ("recording", "factory-null 2", b"CreateHalvoDB returned no connection\n"),
])
def test_a_library_that_cannot_be_used_is_said_as_by_a_run_with_status_one(tmp_path, library, rule,
                                                                           reason):
    desk = Desk(tmp_path, library)
    if rule:
        desk.script(rule)
    (desk.work / "halvodb.dat").write_bytes(b"stands for a database")
    result = status(desk)
    assert result.status == 1
    assert result.out == b""
    assert result.err.count(b"\n") == 1
    assert result.err.startswith(b"dbupgrade: cannot use the database library " + LIBRARY_NAME.encode())
    assert result.err.endswith(console(reason))


def test_status_waits_while_a_run_holds_the_folder(recording_desk):
    recording_desk.script("query 1 0 row 52 6.8", "query 2 0 row 5")
    with guard_held(recording_desk.work) as holder:
        waiting = recording_desk.start("--status", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        said_first = waiting.stderr.readline()
        assert said_first.startswith(b"dbupgrade: another dbupgrade is running in this folder"
                                     b" (process ")
        assert said_first.endswith(console(b")" + WAITING_END))
        assert not recording_desk.log.exists()
        holder.stdin.close()
        out, err = waiting.communicate(timeout=300)
    assert waiting.returncode == 0
    assert err == b""
    out, result = split_result(out)
    assert result.startswith(b"dbupgrade-result v=1 command=status exit=0 ")
    # The run it waited for is the last one in the record, and finished.
    databases, copies, last_run, verdict = out.rsplit(console(b"\n"), 4)[:4]
    assert databases + console(b"\n") == said(recording_desk, AT_TARGETS)
    assert copies + console(b"\n") == console(NO_COPY)
    assert last_run.startswith(b"The last run (process ")
    assert last_run.endswith(b") finished with exit status 0")
    assert verdict + console(b"\n") == console(BOTH_AT_TARGETS)


# A run that holds the folder past the patience: --status waits no longer,
# and reads the databases without the guard, saying so.
def test_status_that_waits_past_its_patience_reports_without_the_guard(recording_desk):
    desk = recording_desk
    desk.script("query 1 0 row 52 6.8", "query 2 0 row 5")
    with guard_held(desk.work):
        result = status(desk, env={GUARD_PATIENCE: "300"})
    waiting, unguarded = result.err.splitlines(keepends=True)
    assert waiting.startswith(b"dbupgrade: another dbupgrade is running in this folder"
                              b" (process ")
    assert unguarded == console(b"dbupgrade: cannot check for an upgrade running in this folder"
                                b" (another run held this folder for 10 minutes); the databases"
                                b" are read without that check\n")
    assert result.out == said(desk, AT_TARGETS + NOT_CHECKED + BOTH_AT_TARGETS)
    assert result.status == 0


# Under Wine a Unix link shows only by where its handle leads, and is named as
# Windows names a link.
@pytest.mark.parametrize("link", ["hard", "symbolic"])
def test_status_that_cannot_take_the_guard_reports_anyway_and_names_no_cut_run(recording_desk,
                                                                             link):
    desk = recording_desk
    desk.script("query 1 0 row 28 6.8", "query 2 0 row 2")
    # A run's state that would say it was cut short, had the guard been had.
    (desk.work / DATA_FOLDER).mkdir()
    (desk.work / DATA_FOLDER / "state").write_bytes(
        b"dbupgrade-state 2\nprocess 4242\nstart 1767346200\nstarted 2026-01-02 09:30:00\n"
        b"phase main\ncopy-folder 20260102-013000-4242\n"
        b"database halvodb.dat upgrading 1 31 40 1 1 1 1 1\nend\n")
    elsewhere = desk.root / "elsewhere"
    elsewhere.write_bytes(b"someone's file\n")
    if link == "hard":
        os.link(elsewhere, desk.work / LOCK_NAME)
    else:
        (desk.work / LOCK_NAME).symlink_to(elsewhere)
    result = status(desk)
    assert result.status == 3
    assert result.out == said(desk, ON_THE_SAMPLES + NOT_CHECKED + RUN_WOULD_CHANGE)
    reason = (b"more than one name leads to it (a hard link)" if link == "hard"
              else b"a symbolic link or another reparse point, which the tool never follows"
              if ON_WINDOWS else b"a symbolic link, which the tool never follows")
    assert result.err == console(b"dbupgrade: cannot check for an upgrade running in this folder"
                                 b" (dbupgrade.lock: " + reason + b"); the databases are read"
                                 b" without that check\n")
    assert elsewhere.read_bytes() == b"someone's file\n"


@pytest.mark.skipif(ON_WINDOWS or shutil.which("setpriv") is None,
                    reason="folder modes, and setpriv to run as an unprivileged user")
def test_status_in_a_folder_that_may_be_entered_but_not_read_reports_with_the_guard(tmp_path):
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-status-"))
    try:
        root.chmod(0o755)
        desk = Desk(root, "recording")
        desk.script("query 1 0 row 52 6.8", "query 2 0 row 5")
        desk.root.chmod(0o755)
        desk.script_file.chmod(0o644)
        for name in ("halvodb.dat", "NewArbitrage.dat"):
            (desk.work / name).write_bytes(b"stands for a database")
            (desk.work / name).chmod(0o666)
        desk.work.chmod(0o711)
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
        result = desk.run("--status", prefix=nobody, env={"HALVODB_LOG": str(root / "calls.log")})
        assert (result.status, result.err) == (0, b"")
        assert result.out == said(desk, AT_TARGETS + NO_COPY + BOTH_AT_TARGETS)
        desk.work.chmod(0o755)
        assert sorted(p.name for p in desk.work.iterdir()) == ["NewArbitrage.dat", "halvodb.dat"]
    finally:
        (root / "work").chmod(0o755)
        shutil.rmtree(root)


# ---------------------------------------------------------------- on real files

def copy_folder_line(folder):
    """A copy folder as a line names it: its path, then the local time that
    its name holds."""
    return f"{COPIES}{SEP}{folder} ({shown_time(copy_folder_time(folder))})"


def copies_kept(folder, holds="halvodb.dat, NewArbitrage.dat"):
    """The lines on the copies when the state names one copy folder."""
    return ("Copies kept (dbupgrade --restore puts back those from before the earliest run left unfinished, else the newest):\n"
            f"  {copy_folder_line(folder)}: {holds}\n")


def test_samples_need_a_run_and_after_it_both_are_at_their_targets_with_its_copies(sample_desk):
    result = status(sample_desk)
    assert (result.status, result.out, result.err) == (
        3, said(sample_desk, ON_THE_SAMPLES + NO_COPY + RUN_WOULD_CHANGE), b"")
    assert sample_desk.run().status == 0
    result = status(sample_desk)
    pid, started = HEADER.search((sample_desk.work / RECORD_NAME).read_bytes()).groups()
    [copy] = copies_made(sample_desk)
    assert (result.status, result.err) == (0, b"")
    assert result.out == said(sample_desk, AT_TARGETS + copies_kept(copy) +
                              f"The last run (process {pid.decode()}, started {started.decode()})"
                              " finished with exit status 0\n" + BOTH_AT_TARGETS)
    # The record, the copy folder's name and --status name the run by one time.
    assert shown_time(copy_folder_time(copy)) == started.decode()
    assert copy.endswith("Z-" + pid.decode())


# What a run prints of NewArbitrage.dat where there is none to open.
ARBITRAGE_REPORT = gbk(OPEN_ARB_FAILED) + STAMP_FAILED + ALL_REFUSED + STAMP_FAILED


# A desk without the arbitrage module keeps the state that one run leaves:
# every run reports the arbitrage statements' failures as ever but counts
# none of them, and --status then says 0, so that a desk script does not loop.
def test_a_desk_without_the_arbitrage_database_needs_no_run_after_one(sample_desk):
    desk = sample_desk
    (desk.work / "NewArbitrage.dat").unlink()
    first = desk.run()
    assert first.status == 0
    assert first.out == console(b"dbversion: 28, product version: 6.8.3.1201Execute Finished!" +
                                ARBITRAGE_REPORT)
    assert b"; NewArbitrage.dat not in this folder; 0 failed statements; " in first.summary
    for _ in range(2):
        result = status(desk)
        assert (result.status, result.err) == (0, b"")
        assert result.out.endswith(console(NO_ARBITRAGE))
        again = desk.run()
        assert again.status == 0
        assert again.out.endswith(console(b"Execute Finished!" + ARBITRAGE_REPORT))
        assert b"halvodb.dat 52 -> 52; NewArbitrage.dat not in this folder; 0 failed statements;" \
               b" no copy made; " in again.summary
    assert not (desk.work / "NewArbitrage.dat").exists()


# A library that leaves an empty NewArbitrage.dat behind an open that then
# fails: the run makes no copy of it, puts nothing back and counts none of
# the failures it reports.
def test_a_run_takes_an_empty_arbitrage_file_for_a_missing_one(tmp_path):
    desk = Desk(tmp_path, "recording")
    desk.script("query 1 0 row 52 6.8", "open-fail 2", "query 2 1 none", "exec-fail 2 all")
    (desk.work / "NewArbitrage.dat").write_bytes(b"")
    result = desk.run()
    assert result.status == 0, result.err
    assert result.out.endswith(console(ARBITRAGE_REPORT))
    assert b"; NewArbitrage.dat not in this folder; 0 failed statements; no copy made; " in \
        result.summary
    assert (desk.work / "NewArbitrage.dat").read_bytes() == b""
    assert status(desk).status == 0


# Version 1 is what earlier copies of the tool left on desks, without a last line.
@pytest.mark.parametrize("version, last_line", [(b"2", b"end\n"), (b"1", b"")])
def test_a_run_cut_before_it_made_a_copy_is_said_and_its_state_left_as_it_was(
        sample_desk, version, last_line):
    state = sample_desk.work / DATA_FOLDER / "state"
    state.parent.mkdir()
    state.write_bytes(b"dbupgrade-state " + version + b"\nprocess 4242\nstart 1767346200\n"
                      b"started 2026-01-02 09:30:00\nphase main\n" + last_line)
    result = status(sample_desk)
    assert result.status == 3
    assert result.out == said(sample_desk, ON_THE_SAMPLES + NO_COPY +
                              f"The last run (process 4242, started {shown_time(1767346200)}) was cut"
                              " short during the upgrade of halvodb.dat; it had made no copy, so"
                              " it had run no statement but a version stamp\n" + RUN_WOULD_CHANGE)


def test_a_main_database_newer_than_the_target_is_said_to_be_stamped_back_down(sample_desk):
    query_db(sample_desk.work / "halvodb.dat", "update verinfo set dbversion=60")
    result = status(sample_desk)
    assert result.status == 3
    assert result.out.startswith(said(sample_desk, "halvodb.dat: version 60, target version 52\n"
                                                   "  newer than the target: a run takes no step"
                                                   " and stamps it back down to 52\n"))


@pytest.mark.parametrize("database, change, code, line, verdict, run", [
    ("halvodb.dat", "drop table verinfo", 8, NO_VERINFO, NO_VERINFO_VERDICT, 8),
    ("halvodb.dat", "delete from verinfo", 8,
     "halvodb.dat: no version: verinfo is there, but its query gives none, target version 52\n" +
     MAIN_REFUSED, CANNOT_BE_READ, 8),
    ("halvodb.dat", "a damaged page", 8, "halvodb.dat: " + TABLES_FAIL + "52\n" + MAIN_REFUSED,
     CANNOT_BE_READ, 8),
    ("NewArbitrage.dat", "drop table verinfo", 3,
     "NewArbitrage.dat: no version: there is no verinfo table, target version 5\n  a run makes the"
     " version table, creates the order tables, takes steps 2 to 4, then stamps 5\n",
     RUN_WOULD_CHANGE, 0),
])
def test_a_version_that_is_missing_empty_or_unreadable_is_told_as_the_run_finds_it(
        sample_desk, database, change, code, line, verdict, run):
    if change == "a damaged page":
        damage_verinfo_page(sample_desk)
    else:
        query_db(sample_desk.work / database, change)
    result = status(sample_desk)
    assert result.status == code
    assert console(line) in result.out
    assert result.out.endswith(console(verdict))
    # The run then does what --status said: refuses, or makes the
    # arbitrage database's version table.
    assert sample_desk.run().status == run


def test_a_database_that_is_no_database_cannot_be_opened(sample_desk):
    (sample_desk.work / "NewArbitrage.dat").write_bytes(b"not a database, " * 100)
    result = status(sample_desk)
    assert result.status == 8
    assert b"NewArbitrage.dat: exists but cannot be opened" in result.out


def test_a_main_database_locked_for_the_whole_check_cannot_be_opened_and_is_unchanged(tmp_path):
    if SQLITE_TESTING_LIB is None:
        pytest.skip("the library's testing variant is not built")
    desk = Desk(tmp_path, SQLITE_TESTING_LIB)
    main = desk.sample("halvodb.dat")
    desk.sample("NewArbitrage.dat")
    with lock_held(main, "EXCLUSIVE"):
        result = status(desk, env={"HALVODB_TEST_BUSY_TIMEOUT_MS": "20"})
    assert result.status == 8
    assert result.out.startswith(said(desk, "halvodb.dat: exists but cannot be opened, target"
                                            " version 52\n"))
    assert console(b"NewArbitrage.dat: version 2, target version 5\n") in result.out


# A client in WAL mode that has written and still has the database open: its
# log and the log's index lie beside it.
WAL_CLIENT = r"""
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode=wal")
db.execute("update verinfo set dbversion=dbversion")
print("written", flush=True)
sys.stdin.read()
"""


HOLDING_CLIENT = r"""
import sys
held = open(sys.argv[1], "rb")
print("locked", flush=True)
sys.stdin.read()
"""


@contextlib.contextmanager
def held_open(path):
    """`path` held open, with no lock, by another program until the block
    ends; in the Windows builds a Windows program, as the client is."""
    if ON_WINDOWS:
        with lock_held(path, "OPEN") as holder:
            yield holder
        return
    holder = subprocess.Popen([sys.executable, "-c", HOLDING_CLIENT, str(path)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        assert holder.stdout.readline() == b"locked\n"
        yield holder
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
        holder.stdout.close()


def test_a_database_that_another_program_holds_open_is_refused_for_now_as_the_run_refuses_it(
        sample_desk):
    desk = sample_desk
    before = (desk.work / "halvodb.dat").read_bytes()
    with held_open(desk.work / "halvodb.dat") as client:
        looked = status(desk)
        ran = desk.run()
    # No lock of its own, yet a run refuses it, and --status says so first.
    assert (looked.status, ran.status) == (4, 4)
    assert re.search(rb"dbupgrade: halvodb.dat is open in [^\r\n]+: close the client and run"
                     rb" dbupgrade again; nothing was done\r?\n", looked.out), looked.out
    if not ON_WINDOWS:
        program = os.path.basename(sys.executable)[:15].encode()
        assert (b"dbupgrade: halvodb.dat is open in " + program + f" (process {client.pid}): close"
                " the client and run dbupgrade again; nothing was done\n".encode()) in looked.out
    assert looked.out.endswith(console("A database is in use by another program (exit status 4).\n"))
    assert (desk.work / "halvodb.dat").read_bytes() == before


def test_a_hot_journal_of_a_crashed_client_is_left_byte_for_byte(sample_desk):
    desk = sample_desk
    client = subprocess.Popen([sys.executable, "-c", CRASHING_CLIENT, str(desk.work / "halvodb.dat")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert client.stdout.readline() == b"written\n"
    client.kill()
    client.wait(timeout=60)
    journal = desk.work / "halvodb.dat-journal"
    size = journal.stat().st_size
    assert size > 0
    # Any open of it would roll the journal back into halvodb.dat and delete it.
    result = status(desk)
    assert (result.status, result.err) == (4, b"")
    assert result.out == said(desk, f"halvodb.dat: not opened, as halvodb.dat-journal ({size} bytes)"
                                    " lies beside it, target version 52\n" + COMPANION_DETAIL +
                              ON_THE_SAMPLES.split("\n", 2)[2] + NO_COPY + COMPANION_BESIDE)


@pytest.mark.parametrize("journal", [b"", bytes(28) + b"left by a finished commit" * 20],
                         ids=["empty", "zeroed header"])
def test_a_journal_the_engine_would_not_play_back_changes_neither_the_status_nor_the_run(
        sample_desk, journal):
    desk = sample_desk
    (desk.work / "halvodb.dat-journal").write_bytes(journal)
    before = (desk.work / "halvodb.dat").read_bytes()
    # Looked at as if it were not there: the engine opens the database
    # beside it without writing, and so does a run.
    result = status(desk)
    assert (result.status, result.err) == (3, b"")
    assert result.out == said(desk, ON_THE_SAMPLES + NO_COPY + RUN_WOULD_CHANGE)
    assert (desk.work / "halvodb.dat").read_bytes() == before
    assert (desk.work / "halvodb.dat-journal").read_bytes() == journal
    assert desk.run().status == 0
    assert status(desk).status == 0


def test_the_log_of_a_running_client_in_wal_mode_is_left_byte_for_byte(sample_desk):
    desk = sample_desk
    client = subprocess.Popen([sys.executable, "-c", WAL_CLIENT, str(desk.work / "NewArbitrage.dat")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        assert client.stdout.readline() == b"written\n"
        result = status(desk)
    finally:
        client.stdin.close()
        client.wait(timeout=60)
    assert result.status == 4
    assert re.search(rb"NewArbitrage.dat: not opened, as NewArbitrage.dat-wal \(\d+ bytes\) and"
                     rb" NewArbitrage.dat-shm \(\d+ bytes\) lie beside it, target version 5" +
                     re.escape(console(b"\n" + COMPANION_DETAIL.encode())), result.out)
    assert result.out.startswith(said(desk, ON_THE_SAMPLES.split("NewArbitrage")[0]))


# ---------------------------------------------------------------- what the last run left

def cut_at(desk, signals, at):
    """A run on `desk` killed before its `at`th Execute."""
    process = signals.start(desk, {"HALVODB_TEST_PAUSE_AT": str(at)})
    assert signals.lines.readline() == f"pause {at}\n".encode()
    kill(process)


@pytest.mark.parametrize("since", ["as left", "written by the client"])
def test_a_cut_run_is_put_back_by_the_next_run_when_as_left_else_awaits_a_choice(
        testing_desk, signals, since):
    desk = testing_desk
    cut_at(desk, signals, 40)
    if since != "as left":
        write_as_the_client(desk.work / "halvodb.dat")
    [copy] = copies_made(desk)
    result = status(desk)
    cut = (f"  the run of {re.escape(started_in_state(desk))} was cut at step "
           rf"\d+ of its upgrade, and it ")
    if since == "as left":
        assert result.status == 3
        assert re.search(console(cut + "is exactly as that run left it: a run puts it back from its"
                                 f" copy in {re.escape(COPIES)}.{copy}, then upgrades it\n  a run"
                                 " takes steps 29 to 51, then stamps 52\n"), result.out)
        assert result.out.endswith(console(RUN_WOULD_CHANGE))
        expected_run = 0
    else:
        assert result.status == 6
        assert re.search(console(cut + "has changed since the tool's last statement: " +
                                 re.escape(CHOICE) + "NewArbitrage"), result.out)
        assert result.out.endswith(console(AWAITS_CHOICE))
        expected_run = 6
    assert console(copies_kept(copy, "halvodb.dat")) in result.out
    assert console("was cut short during the upgrade of halvodb.dat\n") in result.out
    # The run does what --status said.
    assert desk.run().status == expected_run


def test_a_pending_put_back_is_told_and_the_next_run_does_it(testing_desk, signals):
    desk = testing_desk
    code, _, _ = lock_mid_run(desk, signals, 40, until_the_end=True)
    assert code == 7
    [copy] = copies_made(desk)
    result = status(desk)
    # The client is closed now: a run puts it back, then upgrades it.
    assert result.status == 3
    assert console(f"halvodb.dat: version 28, target version 52\n  its put-back from its copy in"
                   f" {COPIES}{SEP}{copy} is pending since the run of {started_in_state(desk)}, and"
                   " it is exactly as the tool left it: a run puts it back once no other program"
                   " has it open, then upgrades it\n") in result.out
    assert result.out.endswith(console(WOULD_CHANGE))
    assert desk.run().status == 0


def test_a_pending_put_back_while_the_client_has_the_file_open_is_told_as_the_run_ends(
        testing_desk, signals):
    desk = testing_desk
    code, _, _ = lock_mid_run(desk, signals, 40, until_the_end=True)
    assert code == 7
    with lock_held(desk.work / "halvodb.dat", "IMMEDIATE"):
        result = status(desk)
        assert result.status == 7
        assert result.out.endswith(console(PENDING))
        assert desk.run().status == 7
    assert desk.run().status == 0


@pytest.mark.parametrize("where, version_before", [("mid-run", 28),
                                                   ("at the stamp of an upgraded database", 52)])
def test_a_last_run_put_back_from_this_version_is_told_so_that_a_script_does_not_loop(
        testing_desk, signals, where, version_before):
    desk = testing_desk
    if where == "mid-run":
        code, _, _ = lock_mid_run(desk, signals, 40, until_the_end=False)
    else:
        code = run_through_a_lock(upgraded(desk), signals, "IMMEDIATE", 2)[0]
    assert code == 5
    result = status(desk)
    assert result.status == 8
    assert console(f"halvodb.dat: version {version_before}, target version 52\n"
                   f"  the run of {started_in_state(desk)} was put back (exit status 5), and a run"
                   f" would start again from the same version ({version_before}): find out why in"
                   " dbupgrade.log before running it again\n") in result.out
    assert result.out.endswith(console(PUT_BACK_FROM_HERE))
    # Once the cause is gone, a run by hand upgrades it, and --status says so.
    assert desk.run().status == 0
    assert status(desk).status == 0


# What --status says of a cut run whose copy folder lacks its copy.
NOT_HELD = ("a run touches nothing (exit status 6); run \"dbupgrade <version>\" with the version to"
            " start from, which runs the steps from that number on (\"dbupgrade --restore\" has no"
            " copy of it)\n")


def test_a_cut_run_whose_copy_is_missing_awaits_a_choice_as_the_run_finds_it(testing_desk,
                                                                            signals):
    desk = testing_desk
    cut_at(desk, signals, 40)
    [copy] = copies_made(desk)
    (desk.work / DATA_FOLDER / "copies" / copy / "halvodb.dat").unlink()
    result = status(desk)
    assert result.status == 6
    assert console(f"  the run of {started_in_state(desk)} left it to be put back from its copy,"
                   f" but {COPIES}{SEP}{copy} does not hold its copy: it cannot be put back, and " +
                   NOT_HELD) in result.out
    assert b"a run takes steps" not in result.out.split(b"NewArbitrage.dat")[0]
    assert result.out.endswith(console(AWAITS_CHOICE))
    # The run does what --status said.
    assert desk.run().status == 6


# Made by hand: a run of 2026-01-02 with its copy folder, as the tool writes them.
COPY = "20260102T013000Z-4242"
STATE = ("dbupgrade-state 2\nprocess 4242\nstart 1767317400\nstarted 2026-01-02 09:30:00 +08:00\n"
         "phase {phase}\ncopy-folder " + COPY + "\n"
         "database halvodb.dat {mark} {copied} 35 120 {identity}\ndatabase-version halvodb.dat 28\n"
         "kept-copies {kept}\nend\n")
# An identity that no file has: the database has changed since.
CHANGED = "1 1 1 1 1"


def identity_now(path):
    """The identity that the Linux build keeps of a database without companions."""
    info = path.stat()
    return f"1 {info.st_dev} {info.st_ino} {info.st_size} {info.st_mtime_ns}"


as_left = pytest.mark.skipif(ON_WINDOWS, reason="the identity of a file under Wine is Wine's own")


@pytest.mark.parametrize("phase, mark, copied, identity, copy, upgraded_since, code, told", [
    ("main", "put-back-begun", 1, CHANGED, ["halvodb.dat"], False, 3,
     "  its put-back from its copy in {copy}, begun by the run of 2026-01-02 09:30:00 +08:00, was cut"
     " midway: a run finishes it, then upgrades it\n  a run takes steps 29 to 51"),
    ("main", "put-back-begun", 1, CHANGED, [], False, 3,
     "  its put-back, begun by the run of 2026-01-02 09:30:00 +08:00, had put its copy in place: a run"
     " notes it done, then upgrades it\n"),
    ("main", "put-back-begun", 1, CHANGED, None, False, 8,
     "  the run of 2026-01-02 09:30:00 +08:00 left it to be put back from its copy, but {copy} is missing:"
     " it cannot be put back\nNewArbitrage"),
    ("main", "upgrading", 1, CHANGED, ["halvodb.dat"], False, 6,
     "  the run of 2026-01-02 09:30:00 +08:00 was cut at step 35 of its upgrade, and it has changed since"
     " the tool's last statement: " + CHOICE + "NewArbitrage"),
    ("ended 6", "upgrading", 1, CHANGED, ["halvodb.dat"], False, 6, "exit status 6\n"),
    ("ended 7", "put-back-pending", 1, CHANGED, ["halvodb.dat"], False, 6,
     "  its put-back from its copy in {copy} is pending since the run of 2026-01-02 09:30:00 +08:00, and"
     " it has changed since the tool's last statement: " + CHOICE),
    pytest.param("main", "upgrading", 1, "now", ["halvodb.dat"], False, 3,
                 "  the run of 2026-01-02 09:30:00 +08:00 was cut at step 35 of its upgrade, and it is"
                 " exactly as that run left it: a run puts it back from its copy in {copy}, then"
                 " upgrades it\n", marks=as_left),
    pytest.param("main", "upgrading", 1, "now", None, False, 8,
                 "{copy} is missing: it cannot be put back\n", marks=as_left),
    pytest.param("main", "upgrading", 1, "now", ["NewArbitrage.dat"], False, 6,
                 "{copy} does not hold its copy: it cannot be put back, and " + NOT_HELD,
                 marks=as_left),
    # The copy is looked at first, as the run does.
    ("main", "upgrading", 1, CHANGED, ["NewArbitrage.dat"], False, 6,
     "{copy} does not hold its copy: it cannot be put back, and " + NOT_HELD),
    ("ended 5", "put-back", 1, CHANGED, None, False, 8,
     "  the run of 2026-01-02 09:30:00 +08:00 was put back (exit status 5), and a run would start again"
     " from the same version (28): find out why in dbupgrade.log before running it again\n"),
    # Upgraded since by other means: a run starts from another version.
    ("ended 5", "put-back", 1, CHANGED, None, True, 3, "halvodb.dat: version 36"),
    # Only its stamp was to be written, and it failed: left as it was.
    ("ended 5", "upgrading", 0, CHANGED, None, False, 8, "was put back (exit status 5)"),
])
def test_what_a_last_run_left_is_told_as_the_next_run_will_find_it(
        sample_desk, phase, mark, copied, identity, copy, upgraded_since, code, told):
    desk = sample_desk
    main = desk.work / "halvodb.dat"
    if upgraded_since:
        query_db(main, "update verinfo set dbversion=36")
    copies = desk.work / DATA_FOLDER / "copies"
    copies.mkdir(parents=True)
    (copies / "20251230-080000-17").mkdir()
    shutil.copy(main, copies / "20251230-080000-17" / "halvodb.dat")
    if copy is not None:
        (copies / COPY).mkdir()
        for name in copy:
            shutil.copy(desk.work / name, copies / COPY / name)
        write_manifest(copies / COPY)
        # A cut run's database is told as left by its change counter against
        # the progress: the one it holds, or one it cannot have moved to.
        if mark == "upgrading":
            counter = change_counter(main)
            write_progress(copies / COPY, "halvodb.dat", 121, 35,
                           counter if identity == "now" else counter + 7)
    (desk.work / DATA_FOLDER / "state").write_text(STATE.format(
        phase=phase, mark=mark, copied=copied, kept="20251230-080000-17 20251231-080000-18",
        identity=identity_now(main) if identity == "now" else identity))
    result = status(desk)
    assert result.status == code
    assert console(told.format(copy=COPIES + SEP + COPY)) in result.out
    # What the last run left ends a run now with the status --status gave.
    if mark != "put-back" and copied and code != 3:
        assert desk.run().status == code
    # The copies that the state names, oldest first; the one the state
    # names but which is gone is said to be missing.
    assert console("Copies kept (dbupgrade --restore puts back those from before the earliest run left unfinished, else the newest):\n"
                   f"  {copy_folder_line('20251230-080000-17')}: halvodb.dat\n"
                   f"  {copy_folder_line('20251231-080000-18')}: missing\n"
                   f"  {copy_folder_line(COPY)}: ") in result.out


# ---------------------------------------------------------------- the room for the copies

# In a mount namespace of its own: the desk's databases copied onto a file
# system of $3 bytes mounted on $2, and with $4 other than "-" dbupgrade-data
# on one of its own of that size; then the tool started there, and every name
# of that folder listed into $5 after it.
IN_A_SMALL_FILE_SYSTEM = """\
work=$1 folder=$2 size=$3 data_size=$4 names=$5
shift 5
mount -t tmpfs -o "size=$size" tmpfs "$folder" || exit 90
cp "$work/halvodb.dat" "$work/NewArbitrage.dat" "$folder" || exit 90
if [ "$data_size" != - ]; then
  mkdir "$folder/dbupgrade-data" &&
    mount -t tmpfs -o "size=$data_size" tmpfs "$folder/dbupgrade-data" || exit 90
fi
cd "$folder" || exit 90
"$@"
status=$?
find . | sort >"$names"
exit $status
"""
NO_ROOM = re.compile(rb"dbupgrade: no room for the copies of the databases: (\d+) bytes are needed"
                     rb" in dbupgrade-data, \d+ are free; nothing was done\n")
NO_ROOM_VERDICT = "There is no room for the copies of the databases (exit status 8).\n"


def on_a_file_system_of(desk, size, data_size, *args):
    """The tool with `args` on copies of the desk's databases, on a file system
    of `size` (and dbupgrade-data on one of `data_size`, unless None): its
    result and the names in its folder after it."""
    folder = desk.root / "small"
    folder.mkdir(exist_ok=True)
    names = desk.root / "names.txt"
    script = ["unshare", "-m", "sh", "-c", IN_A_SMALL_FILE_SYSTEM, "sh", str(desk.work),
              str(folder), size, data_size or "-", str(names)]
    result = desk.run(*args, prefix=script)
    assert result.status != 90, result.err
    return result, names.read_text().split()


@pytest.mark.skipif(ON_WINDOWS or os.geteuid() != 0 or shutil.which("unshare") is None,
                    reason="needs root and unshare to give the client's folder a small file system")
@pytest.mark.parametrize("size, data_size, checked, ran", [
    # No dbupgrade-data yet: the room of the folder a run makes it in.
    ("1m", None, 8, 8),
    # dbupgrade-data on a file system of its own, the client's folder roomy.
    ("64m", "1m", 8, 8),
    ("64m", None, 3, 0),
])
def test_status_ends_as_the_run_does_for_the_room_left_for_the_copies(sample_desk, size, data_size,
                                                                      checked, ran):
    desk = sample_desk
    data = [f"./{DATA_FOLDER}"] if data_size else []
    checked_result, names = on_a_file_system_of(desk, size, data_size, "--status")
    # --status makes nothing, dbupgrade-data least of all.
    assert names == [".", "./NewArbitrage.dat", *data, "./halvodb.dat"]
    run_result, _ = on_a_file_system_of(desk, size, data_size)
    assert (checked_result.status, run_result.status) == (checked, ran), run_result.err
    said_room = NO_ROOM.search(checked_result.out)
    if ran == 8:
        # The run's own line, naming the same room needed.
        refused = NO_ROOM.fullmatch(run_result.err)
        assert refused, run_result.err
        assert said_room and said_room[1] == refused[1], checked_result.out
        assert checked_result.out.endswith(console(NO_ROOM_VERDICT))
    else:
        assert said_room is None
        assert checked_result.out.endswith(console(RUN_WOULD_CHANGE))
        assert run_result.err == b""
