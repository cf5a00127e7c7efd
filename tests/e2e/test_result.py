"""The result line that a desk-management script reads whatever the desk's
language: for each exit status that a run, --restore and --status end with,
the line in dbupgrade-data/result and in the record just before its closing
line (a run and --restore), or at the end of standard output (--status); the
same bytes on an English and a Chinese desk but for the run's identity; none
where the start is not the folder's to speak for.
"""
import contextlib
import re
import signal
import subprocess

import pytest

from harness import (DATA_FOLDER, EMULATOR, GUARD_PATIENCE, LOCK_NAME, NO_FACTORY_LIB, ON_WINDOWS,
                     RECORD_NAME, RESULT_LINE, SQLITE_LIB, SQLITE_TESTING_LIB, Signals,
                     desk_on_samples, guard_held, lock_held, query_db, write_as_the_client)
from test_desk_language import locales  # a fixture
from test_faults import lock_mid_run
from test_refusals import (client_holds_main, companion_beside_main, link_in_place_of_the_copies,
                           main_missing, main_through_a_link, verinfo_without_a_row)
from test_whole_run import Paused, killed_at

MAIN, ARBITRAGE = "halvodb.dat", "NewArbitrage.dat"
RESULT_FILE = "result"
LINE_END = b"\r\n" if ON_WINDOWS else b"\n"
RUN_IDENTITY = re.compile(rb"^\d{8}T\d{6}Z-(\d+)$")

needs_sqlite = pytest.mark.skipif(SQLITE_LIB is None, reason="needs the SQLite-backed library")
needs_pauses = pytest.mark.skipif(SQLITE_TESTING_LIB is None,
                                  reason="needs the library's testing variant")


def words(line):
    """The line's marker and its words as {key: value}, each checked against
    the format: `key=value`, the value of [A-Za-z0-9._:-] alone."""
    assert RESULT_LINE.match(line + b"\n"), line
    marker, *rest = line.split(b" ")
    assert marker == b"dbupgrade-result"
    found = dict(word.split(b"=", 1) for word in rest)
    assert len(found) == len(rest), line
    return {key.decode(): value.decode() for key, value in found.items()}


def without_identity(line):
    """The line but for what names its run: its identity, and its copy
    folder's name, which holds the run's time and process."""
    return re.sub(rb" (run|copies)=\S+", rb" \1=-", line)


def on_desk(desk, variables):
    """`desk` with every start in the desk's language of `variables`."""
    plain = desk.environment
    desk.environment = lambda env=None: plain({**variables, **(env or {})})
    return desk


def desk_languages(locales):
    """An English desk's locale variables and a Chinese one's; under Wine
    with the locales built."""
    languages = [{"LANG": "C.UTF-8"}, {"LANG": "zh_CN.UTF-8"}]
    return [dict(variables, LOCPATH=str(locales)) if locales else variables
            for variables in languages]


def copy_folders(desk):
    folder = desk.work / DATA_FOLDER / "copies"
    return sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []


def process_in_state(desk):
    state = (desk.work / DATA_FOLDER / "state").read_text()
    return re.search(r"^process (\d+)$", state, re.M).group(1)


def left_result(desk, status):
    """The result line that a run or --restore left, read from its file and
    checked against the record: one line, no BOM, its own line just before
    the record's closing line of exit status `status`, naming the run that
    the state names."""
    data = (desk.work / DATA_FOLDER / RESULT_FILE).read_bytes()
    assert data.endswith(LINE_END) and data.count(b"\n") == 1, data
    line = data[:-len(LINE_END)]
    assert not line.startswith(b"\xef\xbb\xbf")
    record = (desk.work / RECORD_NAME).read_bytes()
    closing = re.search(rb"\n=== (dbupgrade-result [^\r\n]*)" + re.escape(LINE_END) +
                        rb"=== process (\d+) ended with exit status (-?\d+) [^\r\n]*" +
                        re.escape(LINE_END) + rb"\Z", record)
    assert closing is not None, record[-400:]
    assert closing[1] == line
    assert int(closing[3]) == status
    found = words(line)
    assert RUN_IDENTITY.match(found["run"].encode())[1].decode() == closing[2].decode()
    assert closing[2].decode() == process_in_state(desk)
    return line


# ---------------------------------------------------------------- a run and --restore

def upgraded(desk):
    return desk.run()


def upgraded_twice(desk):
    assert desk.run().status == 0
    return desk.run()


def without_arbitrage(desk):
    (desk.work / ARBITRAGE).unlink()
    return desk.run()


def through_a_library_without_its_factory(desk):
    return desk.run()


def in_use(desk):
    with client_holds_main(desk):
        return desk.run()


def restore_in_use(desk):
    assert desk.run().status == 0
    with client_holds_main(desk):
        return desk.run("--restore")


def refused_by(make_ready, *args):
    def refused(desk):
        make_ready(desk)
        return desk.run(*args)
    return refused


def link_after_a_run(desk):
    """A link where halvodb.dat was, once the tool's folder is there: refused
    under the guard."""
    assert desk.run().status == 0
    main_through_a_link(desk)
    return desk.run()


def stamp_refused(desk):
    """halvodb.dat refuses every update of its version row, as a database
    whose verinfo the client locked down would."""
    query_db(desk.work / MAIN, "create trigger refuse_stamp before update on verinfo"
                               " begin select raise(abort, 'refused'); end")
    return desk.run()


def restored(desk):
    assert desk.run().status == 0
    return desk.run("--restore")


def restore_of_an_altered_copy(desk):
    assert desk.run().status == 0
    [folder] = copy_folders(desk)
    query_db(desk.work / DATA_FOLDER / "copies" / folder / ARBITRAGE, "create table planted(x)")
    return desk.run("--restore")


class Ended:
    """A run that the test drove itself: its exit status."""

    def __init__(self, status):
        self.status = status


def stopped_mid_run(desk):
    run = Paused(desk, 40)
    run.process.send_signal(signal.SIGINT)
    run.go()
    return Ended(run.finish()[0])


def half_upgrade_left(desk):
    signals = Signals()
    try:
        return Ended(lock_mid_run(desk, signals, 40, until_the_end=True)[0])
    finally:
        signals.close()


def half_upgrade_still_held(desk):
    assert half_upgrade_left(desk).status == 7
    with lock_held(desk.work / MAIN, "IMMEDIATE"):
        return desk.run()


def written_after_a_cut(desk):
    killed_at(desk, 40)
    write_as_the_client(desk.work / MAIN)
    return desk.run()


def state_lost_after_a_cut(desk):
    killed_at(desk, 40)
    (desk.work / DATA_FOLDER / "state").unlink()
    return desk.run()


def copy_altered_after_a_cut(desk):
    killed_at(desk, 40)
    [folder] = copy_folders(desk)
    query_db(desk.work / DATA_FOLDER / "copies" / folder / MAIN, "create table planted(x)")
    return desk.run()


# Each case: the library, what the test does (its last start is the one
# whose result is read), and the words it must leave; "copies" True for the
# name of the copy folder that is there, None for no such word.
RUN = {"command": "run", "main_failed": "0", "arb_failed": "0"}
RESTORE = {"command": "restore"}
UNTOUCHED = {"main": "none:untouched", "arb": "none:untouched"}
CASES = {
    "upgraded": ("sqlite", upgraded, dict(
        RUN, exit="0", reason="done", main="28:upgraded", arb="2:upgraded", copies=True)),
    "already at the targets": ("sqlite", upgraded_twice, dict(
        RUN, exit="0", reason="done", main="52:up-to-date", arb="5:up-to-date", copies=None)),
    "no NewArbitrage.dat": ("sqlite", without_arbitrage, dict(
        RUN, exit="0", reason="done", main="28:upgraded", arb="none:absent", copies=True)),
    "library unusable": ("no-factory", through_a_library_without_its_factory, dict(
        RUN, **UNTOUCHED, exit="1", reason="no-library", copies=None)),
    "a database in use": ("sqlite", in_use, dict(
        RUN, **UNTOUCHED, exit="4", reason="in-use", copies=None)),
    "--restore, a database in use": ("sqlite", restore_in_use, dict(
        RESTORE, **UNTOUCHED, exit="4", reason="in-use", copies=None)),
    "the stamp refused": ("sqlite", stamp_refused, dict(
        RUN, exit="5", reason="stamp-failed", main="28:put-back", arb="2:upgraded",
        main_failed="1", copies=True)),
    "stopped by Ctrl+C": ("testing", stopped_mid_run, dict(
        RUN, exit="5", reason="stopped", main="28:put-back", arb="none:untouched", copies=None)),
    "changed after a cut run": ("testing", written_after_a_cut, dict(
        RUN, **UNTOUCHED, exit="6", reason="foreign-write", copies=None)),
    "the state lost after a cut run": ("testing", state_lost_after_a_cut, dict(
        RUN, **UNTOUCHED, exit="6", reason="record-unreadable", copies=None)),
    "a cut run's copy altered": ("testing", copy_altered_after_a_cut, dict(
        RUN, **UNTOUCHED, exit="6", reason="copy-mismatch", copies=None)),
    "a half upgrade left": ("testing", half_upgrade_left, dict(
        RUN, exit="7", reason="half-upgrade-left", main="28:half-upgraded", arb="2:upgraded",
        main_failed="77", copies=True)),
    "a half upgrade still held": ("testing", half_upgrade_still_held, dict(
        RUN, **UNTOUCHED, exit="7", reason="half-upgrade-left", copies=None)),
    "a version that cannot be read": ("sqlite", refused_by(verinfo_without_a_row), dict(
        RUN, **UNTOUCHED, exit="8", reason="version-unreadable", copies=None)),
    "a database that is a link": ("sqlite", link_after_a_run, dict(
        RUN, **UNTOUCHED, exit="8", reason="link", copies=None)),
    "a copy that failed": ("sqlite", refused_by(link_in_place_of_the_copies), dict(
        RUN, exit="8", reason="copy-failed", main="28:untouched", arb="none:untouched",
        copies=None)),
    "--restore": ("sqlite", restored, dict(
        RESTORE, exit="0", reason="done", main="none:restored", arb="none:restored",
        copies=True)),
    "--restore, no copy": ("sqlite", refused_by(lambda desk: None, "--restore"), dict(
        RESTORE, **UNTOUCHED, exit="8", reason="no-copy", copies=None)),
    "--restore, a copy altered": ("sqlite", restore_of_an_altered_copy, dict(
        RESTORE, **UNTOUCHED, exit="8", reason="copy-mismatch", copies=None)),
}
LIBRARIES = {"sqlite": SQLITE_LIB, "testing": SQLITE_TESTING_LIB, "no-factory": NO_FACTORY_LIB}
# The words that every line holds whatever the case: the format, the tool.
FIXED = ("v", "tool", "bits")


def run_case(root, case, variables):
    library, act, _ = CASES[case]
    if LIBRARIES[library] is None:
        pytest.skip(f"the {library} library is not built")
    desk = on_desk(desk_on_samples(root, LIBRARIES[library]), variables)
    status = act(desk).status
    return desk, status, left_result(desk, status)


# Each case on an English and on a Chinese desk: the same bytes, but for the
# run's identity.
@pytest.mark.parametrize("case", list(CASES))
def test_each_end_leaves_its_result_in_the_file_and_the_record(tmp_path, case, locales):
    ended = [run_case(tmp_path / str(i), case, variables)
             for i, variables in enumerate(desk_languages(locales))]
    assert without_identity(ended[0][2]) == without_identity(ended[1][2])
    desk, status, line = ended[0]
    expected = dict(CASES[case][2])
    found = words(line)
    assert int(expected["exit"]) == status
    copies = expected.pop("copies")
    assert found.get("copies") == (copy_folders(desk)[-1] if copies else None), found
    if copies:
        assert (desk.work / DATA_FOLDER / "copies" / found["copies"]).is_dir()
    assert {key: found[key] for key in expected} == expected, line
    assert found["v"] == "1" and found["bits"] in ("32", "64") and found["tool"]
    assert set(found) == set(expected) | {"run", *FIXED} | ({"copies"} if copies else set())


# Each start removes the result before its first write: a run that ends
# without one leaves no result of another run behind.
@needs_sqlite
def test_a_run_refused_without_the_guard_leaves_no_result(tmp_path):
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    assert desk.run().status == 0
    result = desk.work / DATA_FOLDER / RESULT_FILE
    assert result.exists()
    with guard_held(desk.work):
        refused = desk.run(env={GUARD_PATIENCE: "100"})
        assert refused.status == 4
        assert not result.exists()


# A command line the tool does not take, --help and --version touch no file:
# the result there names the run before, and the script goes by the status.
@needs_sqlite
@pytest.mark.parametrize("args, status", [(("abc",), 2), (("--help",), 0), (("--version",), 0),
                                          (("--status", "--restore"), 2)])
def test_a_start_that_runs_nothing_leaves_the_last_result_as_it_was(tmp_path, args, status):
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    assert desk.run().status == 0
    result = desk.work / DATA_FOLDER / RESULT_FILE
    before = result.read_bytes()
    ran = desk.run(*args)
    assert ran.status == status
    assert result.read_bytes() == before
    assert b"dbupgrade-result" not in ran.out + ran.err


@needs_sqlite
@pytest.mark.parametrize("args", [(), ("--restore",)], ids=["run", "restore"])
def test_no_result_in_a_folder_that_is_not_the_clients(tmp_path, args):
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    main_missing(desk)
    assert desk.run(*args).status == 8
    assert not (desk.work / DATA_FOLDER).exists()


# ---------------------------------------------------------------- --status

def status_after(prepare):
    def look(desk):
        if prepare is not None:
            prepare(desk)
        return desk.run("--status")
    return look


def status_while_held_after_a_half_upgrade(desk):
    assert half_upgrade_left(desk).status == 7
    with lock_held(desk.work / MAIN, "IMMEDIATE"):
        return desk.run("--status")


def status_after_a_changed_cut_run(desk):
    killed_at(desk, 40)
    write_as_the_client(desk.work / MAIN)
    return desk.run("--status")


STATUS_CASES = {
    "a run would upgrade": ("sqlite", status_after(None), dict(
        exit="3", reason="upgrade-due", main="28:upgrade", arb="2:upgrade")),
    "at the targets": ("sqlite", status_after(upgraded), dict(
        exit="0", reason="done", main="52:up-to-date", arb="5:up-to-date")),
    "no NewArbitrage.dat": ("sqlite", status_after(without_arbitrage), dict(
        exit="0", reason="done", main="52:up-to-date", arb="none:absent")),
    "library unusable": ("no-factory", status_after(None), dict(
        exit="1", reason="no-library", main="none:unchecked", arb="none:unchecked")),
    "a companion beside a database": ("sqlite", status_after(companion_beside_main), dict(
        exit="4", reason="companion", main="none:in-use", arb="2:upgrade")),
    "a cut run changed since": ("testing", status_after_a_changed_cut_run, dict(
        exit="6", reason="foreign-write", main="28:awaits-choice", arb="2:upgrade")),
    "a put-back waits for the client": ("testing", status_while_held_after_a_half_upgrade, dict(
        exit="7", reason="half-upgrade-left", main="28:half-upgraded", arb="5:up-to-date")),
    "not the client's folder": ("sqlite", status_after(main_missing), dict(
        exit="8", reason="not-client-folder", main="none:absent", arb="none:unchecked")),
    "a version that cannot be read": ("sqlite", status_after(verinfo_without_a_row), dict(
        exit="8", reason="version-unreadable", main="none:unreadable", arb="2:upgrade")),
    "the last run from here put back": ("sqlite", status_after(stamp_refused), dict(
        exit="8", reason="put-back", main="28:upgrade", arb="5:up-to-date")),
}


def status_case(root, case, variables):
    library, act, _ = STATUS_CASES[case]
    if LIBRARIES[library] is None:
        pytest.skip(f"the {library} library is not built")
    desk = on_desk(desk_on_samples(root, LIBRARIES[library]), variables)
    result = act(desk)
    assert result.result, result.out
    return result


@pytest.mark.parametrize("case", list(STATUS_CASES))
def test_status_ends_with_its_result_line(tmp_path, case, locales):
    results = [status_case(tmp_path / str(i), case, variables)
               for i, variables in enumerate(desk_languages(locales))]
    assert without_identity(results[0].result) == without_identity(results[1].result)
    result = results[0]
    found = words(result.result)
    expected = dict(STATUS_CASES[case][2], command="status")
    assert int(expected["exit"]) == result.status
    assert {key: found[key] for key in expected} == expected, result.result
    assert set(found) == set(expected) | {"run", *FIXED}


# ---------------------------------------------------------------- a batch file reads it

# What a desk's batch file does with the result: reads it both ways a batch
# file can, echoes it, and acts on its exit word alone.
BATCH = r"""@echo off
"{tool}"{args} >nul 2>nul
set code=%errorlevel%
set line=
set read=
for /f "usebackq delims=" %%l in ("dbupgrade-data\result") do set line=%%l
if exist dbupgrade-data\result set /p read=<dbupgrade-data\result
echo line %line%
echo read %read%
for /f "tokens=4,5" %%a in ("%line%") do (
  set exitword=%%a
  set reasonword=%%b
)
if "%exitword%"=="exit=%code%" echo same status %code%
if "%exitword%"=="exit=0" echo act upgraded
if "%exitword%"=="exit=4" echo act retry later
if "%exitword%"=="exit=8" echo act ticket %reasonword%
"""

BATCH_CASES = {
    "upgraded": (lambda desk: None, 0, "act upgraded"),
    "a database in use": (client_holds_main, 4, "act retry later"),
    "--restore, no copy": (lambda desk: None, 8, "act ticket reason=no-copy"),
}


@pytest.mark.skipif(not ON_WINDOWS or SQLITE_LIB is None,
                    reason="Wine's cmd runs the Windows build's batch files")
@pytest.mark.parametrize("case", list(BATCH_CASES))
def test_a_batch_file_echoes_the_result_unharmed_and_acts_on_its_exit_word(tmp_path, case,
                                                                          locales):
    from test_run_record import windows_folder
    make_ready, status, act = BATCH_CASES[case]
    for i, variables in enumerate(desk_languages(locales)):
        desk = on_desk(desk_on_samples(tmp_path / str(i), SQLITE_LIB), variables)
        args = " --restore" if case.startswith("--restore") else ""
        (desk.work / "desk.bat").write_bytes(
            BATCH.replace("{tool}", windows_folder(desk.tool)).replace("{args}", args)
            .replace("\n", "\r\n").encode())
        held = make_ready(desk)
        before = sorted(p.name for p in desk.work.iterdir())
        with held if held is not None else contextlib.nullcontext():
            ran = subprocess.run([*EMULATOR, "cmd", "/c", "desk.bat"], cwd=desk.work,
                                 env=desk.environment(), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600,
                                 check=False)
        line = left_result(desk, status)
        said = ran.stdout.replace(b"\r\n", b"\n").decode("ascii").splitlines()
        assert said[:2] == [f"line {line.decode()}", f"read {line.decode()}"], said
        assert said[2:] == [f"same status {status}", act], said
        # Nothing that the echoed line could have redirected into.
        assert sorted(p.name for p in desk.work.iterdir()) == sorted(
            set(before) | {RECORD_NAME, LOCK_NAME, DATA_FOLDER})
