"""dbupgrade --status: where both databases stand and what a run would do,
told in text and in the exit status, with nothing changed and no file made."""
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from harness import (ARB_QUERY, DATA_FOLDER, LIBRARY_NAME, LOCK_NAME, MAIN_QUERY, ON_WINDOWS,
                     RECORD_NAME, SQLITE_LIB, SQLITE_TESTING_LIB, WAITING_END, Desk, console,
                     desk_files, dump, guard_held, lock_held, query_db)

# The header of a run in the record: its process id and start time.
HEADER = re.compile(rb"=== dbupgrade \S+ \d+-bit, process (\d+), started ([\d-]+ [\d:]+),")

AT_TARGETS = """\
halvodb.dat: version 52, target version 52
  up to date: a run only stamps 52 again
NewArbitrage.dat: version 5, target version 5
  up to date: a run only stamps 5 again
Both databases are at their target versions (exit status 0).
"""
ON_THE_SAMPLES = """\
halvodb.dat: version 28, target version 52
  a run takes steps 29 to 51, then stamps 52
NewArbitrage.dat: version 2, target version 5
  a run takes steps 2 to 4, then stamps 5
A run would change something (exit status 3).
"""
CANNOT_USE = "a run would fail on it: is the client holding it, is it read-only, or is it damaged?"


def status(desk, env=None):
    """--status on the desk, which must change nothing on it."""
    before = desk_files(desk)
    result = desk.run("--status", env=env)
    after = desk_files(desk)
    after.pop(desk.log.relative_to(desk.root), None)
    assert after == before
    result.out.decode("ascii")
    return result


# ---------------------------------------------------------------- through the recording library

@pytest.fixture
def recording_desk(tmp_path):
    """The recording library, and a file under each name: only the library reads them."""
    desk = Desk(tmp_path, "recording")
    (desk.work / "halvodb.dat").write_bytes(b"stands for the main database")
    (desk.work / "NewArbitrage.dat").write_bytes(b"stands for the arbitrage database")
    return desk


@pytest.mark.parametrize("answers, code, said", [
    (["query 1 0 row 52 6.8", "query 2 0 row 5"], 0, [AT_TARGETS]),
    (["query 1 0 row 28 6.8", "query 2 0 row 2"], 3, [ON_THE_SAMPLES]),
    (["query 1 0 row 51 6.8", "query 2 0 row 4"], 3,
     ["version 51, target version 52\n  a run takes step 51, then stamps 52\n",
      "version 4, target version 5\n  a run takes step 4, then stamps 5\n"]),
    (["query 1 0 row 53 6.8", "query 2 0 row 6"], 3,
     ["newer than the target: a run takes no step and stamps it back down to 52\n",
      "newer than the target: a run takes no step and stamps it back down to 5\n"]),
    (["query 1 0 row -7 6.8", "query 2 0 row 1"], 3,
     ["version -7, target version 52\n  a run takes steps 29 to 51, then stamps 52\n",
      "version 1, target version 5\n"
      "  a run creates the order tables, takes steps 2 to 4, then stamps 5\n"]),
    (["query 1 0 row 52 6.8", "query 2 0 row -1"], 3,
     ["a run creates the order tables, takes steps 2 to 4, then stamps 5\n"]),
    (["query 1 0 eof", "query 2 0 none"], 3,
     ["halvodb.dat: no version: verinfo has no row, target version 52\n"
      "  a run starts from 11: steps 29 to 51; with no version row to stamp, every run takes"
      " them all again\n",
      "NewArbitrage.dat: no version: verinfo has no row, target version 5\n"
      "  a run creates the order tables, takes steps 2 to 4; with no version row to stamp,"
      " every run does so again\n"]),
    (["open-fail 1", "query 2 0 row 5"], 4,
     ["halvodb.dat: exists but cannot be opened, target version 52\n  " + CANNOT_USE + "\n",
      "NewArbitrage.dat: version 5", "A database cannot be opened or read (exit status 4).\n"]),
    # The version query and the plain one after it both fail: the file cannot be read.
    (["query 1 0 row 52 6.8", "query 2 1 none"], 4,
     ["NewArbitrage.dat: exists but cannot be read, target version 5\n  " + CANNOT_USE + "\n"]),
    # A row handed out with a failed status is halvodb.dat's version, as for its run
    # (test_driver.py: the run starts from 44).
    (["query 1 5 row 44 6.8", "query 2 0 row 5"], 3,
     ["halvodb.dat: version 44, target version 52\n  a run takes steps 44 to 51, then stamps 52\n"]),
    # The arbitrage run takes a failed query for a missing verinfo, whatever it hands out;
    # here the plain query fails too.
    (["query 1 0 row 52 6.8", "query 2 1 row 5"], 4,
     ["NewArbitrage.dat: exists but cannot be read, target version 5\n"]),
    # One that cannot be read outweighs one that a run would change.
    (["open-fail 2", "query 1 0 row 28 6.8"], 4, ["(exit status 4)"]),
])
def test_status_reads_both_versions_in_mode_two_only_and_runs_nothing(recording_desk, answers,
                                                                       code, said):
    recording_desk.script(*answers)
    result = status(recording_desk)
    assert result.status == code
    assert result.err == b""
    for text in said:
        assert console(text) in result.out, text
    calls = result.calls
    assert [c for c in calls if c.op == "Execute"] == []
    for number, (name, query) in enumerate([(b"halvodb.dat", MAIN_QUERY),
                                            (b"NewArbitrage.dat", ARB_QUERY)], start=1):
        assert [c.args[:5] for c in result.on(number, "Open")] == [[name, b"1", b"2", b"0", b"0"]]
        assert result.on(number, "Close") != []
        queries = [c.args[0] for c in result.on(number, "Query")]
        if queries:
            assert queries[0] == query
    # Each connection is closed after its open and before the next is made.
    ops = [(c.target, c.op) for c in calls if c.target in ("create", "1", "2")]
    assert ops[0] == ("create", "1") and ops[-1] == ("2", "Close")
    assert ops.index(("1", "Close")) < ops.index(("create", "2"))
    handed = {c.args[2].decode() for c in calls if c.op == "Query" and c.args[2] != b"none"}
    assert sorted(c.target for c in calls if c.op == "Release") == sorted(handed)


@pytest.mark.parametrize("present", [[], ["halvodb.dat"], ["NewArbitrage.dat"]])
def test_a_missing_file_is_not_opened_nor_made(tmp_path, present):
    desk = Desk(tmp_path, "recording")
    desk.script("query 1 0 row 52 6.8", "query 2 0 row 5")
    (desk.work / "halvodb.dat").unlink()
    for name in present:
        (desk.work / name).write_bytes(b"stands for a database at its target")
    result = status(desk)
    assert result.status == 3
    assert sorted(p.name for p in desk.work.iterdir()) == sorted(present)
    opened = [c.args[0].decode() for c in result.calls if c.op == "Open"]
    assert opened == [name for name in ["halvodb.dat", "NewArbitrage.dat"] if name in present]
    if "halvodb.dat" not in present:
        assert console("halvodb.dat: file missing, target version 52\n  a run creates an empty"
                       " halvodb.dat and takes steps 29 to 51 on it, most of which fail\n") in result.out
    if "NewArbitrage.dat" not in present:
        assert console("NewArbitrage.dat: file missing, target version 5\n  a run does not create"
                       " it: its open fails and is reported\n") in result.out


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
        said = waiting.stderr.readline()
        assert said.startswith(b"dbupgrade: another dbupgrade is running in this folder (process ")
        assert said.endswith(console(b")" + WAITING_END))
        assert not recording_desk.log.exists()
        holder.stdin.close()
        out, err = waiting.communicate(timeout=300)
    assert waiting.returncode == 0
    assert err == b""
    # The run it waited for is the last one in the record, and finished.
    databases, last_run, verdict = out.rsplit(console(b"\n"), 3)[:3]
    assert databases + console(b"\n") + verdict + console(b"\n") == console(AT_TARGETS)
    assert last_run.startswith(b"The last run (process ")
    assert last_run.endswith(b") finished with exit status 0")


linux_only = pytest.mark.skipif(ON_WINDOWS, reason="symbolic links look like plain files under Wine")
NOT_CHECKED = "Whether an upgrade is running in this folder could not be checked\n"


@pytest.mark.parametrize("link", ["hard", pytest.param("symbolic", marks=linux_only)])
def test_status_that_cannot_take_the_guard_reports_anyway_and_names_no_cut_run(recording_desk,
                                                                             link):
    desk = recording_desk
    desk.script("query 1 0 row 28 6.8", "query 2 0 row 2")
    # A run's state that would say it was cut short, had the guard been had.
    (desk.work / DATA_FOLDER).mkdir()
    (desk.work / DATA_FOLDER / "state").write_bytes(
        b"dbupgrade-state 1\nprocess 4242\nstart 1767346200\nstarted 2026-01-02 09:30:00\n"
        b"phase main\n")
    elsewhere = desk.root / "elsewhere"
    elsewhere.write_bytes(b"someone's file\n")
    if link == "hard":
        os.link(elsewhere, desk.work / LOCK_NAME)
    else:
        (desk.work / LOCK_NAME).symlink_to(elsewhere)
    result = status(desk)
    assert result.status == 3
    verdict = ON_THE_SAMPLES.rsplit("\n", 2)[1] + "\n"
    assert result.out == console(ON_THE_SAMPLES[:-len(verdict)] + NOT_CHECKED + verdict)
    reason = (b"more than one name leads to it (a hard link)" if link == "hard"
              else b"a symbolic link, which the tool never follows")
    assert result.err == console(b"dbupgrade: cannot check for an upgrade running in this folder"
                                 b" (dbupgrade.lock: " + reason + b"); the databases are read"
                                 b" without that check\n")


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
        assert result.out == AT_TARGETS.encode()
        desk.work.chmod(0o755)
        assert sorted(p.name for p in desk.work.iterdir()) == ["NewArbitrage.dat", "halvodb.dat"]
    finally:
        (root / "work").chmod(0o755)
        shutil.rmtree(root)


# ---------------------------------------------------------------- on real files

def test_samples_need_a_run_and_after_it_both_are_at_their_targets(sample_desk):
    result = status(sample_desk)
    assert (result.status, result.out, result.err) == (3, console(ON_THE_SAMPLES), b"")
    assert sample_desk.run().status == 0
    result = status(sample_desk)
    pid, started = HEADER.search((sample_desk.work / RECORD_NAME).read_bytes()).groups()
    verdict = AT_TARGETS.encode().rsplit(b"\n", 2)[1] + b"\n"
    assert (result.status, result.out, result.err) == (
        0, console(AT_TARGETS.encode()[:-len(verdict)] + b"The last run (process " + pid +
                   b", started " + started + b") finished with exit status 0\n" + verdict), b"")


def test_a_run_that_did_not_finish_is_said_and_its_state_left_as_it_was(sample_desk):
    state = sample_desk.work / DATA_FOLDER / "state"
    state.parent.mkdir()
    state.write_bytes(b"dbupgrade-state 1\nprocess 4242\nstart 1767346200\n"
                      b"started 2026-01-02 09:30:00\nphase main\n")
    before = desk_files(sample_desk)
    result = status(sample_desk)
    assert result.status == 3
    assert console(b"\nThe last run (process 4242, started 2026-01-02 09:30:00) stopped during the"
                   b" upgrade of halvodb.dat; its steps will run again, so rows may be inserted"
                   b" twice: check the lists\n") in result.out
    assert desk_files(sample_desk) == before


def test_a_folder_without_the_databases_needs_a_run_and_gets_no_file(sample_desk):
    for name in ["halvodb.dat", "NewArbitrage.dat"]:
        (sample_desk.work / name).unlink()
    result = status(sample_desk)
    assert result.status == 3
    assert result.out.count(b": file missing, target version ") == 2
    assert list(sample_desk.work.iterdir()) == []


def test_a_main_database_newer_than_the_target_is_said_to_be_stamped_back_down(sample_desk):
    query_db(sample_desk.work / "halvodb.dat", "update verinfo set dbversion=60")
    result = status(sample_desk)
    assert result.status == 3
    assert result.out.startswith(console(b"halvodb.dat: version 60, target version 52\n  newer than"
                                         b" the target: a run takes no step and stamps it back down"
                                         b" to 52\n"))


def test_versions_missing_from_real_files_are_told_apart(sample_desk):
    query_db(sample_desk.work / "halvodb.dat", "delete from verinfo")
    query_db(sample_desk.work / "NewArbitrage.dat", "drop table verinfo")
    result = status(sample_desk)
    assert result.status == 3
    assert b"halvodb.dat: no version: verinfo has no row" in result.out
    assert console(b"NewArbitrage.dat: no version: there is no verinfo table, target version 5\n  a"
                   b" run makes the version table, creates the order tables, takes steps 2 to 4,"
                   b" then stamps 5\n") in result.out


def test_a_database_that_is_no_database_cannot_be_opened(sample_desk):
    (sample_desk.work / "NewArbitrage.dat").write_bytes(b"not a database, " * 100)
    result = status(sample_desk)
    assert result.status == 4
    assert b"NewArbitrage.dat: exists but cannot be opened" in result.out


def test_a_main_database_locked_for_the_whole_check_cannot_be_opened_and_is_unchanged(tmp_path):
    if SQLITE_TESTING_LIB is None:
        pytest.skip("the library's testing variant is not built")
    desk = Desk(tmp_path, SQLITE_TESTING_LIB)
    main = desk.sample("halvodb.dat")
    desk.sample("NewArbitrage.dat")
    before = dump(main)
    with lock_held(main, "EXCLUSIVE"):
        result = status(desk, env={"HALVODB_TEST_BUSY_TIMEOUT_MS": "20"})
    assert result.status == 4
    assert result.out.startswith(console(b"halvodb.dat: exists but cannot be opened, target version 52\n"))
    assert console(b"NewArbitrage.dat: version 2, target version 5\n") in result.out
    assert dump(main) == before
