"""The run record, dbupgrade.log beside the databases, and the folder's guard.

Every run appends its record: a header, every byte of its standard output, a
closing line. A run holds the folder's guard until it ends, the folder's own
lock (Linux) and the lock of dbupgrade.lock, so copies started while another
runs wait for it and then find the databases upgraded, by whatever path or
from whatever namespace they reach the folder; a killed holder blocks nobody
and is named by the next run; nothing done to the record or the lock file lets
a second copy in, and a run whose lock file is moved from under it stops
before its next statement; a copy that cannot take the guard does nothing.

A holder program takes the tool's own guard, through the driver's code, and
keeps it until the test lets go: the copies are all started, and seen
waiting, before any of them runs. Letting go is the barrier they race from.
"""
import contextlib
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

from harness import (DATA_FOLDER, EMULATOR, FAILED_STATEMENT, GUARD_HOLDER, GUARD_PATIENCE,
                     LIBRARY_NAME, LOCK_NAME, ON_WINDOWS,
                     RECORD_NAME, RUN_GUARD_WAITING, SQLITE_LIB, SQLITE_TESTING_LIB, TOOL, VERSION,
                     WAITING_END, Desk, Signals, console, desk_files, desk_on_samples, dump,
                     failed_statements, guard_held, no_guard_line, no_record_line, pe_bits,
                     put_back_line, quiet_environment, record_failed_line, shown_time,
                     split_summary, stamp_failures, without_unseen)

WAITING = console(RUN_GUARD_WAITING)
NL = console(b"\n")
# Local, with its offset from UTC.
TIME = rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d"
HEADER = re.compile(rb"=== dbupgrade (?P<version>\S+) (?P<bits>32|64)-bit, process (?P<pid>\d+), "
                    rb"started (?P<started>" + TIME + rb"), command line: "
                    rb"(?P<command>[^\r\n]*)" + NL +
                    rb"=== computer (?P<computer>[^\r\n]*?), user (?P<user>[^\r\n]*?), "
                    rb"folder (?P<folder>[^\r\n]*)" + NL)
# The line naming the library's file, once it is loaded (or was opened and
# could not be).
LIBRARY = re.compile(rb"(?m)^=== library (?P<path>[^\r\n]*), (?P<size>\d+) bytes, "
                     rb"(?:file version (?P<file_version>\d+\.\d+\.\d+\.\d+)|"
                     rb"no file version \((?P<no_file_version>[^\r\n]*)\)), "
                     rb"SHA-256 (?P<sha256>[0-9a-f]{64})" + NL)
HEADER_FIELDS = ("version", "bits", "pid", "started", "command", "computer", "user", "folder")
NOBODY = 65534
linux_only = pytest.mark.skipif(ON_WINDOWS, reason="folder modes, flock, host names and user "
                                                   "numbers are POSIX matters")
AS_NOBODY = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]
AFTER = b"dbversion: 52, product version: 6.8.3.1201Execute Finished!"


def read_runs(data):
    """The runs of a record: dicts of the header's fields, the library's line
    (its fields, or None when the run loaded none), the body without that line,
    and the exit status, end and duration of the closing line (None when there
    is none)."""
    headers = [m for m in HEADER.finditer(data) if m.start() == 0 or data[m.start() - 1] == 0x0A]
    runs = []
    for i, header in enumerate(headers):
        end = headers[i + 1].start() if i + 1 < len(headers) else len(data)
        rest = data[header.end():end]
        run = {key: header[key] for key in HEADER_FIELDS}
        libraries = list(LIBRARY.finditer(rest))
        assert len(libraries) <= 1, rest
        run["library"] = libraries[0].groupdict() if libraries else None
        if libraries:
            rest = rest[:libraries[0].start()] + rest[libraries[0].end():]
        closing = re.search(b"=== process " + header["pid"] + rb" ended with exit status (-?\d+) "
                            rb"at (" + TIME + rb") after (\d+\.\d) s" + re.escape(NL) + rb"\Z",
                            rest)
        if closing is None:
            run.update(body=rest, status=None)
        else:
            # The result line, the last before the closing line (None in the
            # records that tests make as an older tool left them).
            result = re.search(rb"=== (dbupgrade-result [^\r\n]*)" + re.escape(NL) + rb"\Z",
                               rest[:closing.start()])
            run["result"] = result and result[1]
            body = rest[:result.start() if result else closing.start()]
            assert body == b"" or body.endswith(NL), rest  # the closing line is a line of its own
            # The failed statements' lines, on lines of their own before it.
            failed = re.search(b"(?:" + FAILED_STATEMENT.pattern + rb")*\Z", body)
            run["failed"] = failed_statements(failed.group())
            body = body[:failed.start()]
            # The summary line, on a line of its own after the output.
            before, summary = split_summary(body)
            run.update(body=closed(before) if summary else body, status=int(closing[1]),
                       ended=closing[2], seconds=float(closing[3]), summary=summary)
        runs.append(run)
    assert headers and headers[0].start() == 0, data[:200]
    return runs


def closed(out):
    """What a record holds of a run's output `out` before its closing line,
    which starts on a line of its own."""
    return out if out == b"" or out.endswith(b"\n") else out + NL


def record_runs(desk):
    return read_runs((desk.work / RECORD_NAME).read_bytes())


# What a run cut short at each phase left undone, as the next run says it.
LEFT_UNDONE = {
    "started": b"stopped before it opened a database; nothing was changed",
    "main": b"stopped during the upgrade of halvodb.dat, having run no statement but a version"
            b" stamp; nothing needs putting back",
    "arbitrage": b"stopped during the upgrade of NewArbitrage.dat, having run no statement but"
                 b" version stamps; nothing needs putting back",
    "stamped": b"stopped after both upgrades had run to their stamps; no step will run again unless"
               b" a stamp failed",
}


def cut_run_line(run, phase):
    return console(b"dbupgrade: the run of " + run["started"] + b" (process " + run["pid"] + b") " +
                   LEFT_UNDONE[phase] + b"\n")


def waiting_for_program(program, pid):
    """The waiting line of a copy held off by another program's lock on the folder."""
    return console(f"dbupgrade: another program ({program}, process {pid}) has locked this "
                   f"folder".encode() + WAITING_END)


def waiting_for(run):
    return console(b"dbupgrade: another dbupgrade is running in this folder (process " + run["pid"] +
                   b", started " + run["started"] + b")" + WAITING_END)


class Copy:
    """A copy of the tool started in the background, its output in a file."""

    def __init__(self, desk, *args, env=None, prefix=(), cwd=None):
        self.out = tempfile.TemporaryFile()
        self.process = desk.start(*args, env=env, stdout=self.out, stderr=subprocess.PIPE,
                                  prefix=prefix, cwd=cwd)

    def wait_line(self):
        return self.process.stderr.readline()

    def finish(self):
        self.process.wait(timeout=300)
        rest, _ = split_summary(self.process.stderr.read())
        self.process.stderr.close()
        self.out.seek(0)
        return self.process.returncode, self.out.read(), rest


def on_samples(root):
    """A desk whose databases keep their state between runs: the SQLite-backed
    library on the samples, or on Windows the recording library with its
    version kept in a file."""
    if SQLITE_LIB is None:
        desk = Desk(root, "recording")
        desk.script("query 1 0 row 28 6.8.3.1201", f"version-file 1 {root / 'version.txt'}")
        (root / "version.txt").write_text("28\n")
        return desk
    return desk_on_samples(root)


def state(desk):
    """What a run leaves in the databases."""
    if SQLITE_LIB is None:
        return (desk.root / "version.txt").read_text()
    return dump(desk.work / "halvodb.dat"), dump(desk.work / "NewArbitrage.dat")


@pytest.fixture
def sample_desk(tmp_path):
    return on_samples(tmp_path / "desk")


@pytest.fixture
def reference(tmp_path):
    """The state and the output after one undisturbed run on the samples."""
    desk = on_samples(tmp_path / "reference")
    result = desk.run()
    assert result.status == 0
    return state(desk), result.out


# ---------------------------------------------------------------- the record

def test_record_holds_header_output_and_closing_line_and_the_next_run_appends(sample_desk):
    desk = sample_desk
    first = desk.run()
    second = desk.run("52")
    assert first.status == second.status == 0
    assert first.err == second.err == b""
    runs = record_runs(desk)
    assert len(runs) == 2
    assert [run["body"] for run in runs] == [closed(first.out), closed(second.out)]
    assert [run["status"] for run in runs] == [0, 0]
    assert first.out.startswith(b"dbversion: 28") and second.out == console("Execute Finished!")
    program = TOOL.read_bytes()
    bits = pe_bits(program) if ON_WINDOWS else {1: 32, 2: 64}[program[4]]  # PE, or the ELF class
    for run, args in zip(runs, [b"", b" 52"]):
        assert run["version"] == VERSION.encode()
        assert run["bits"] == str(bits).encode()
        assert run["command"].endswith(desk.tool.name.encode() + args)
        if not ON_WINDOWS:
            assert run["command"] == str(desk.tool).encode() + args
            assert int(run["pid"]) > 0


def test_failures_and_the_library_line_are_in_the_record(desk):
    desk.script("query 1 0 row 28 6.8", "factory-null 2", "exec-fail 1 1")
    result = desk.run()
    assert result.status == 1
    [run] = record_runs(desk)
    assert run["status"] == 1
    assert run["body"] == closed(result.out + result.err)
    assert result.err.startswith(NL + b"dbupgrade: cannot use the database library")
    # The statement that failed, by its step, its number and the library's code.
    assert run["failed"] == [("halvodb.dat", 29, 1, 1)]


def windows_folder(path):
    """A folder as the tool under Wine names it: Wine shows the Unix root as drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


def desk_as_the_system_names_it(folder):
    """The computer, the user and `folder` as the system's own commands name
    them: on Windows cmd's, on Linux the host name, the user database and the
    path with its links resolved."""
    if ON_WINDOWS:
        said = subprocess.run([*EMULATOR, "cmd", "/c", "echo %COMPUTERNAME%^|%USERNAME%"],
                              cwd=folder, env=quiet_environment(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120, check=True).stdout
        computer, user = said.strip().split(b"|")
        return computer, user, windows_folder(folder).encode()
    import pwd
    import socket
    return (socket.gethostname().encode(), pwd.getpwuid(os.geteuid()).pw_name.encode(),
            os.path.realpath(folder).encode())


def seconds_of(local_time):
    import datetime
    return datetime.datetime.strptime(local_time.decode(), "%Y-%m-%d %H:%M:%S %z").timestamp()


def test_the_header_names_the_desk_and_the_closing_line_the_end_and_how_long_the_run_took(
        sample_desk):
    desk = sample_desk
    started = time.monotonic()
    result = desk.run()
    took = time.monotonic() - started
    assert result.status == 0
    record = (desk.work / RECORD_NAME).read_bytes()
    [run] = read_runs(record)
    assert (run["computer"], run["user"], run["folder"]) == desk_as_the_system_names_it(desk.work)
    # The clock's end and the run's measured time agree with each other, and
    # the run took no longer than the test saw it take.
    assert 0 <= run["seconds"] <= took + 0.05
    assert abs(seconds_of(run["ended"]) - seconds_of(run["started"]) - run["seconds"]) <= 1.1
    # --status reads the databases and writes nothing into the record.
    assert desk.run("--status").status == 0
    assert (desk.work / RECORD_NAME).read_bytes() == record


def sha256sum(path):
    said = subprocess.run(["sha256sum", "-b", str(path)], stdout=subprocess.PIPE, check=True).stdout
    return said.split()[0]


VERSIONED_LIB = (Path(os.environ["DBUPGRADE_VERSIONED_LIB"])
                 if os.environ.get("DBUPGRADE_VERSIONED_LIB") else None)
# What the record says of a library's file version: Windows reads the file's
# version resource (the versioned library's says 6.8.3.1201), Linux has none.
NO_FILE_VERSION = b"it has no version resource" if ON_WINDOWS else b"Linux libraries carry none"


def text_in_place_of_a_library(desk):
    (desk.bin / LIBRARY_NAME).write_bytes(b"not a library\n" * 100)


@pytest.mark.parametrize("library, prepare, status, file_version", [
    pytest.param("recording", None, 0, None, id="loaded"),
    pytest.param("no-factory", None, 1, None, id="without-the-factory"),
    pytest.param(None, text_in_place_of_a_library, 1, None, id="damaged"),
    pytest.param(VERSIONED_LIB, None, 0, b"6.8.3.1201", id="with-a-version-resource",
                 marks=pytest.mark.skipif(not ON_WINDOWS, reason="a Windows version resource")),
])
def test_the_library_line_names_the_file_the_loader_opened_its_size_version_and_sha256sum(
        tmp_path, library, prepare, status, file_version):
    desk = Desk(tmp_path, library)
    if prepare:
        prepare(desk)
    result = desk.run("52")
    assert result.status == status
    [run] = record_runs(desk)
    path = desk.bin / LIBRARY_NAME
    named = windows_folder(path) if ON_WINDOWS else str(path)
    assert run["library"] == {
        "path": named.encode(), "size": str(path.stat().st_size).encode(),
        "file_version": file_version, "no_file_version": None if file_version else NO_FILE_VERSION,
        "sha256": sha256sum(path)}
    # Before what the run says of the library it could not use.
    data = (desk.work / RECORD_NAME).read_bytes()
    assert data.index(b"=== library ") < data.index(b"Execute Finished!" if status == 0 else
                                                    b"dbupgrade: cannot use the database library")


def test_no_library_line_when_there_is_no_file_to_load(tmp_path):
    desk = Desk(tmp_path, None)
    result = desk.run()
    assert result.status == 1
    [run] = record_runs(desk)
    assert run["library"] is None and run["status"] == 1


@linux_only
def test_control_bytes_in_the_computers_name_and_the_folders_show_escaped_on_their_line(tmp_path):
    if shutil.which("unshare") is None:
        pytest.skip("needs unshare to give the run a host name of its own")
    root = tmp_path / "client\n=== library x\x1b[2J"
    desk = Desk(root, "recording")
    host = b"desk\n=== process 1 ended with exit status 0"
    give_name = ("import os, socket, sys; socket.sethostname(sys.argv[1].encode()); "
                 "os.execv(sys.argv[2], sys.argv[2:])")
    result = desk.run("52", prefix=["unshare", "--uts", sys.executable, "-c", give_name,
                                    host.decode()])
    if result.status != 0 and b"unshare" in result.err:
        pytest.skip("cannot make a host name of its own here: " + result.err.decode())
    assert result.status == 0
    [run] = record_runs(desk)
    assert run["computer"] == b"desk\\x0a=== process 1 ended with exit status 0"
    assert run["folder"] == str(tmp_path).encode() + b"/client\\x0a=== library x\\x1b[2J/work"
    assert run["library"]["path"] == str(tmp_path).encode() + (
        b"/client\\x0a=== library x\\x1b[2J/bin/" + LIBRARY_NAME.encode())
    assert run["status"] == 0


@linux_only
def test_a_user_without_a_name_is_named_by_its_number(tmp_path):
    if shutil.which("setpriv") is None:
        pytest.skip("needs setpriv to run as a user the system has no name for")
    import pwd
    nameless = 54321
    with pytest.raises(KeyError):
        pwd.getpwuid(nameless)
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-record-"))
    try:
        root.chmod(0o777)
        desk = Desk(root, "recording")
        desk.work.chmod(0o777)
        result = desk.run("52", prefix=["setpriv", f"--reuid={nameless}", f"--regid={nameless}",
                                        "--clear-groups", "--"])
        assert result.status == 0, result.err
        [run] = record_runs(desk)
        assert run["user"] == b"uid %d" % nameless
    finally:
        shutil.rmtree(root)


def run_bytes(pid, size, finished=True):
    """A run of process `pid` in a record, with a body of `size` bytes, cut
    short in its last line when not `finished`."""
    end = (f"\n=== process {pid} ended with exit status 0 at 2026-01-0{pid} 10:00:01 +08:00 after"
           " 1.0 s\n" if finished else "")
    return console(f"=== dbupgrade 1.0 64-bit, process {pid}, started 2026-01-0{pid} 10:00:00 +08:00, "
                   f"command line: x\n=== computer desk, user zhang, folder /desk\n"
                   f"{'x' * size}{end}")


def leave_record(desk, runs, same_file=True):
    """Makes the record hold `runs` and the state say where each starts, as
    the runs would have left them; with `same_file` false, the record is
    another file than the one the state names."""
    assert desk.run("52").status == 0  # the state names the record's file
    record = desk.work / RECORD_NAME
    if same_file:
        record.write_bytes(b"".join(runs))
    else:
        # Made while the old one is there, so the two cannot share a number.
        other = desk.work / "another record"
        other.write_bytes(b"".join(runs))
        os.replace(other, record)
    starts = [sum(len(run) for run in runs[:i]) for i in range(len(runs))]
    state = desk.work / DATA_FOLDER / "state"
    lines = [line for line in state.read_bytes().split(b"\n")
             if line and line != b"end" and not line.startswith((b"record-size ", b"runs "))]
    lines += [b"record-size %d" % record.stat().st_size,
              b"runs " + b" ".join(b"%d" % start for start in starts)]
    state.write_bytes(b"\n".join(lines + [b"end"]) + b"\n")


@pytest.mark.parametrize("case", ["oldest runs", "unfinished newest run", "another file",
                                  "cut down"])
def test_a_long_record_is_trimmed_at_the_boundaries_of_its_state_by_a_rename(sample_desk, case):
    desk = sample_desk
    record = desk.work / RECORD_NAME
    if case == "unfinished newest run":
        # Its last run printed more than the part a trim keeps, then was cut.
        runs = [run_bytes(1, 300_000), run_bytes(2, 900_000, finished=False)]
        kept = runs[1]
    else:
        runs = [run_bytes(1, 600_000), run_bytes(2, 300_000), run_bytes(3, 200_000)]
        kept = runs[1] + runs[2]
    leave_record(desk, runs, same_file=case != "another file")
    if case == "cut down":
        with open(record, "r+b") as shorter:
            shorter.truncate(record.stat().st_size - 1)
    before = record.read_bytes()
    identity = record.stat().st_ino
    result = desk.run()
    assert result.status == 0
    data = record.read_bytes()
    runs_now = read_runs(data)
    if case in ("another file", "cut down"):
        # The boundaries the state knows are not this file's: no trim this time.
        assert data.startswith(before)
        assert record.stat().st_ino == identity
        return
    assert data.startswith(kept)
    assert runs_now[-1]["body"] == closed(result.out) or case == "unfinished newest run"
    if case == "unfinished newest run":
        assert data.startswith(kept + console(b"\n") + b"=== dbupgrade ")
        assert runs_now[-1]["body"].endswith(closed(result.out))
    # A new file renamed over the record, none left in the tool's folder,
    # which holds the state and the databases' copies alone.
    assert record.stat().st_ino != identity
    assert sorted(p.name for p in (desk.work / DATA_FOLDER).iterdir()) == ["copies", "result", "state"]
    # The next run knows where the runs now start: it trims nothing more.
    again = desk.run("52")
    assert record.read_bytes().startswith(data)


# ---------------------------------------------------------------- copies at once

@pytest.mark.parametrize("copies", [2, 3])
def test_copies_started_together_run_one_after_another_and_upgrade_once(sample_desk, reference,
                                                                       copies):
    desk = sample_desk
    before = state(desk)
    with guard_held(desk.work):
        holder = record_runs(desk)[-1]
        started = [Copy(desk) for _ in range(copies)]
        for copy in started:
            assert copy.wait_line() == waiting_for(holder)
        assert state(desk) == before
    results = [copy.finish() for copy in started]

    assert [status for status, _, _ in results] == [0] * copies
    after_one_run, first_output = reference
    assert state(desk) == after_one_run
    # The first to get the guard upgrades; the others find 52 and 5, so only
    # the stamps run and nothing is refused.
    outputs = sorted(out for _, out, _ in results)
    assert outputs == sorted([first_output] + [console(AFTER)] * (copies - 1))
    # The holder's record, then each copy's whole, one after the other.
    runs = record_runs(desk)
    assert [run["status"] for run in runs] == [0] * (copies + 1)
    assert sorted(run["body"] for run in runs[1:]) == sorted(closed(out) for out in outputs)


# A copy that waits for the guard gives up once another run has held the
# folder for 10 minutes, or at once on a stop, as the waiting line says: it
# ends with 4, try again later, having touched nothing, the record as the
# holder keeps it. Under Wine, SIGINT reaches the tool as Ctrl+C; SIGTERM and
# SIGHUP have no Windows event, and Wine ends the program on them as a kill
# does.
WINE_ENDS_IT = pytest.mark.skipif(ON_WINDOWS, reason="Wine ends a Windows program on this "
                                                     "signal, which has no Windows event")
GIVEN_UP = {
    "patience": ({GUARD_PATIENCE: "300"}, None,
                 b"dbupgrade: another run held this folder for 10 minutes, as long as a copy waits;"
                 b" nothing was changed: run dbupgrade again later\n"),
    **{name: ({}, stop, f"dbupgrade: {cause} stopped the run while it waited for the other run;"
                        f" nothing was changed\n".encode())
       for name, stop, cause in (("SIGINT", signal.SIGINT, "Ctrl+C"),
                                 ("SIGTERM", signal.SIGTERM, "SIGTERM"),
                                 ("SIGHUP", signal.SIGHUP, "SIGHUP (the terminal closed)"))},
}


@pytest.mark.parametrize("how", [name if name in ("patience", "SIGINT") else
                                 pytest.param(name, marks=WINE_ENDS_IT) for name in GIVEN_UP])
def test_a_copy_that_gives_up_waiting_for_the_guard_ends_with_4_and_changes_nothing(
        sample_desk, how):
    env, stop, line = GIVEN_UP[how]
    desk = sample_desk
    before = state(desk)
    with guard_held(desk.work):
        holder = record_runs(desk)[-1]
        record = (desk.work / RECORD_NAME).read_bytes()
        copy = Copy(desk, env=env)
        assert copy.wait_line() == waiting_for(holder)
        if stop is not None:
            copy.process.send_signal(stop)
        # Ended while the holder still holds the folder.
        status, out, rest = copy.finish()
        assert (status, out, rest) == (4, b"", console(line))
        assert (desk.work / RECORD_NAME).read_bytes() == record
    assert state(desk) == before
    assert not (desk.work / DATA_FOLDER / "copies").exists()


def test_a_killed_holder_does_not_block_the_next_copy_and_is_named(desk):
    desk.script("query 1 0 row 28 6.8")
    alone = desk.run().calls
    desk.log.unlink()
    with guard_held(desk.work) as holder_process:
        holder = record_runs(desk)[-1]
        copy = Copy(desk)
        assert copy.wait_line() == waiting_for(holder)
        holder_process.kill()
        status, _, rest = copy.finish()
        assert status == 0
    assert desk.calls() == alone
    # The holder took the guard and kept the state of a run's start.
    assert rest == cut_run_line(holder, "started")
    last = record_runs(desk)[-1]
    assert last["body"].startswith(cut_run_line(holder, "started"))
    assert last["status"] == 0
    assert [run["status"] for run in record_runs(desk)][-2:] == [None, 0]


# How a user, Explorer or a log rotation lets go of a file: on Windows through
# the system's own commands, which meet the tool's sharing modes.
LET_GO = {
    "deleted": (lambda name: ["del", name], lambda path: path.unlink()),
    "renamed": (lambda name: ["ren", name, name + ".1"],
                lambda path: path.rename(path.with_name(path.name + ".1"))),
    "replaced": (lambda name: ["move", "/y", "replacement", name],
                 lambda path: os.replace(path.with_name("replacement"), path)),
    "rotated": (lambda name: ["ren", name, name + ".1", "&", "type", "nul", ">", name],
                lambda path: (path.rename(path.with_name(path.name + ".1")), path.touch())),
}


def let_go(folder, name, how):
    (folder / "replacement").write_bytes(b"put in its place\n")
    on_windows, on_linux = LET_GO[how]
    if ON_WINDOWS:
        subprocess.run([*EMULATOR, "cmd", "/c", *on_windows(name)], cwd=folder,
                       env=quiet_environment(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=False)
    else:
        on_linux(folder / name)


@pytest.mark.parametrize("how", list(LET_GO))
@pytest.mark.parametrize("name", [RECORD_NAME, LOCK_NAME])
def test_the_record_or_the_lock_file_let_go_while_a_run_holds_them_keeps_the_next_copies_waiting(
        tmp_path, desk, name, how):
    desk.script("query 1 0 row 52 6.8", "query 2 0 row 5")
    logs = {which: {"HALVODB_LOG": str(tmp_path / f"{which}.log")} for which in ("run", "status")}
    with guard_held(desk.work):
        holder = record_runs(desk)[-1]
        lock_file = (desk.work / LOCK_NAME).stat()
        let_go(desk.work, name, how)
        if ON_WINDOWS and name == LOCK_NAME:
            # Held without delete sharing: the system does not let it go.
            assert (desk.work / LOCK_NAME).stat().st_ino == lock_file.st_ino
        run = Copy(desk, env=logs["run"])
        status = Copy(desk, "--status", env=logs["status"])
        # The holder is named by the state, whatever became of the record.
        assert run.wait_line() == waiting_for(holder)
        assert status.wait_line() == waiting_for(holder)
        assert not any((tmp_path / f"{which}.log").exists() for which in logs)
    run_status, _, run_rest = run.finish()
    status_status, status_out, status_rest = status.finish()
    assert (run_status, run_rest) == (0, b"")
    assert (status_status, status_rest) == (0, b"")
    assert console(b"\nhalvodb.dat: version 52, target version 52\n") in status_out


def test_copies_in_other_folders_do_not_wait(tmp_path, desk):
    other = tmp_path / "other"
    other.mkdir()
    with guard_held(other):
        result = desk.run("52")
        assert result.status == 0
        assert result.err == b""
        assert result.on(1, "Execute") != []


def test_waiting_copies_run_whole_one_after_the_other(tmp_path, desk):
    # Both copies log to one file: had they run at once, their calls would mix.
    desk.script("query 1 0 row 28 6.8")
    alone = desk.run().calls
    shared = {"HALVODB_LOG": str(tmp_path / "shared.log")}
    with guard_held(desk.work):
        started = [Copy(desk, env=shared) for _ in range(2)]
        for copy in started:
            assert copy.wait_line().endswith(console(b")" + WAITING_END))
    assert [copy.finish()[0] for copy in started] == [0, 0]
    desk.log = tmp_path / "shared.log"
    assert desk.calls() == alone + alone


# ---------------------------------------------------------------- Linux folders and wrappers

@pytest.fixture
def nobodys_folder():
    """A desk on the samples that the unprivileged user nobody runs in: root
    ignores folder modes. The tool and the holder are copied where nobody may
    run them."""
    if SQLITE_LIB is None or shutil.which("setpriv") is None:
        pytest.skip("needs the SQLite-backed library and setpriv")
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-record-"))
    root.chmod(0o755)
    desk = on_samples(root / "desk")
    desk.root.chmod(0o755)
    holder = desk.bin / GUARD_HOLDER.name
    shutil.copy2(GUARD_HOLDER, holder)
    for path in [desk.work, *desk.work.iterdir()]:
        os.chown(path, NOBODY, NOBODY)
    yield desk, holder
    desk.work.chmod(0o755)
    shutil.rmtree(root)


@linux_only
@pytest.mark.parametrize("copies", [2, 3])
def test_a_folder_that_may_be_written_but_not_read_guards_copies(
        nobodys_folder, reference, copies):
    desk, holder_program = nobodys_folder
    desk.work.chmod(0o300)
    holder_started = subprocess.Popen([*AS_NOBODY, str(holder_program)], cwd=desk.work,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert holder_started.stdout.readline() == b"held\n"
    started = [Copy(desk, prefix=AS_NOBODY) for _ in range(copies)]
    for copy in started:
        assert copy.wait_line().startswith(b"dbupgrade: another dbupgrade is running in this folder")
    holder_started.stdin.close()
    assert holder_started.wait(timeout=120) == 0
    results = [copy.finish() for copy in started]
    assert [status for status, _, _ in results] == [0] * copies
    assert state(desk) == reference[0]


@linux_only
def test_a_wrapper_holding_a_flock_on_the_folder_does_not_make_the_tool_wait(sample_desk,
                                                                            reference):
    result = sample_desk.run(prefix=["flock", "."], timeout=60)
    assert result.status == 0
    assert result.err == b""
    assert state(sample_desk) == reference[0]


@linux_only
def test_another_program_holding_a_flock_on_the_folder_makes_the_tool_wait_and_is_named(
        sample_desk, reference):
    if shutil.which("flock") is None:
        pytest.skip("needs flock(1)")
    desk = sample_desk
    locker = subprocess.Popen(["flock", ".", "sh", "-c", "echo held; exec cat"], cwd=desk.work,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        assert locker.stdout.readline() == b"held\n"
        copy = Copy(desk)
        assert copy.wait_line() == waiting_for_program("flock", locker.pid)
        assert state(desk) != reference[0]
    finally:
        locker.stdin.close()
        locker.wait(timeout=60)
    status, out, rest = copy.finish()
    assert (status, out, rest) == (0, reference[1], b"")
    assert state(desk) == reference[0]


def can_unshare(flag):
    return shutil.which("unshare") is not None and subprocess.run(
        ["unshare", flag, "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        check=False).returncode == 0


@pytest.mark.parametrize("spelling", [
    # Under Wine as a junction is: a path that the system follows to the folder.
    "symbolic link",
    pytest.param("bind mount", marks=linux_only),
    pytest.param("bind mount in another mount namespace", marks=linux_only),
])
def test_a_copy_that_reaches_the_folder_by_another_path_waits_for_the_holder(tmp_path, sample_desk,
                                                                            reference, spelling):
    desk = sample_desk
    other = tmp_path / "another path"
    prefix = ()
    if spelling == "symbolic link":
        other.symlink_to(desk.work, target_is_directory=True)
    else:
        other.mkdir()
        if subprocess.run(["mount", "--bind", str(desk.work), str(other)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          check=False).returncode != 0:
            pytest.skip("mount --bind is not permitted here (it needs root)")
        if spelling.endswith("namespace"):
            prefix = ("unshare", "-m")
    try:
        if prefix and not can_unshare("-m"):
            pytest.skip("unshare -m is not permitted here (it needs root)")
        with guard_held(desk.work):
            holder = record_runs(desk)[-1]
            copy = Copy(desk, cwd=other, prefix=prefix)
            assert copy.wait_line() == waiting_for(holder)
            assert state(desk) != reference[0]
        status, out, rest = copy.finish()
    finally:
        if spelling != "symbolic link":
            subprocess.run(["umount", str(other)], check=False)
    assert (status, out, rest) == (0, reference[1], b"")
    assert state(desk) == reference[0]


@linux_only
def test_a_read_only_folder_with_its_lock_file_keeps_no_record_and_is_guarded(nobodys_folder,
                                                                            reference):
    desk, holder_program = nobodys_folder
    # Made by an earlier run, while the folder could be written.
    (desk.work / LOCK_NAME).touch(0o666)
    (desk.work / DATA_FOLDER).mkdir()
    for made in (LOCK_NAME, DATA_FOLDER):
        os.chown(desk.work / made, NOBODY, NOBODY)
    desk.work.chmod(0o555)
    before = {path.name: path.read_bytes() for path in desk.work.iterdir() if path.is_file()}
    with guard_held(desk.work, "folder", prefix=AS_NOBODY) as holder:
        copy = Copy(desk, prefix=AS_NOBODY)
        assert copy.wait_line() == waiting_for_program("hold_run_guard", holder.pid)
    status, out, rest = copy.finish()
    # No stamp could be written: each database is left as it was, and says why.
    assert status == 5
    rest, stamps = stamp_failures(without_unseen(rest))
    assert rest == no_record_line("Permission denied")
    assert [database for database, *_ in stamps] == ["halvodb.dat", "NewArbitrage.dat"]
    # Every write fails for want of a journal; nothing else is made or changed.
    assert out.startswith(b"dbversion: 28")
    assert {path.name: path.read_bytes() for path in desk.work.iterdir() if path.is_file()} == before
    assert sorted(path.name for path in desk.work.iterdir()) == sorted([*before, DATA_FOLDER])


@linux_only
@pytest.mark.parametrize("mode", [0o555, 0o111])
def test_a_copy_that_cannot_make_the_lock_file_refuses_before_the_library_is_loaded(tmp_path, mode):
    if shutil.which("setpriv") is None:
        pytest.skip("root ignores folder modes and setpriv is missing to drop to nobody")
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-record-"))
    try:
        root.chmod(0o777)
        desk = Desk(root, "recording")
        (desk.work / "halvodb.dat").write_bytes(b"stands for a database")
        desk.work.chmod(mode)  # nobody may enter, but not write (nor, with 111, read)
        result = desk.run(prefix=AS_NOBODY)
        assert result.status == 8
        assert result.out == b""
        assert result.err == no_guard_line(f"{LOCK_NAME}: Permission denied")
        assert result.calls == [] and not desk.log.exists()
        desk.work.chmod(0o755)
        assert sorted(p.name for p in desk.work.iterdir()) == ["halvodb.dat"]
        assert (desk.work / "halvodb.dat").read_bytes() == b"stands for a database"
    finally:
        (root / "work").chmod(0o755)
        shutil.rmtree(root)


@linux_only
def test_an_unprivileged_copy_and_roots_at_once_leave_one_runs_rows(tmp_path, reference):
    if SQLITE_LIB is None or shutil.which("setpriv") is None:
        pytest.skip("needs the SQLite-backed library and setpriv")
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-record-"))
    try:
        root.chmod(0o755)
        desk = on_samples(root / "desk")
        desk.root.chmod(0o755)
        # Root's folder, whose databases anyone may write.
        for database in ("halvodb.dat", "NewArbitrage.dat"):
            (desk.work / database).chmod(0o666)
        with guard_held(desk.work) as _:
            holder = record_runs(desk)[-1]
            unprivileged = Copy(desk, prefix=AS_NOBODY)
            assert unprivileged.wait_line() == waiting_for(holder)
            privileged = Copy(desk)
            assert privileged.wait_line() == waiting_for(holder)
        status, out, rest = unprivileged.finish()
        assert (status, out) == (8, b"")
        assert rest == (f"dbupgrade: cannot keep the run's state in this folder ({DATA_FOLDER}/"
                        "state.new: Permission denied); nothing was done\n").encode()
        status, out, rest = privileged.finish()
        assert (status, out, rest) == (0, reference[1], b"")
        assert state(desk) == reference[0]
    finally:
        shutil.rmtree(root)


@linux_only
@pytest.mark.parametrize("streams", [(1,), (2,), (0, 1), (0, 2), (0, 1, 2)],
                         ids=lambda streams: "-".join(["stdin", "stdout", "stderr"][n] for n in streams))
def test_a_run_started_with_standard_streams_closed_writes_into_no_file_of_its_own(
        sample_desk, reference, streams):
    desk = sample_desk

    def close_streams():
        for stream in streams:
            os.close(stream)

    process = desk.start(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         preexec_fn=close_streams)
    assert process.wait(timeout=300) == 0
    [run] = record_runs(desk)
    assert (run["body"], run["status"]) == (closed(reference[1]), 0)
    assert (desk.work / LOCK_NAME).read_bytes() == b""
    assert state(desk) == reference[0]


# ---------------------------------------------------------------- cut short, failing

GOLDEN = Path(__file__).parent / "golden"
# The nth Execute of a run on the samples: halvodb.dat's statements, its stamp
# last, then NewArbitrage.dat's.
MAIN_STAMP_AT = len(GOLDEN.joinpath("main_statements.gbk").read_bytes().split(b"\n")[:-1])
needs_pauses = pytest.mark.skipif(ON_WINDOWS or SQLITE_TESTING_LIB is None,
                                  reason="needs POSIX signals and the library's testing variant")


class Paused:
    """A run of the tool on the testing library that pauses where its
    HALVODB_TEST_PAUSE_* switches say, told through a socket."""

    def __init__(self, desk, *args, env=None, prefix=(), stderr=None):
        import socket
        shutil.copy2(SQLITE_TESTING_LIB, desk.bin / "libhalvodb.so")
        self.ours, theirs = socket.socketpair()
        self.ours.settimeout(120)
        self.lines = self.ours.makefile("rb")
        with theirs:
            self.process = desk.start(*args, env={"HALVODB_TEST_SIGNAL_FD": str(theirs.fileno()),
                                                  **(env or {})},
                                      stdout=subprocess.DEVNULL, stderr=stderr,
                                      pass_fds=[theirs.fileno()], prefix=prefix)

    def until(self, line):
        assert self.lines.readline() == line

    def go_on(self):
        self.ours.send(b"x")

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=60)
        self.lines.close()
        self.ours.close()


@needs_pauses
@pytest.mark.parametrize("phase, statement, body", [
    ("main", 2, b"dbversion: 28, product version: 6.8.3.1201"),
    ("arbitrage", MAIN_STAMP_AT + 1, b"dbversion: 28, product version: 6.8.3.1201Execute Finished!"),
])
def test_a_run_killed_at_each_phase_is_waited_for_then_named_by_the_next_run(tmp_path, phase,
                                                                           statement, body):
    desk = on_samples(tmp_path / "desk")
    killed = Paused(desk, env={"HALVODB_TEST_PAUSE_AT": str(statement)})
    killed.until(f"pause {statement}\n".encode())
    # Each message reached the record before the next call on the library.
    cut_record = (desk.work / RECORD_NAME).read_bytes()
    [cut] = read_runs(cut_record)
    assert (cut["pid"], cut["body"], cut["status"]) == (str(killed.process.pid).encode(), body, None)
    copy = Copy(desk)
    assert copy.wait_line() == waiting_for(cut)
    killed.kill()

    status, out, rest = copy.finish()
    assert status == 0
    # The database that the cut run was upgrading is put back, then upgraded.
    said = put_back_line(cut["started"], "halvodb.dat" if phase == "main" else "NewArbitrage.dat")
    assert rest == said
    data = (desk.work / RECORD_NAME).read_bytes()
    assert data.startswith(cut_record + NL + b"=== dbupgrade ")  # the next header on a line of its own
    last = read_runs(data)[-1]
    assert last["body"] == said + closed(out)
    assert last["status"] == 0
    assert desk.run().err == b""  # said once: that run finished


GUARD_LOST = console(b"dbupgrade: this run no longer holds the folder's guard (dbupgrade.lock: "
                     b"deleted, renamed or replaced while this run held it), so a copy on another "
                     b"computer could start here; the run stops as on Ctrl+C\n")


@needs_pauses
@pytest.mark.parametrize("namespace", [(), ("unshare", "-n")],
                         ids=["same namespaces", "another network namespace"])
@pytest.mark.parametrize("how", ["deleted", "renamed", "replaced"])
def test_a_lock_file_moved_from_under_a_run_lets_no_second_copy_in_and_stops_the_run_at_its_next_statement(
        tmp_path, reference, how, namespace):
    if namespace and not can_unshare("-n"):
        pytest.skip("unshare -n is not permitted here (it needs root or user namespaces)")
    desk = on_samples(tmp_path / "desk")
    with tempfile.TemporaryFile() as err:
        held = Paused(desk, env={"HALVODB_TEST_PAUSE_AT": "3"}, stderr=err)
        held.until(b"pause 3\n")
        [run] = record_runs(desk)
        let_go(desk.work, LOCK_NAME, how)
        # Held off by the folder's own lock from any namespace: it neither
        # takes the live run for a cut one nor puts its copy back under it.
        second = Copy(desk, prefix=namespace)
        assert second.wait_line() == waiting_for(run)
        held.go_on()
        assert held.process.wait(timeout=120) == 5
        held.lines.close()
        held.ours.close()
        err.seek(0)
        rest, summary = split_summary(err.read())
    # On a line of its own after the report of the statements that ran.
    assert rest == NL + GUARD_LOST
    assert record_runs(desk)[0]["body"].startswith(
        b"dbversion: 28, product version: 6.8.3.1201" + NL + GUARD_LOST)
    # The third statement was its last: the database is put back whole.
    assert b"halvodb.dat put back as it was (at 28); NewArbitrage.dat not touched;" in summary
    # The second finds what the stopped run left whole, nothing to put back,
    # and upgrades it once.
    assert second.finish() == (0, reference[1], b"")
    assert state(desk) == reference[0]


def write_state(desk, phase):
    """The state that a run of process 4242 left at `phase`, as earlier copies
    of the tool wrote it: its start's local time without the offset."""
    (desk.work / DATA_FOLDER).mkdir(exist_ok=True)
    (desk.work / DATA_FOLDER / "state").write_bytes(
        b"dbupgrade-state 2\nprocess 4242\nstart 1767346200\nstarted 2026-01-02 09:30:00\n"
        b"phase " + phase + b"\nend\n")


@pytest.mark.parametrize("phase", list(LEFT_UNDONE))
def test_the_warning_says_what_the_phase_of_a_cut_run_left_undone(sample_desk, reference, phase):
    desk = sample_desk
    write_state(desk, phase.encode())
    result = desk.run()
    assert result.status == 0
    # Shown with the offset of its start's seconds, as every time is.
    cut = {"started": shown_time(1767346200).encode(), "pid": b"4242"}
    assert result.err == cut_run_line(cut, phase)
    assert record_runs(desk)[-1]["body"] == cut_run_line(cut, phase) + closed(result.out)
    assert (result.out, state(desk)) == (reference[1], reference[0])


def forge_product_version(desk, text):
    from harness import query_db
    query_db(desk.work / "halvodb.dat", "update verinfo set productver=?", (text,))


@needs_pauses
def test_a_closing_line_forged_in_the_output_of_a_cut_run_does_not_hide_it(tmp_path):
    desk = on_samples(tmp_path / "desk")
    # Paused before the version is read, so that the forged line can carry
    # the run's own process id, as its closing line would.
    killed = Paused(desk, env={"HALVODB_TEST_PAUSE_AT_QUERY": "1", "HALVODB_TEST_PAUSE_AT": "2"})
    killed.until(b"query 1\n")
    forged = f"6.8.3.1201\n=== process {killed.process.pid} ended with exit status 0\n"
    forge_product_version(desk, forged)
    killed.go_on()
    killed.until(b"pause 2\n")
    killed.kill()
    # The record ends as a finished run would, by the forged line.
    record = (desk.work / RECORD_NAME).read_bytes()
    assert record.endswith(b"dbversion: 28, product version: " + forged.encode())
    [cut] = record_runs(desk)
    assert desk.run().err == put_back_line(cut["started"], "halvodb.dat")


@needs_pauses
def test_a_closing_line_forged_in_the_argument_of_a_cut_run_does_not_hide_it(tmp_path):
    desk = on_samples(tmp_path / "desk")
    # The shell's process id is the tool's once the shell hands over to it.
    argument = "52\n=== process $$ ended with exit status 0"
    killed = Paused(desk, env={"HALVODB_TEST_PAUSE_AT": "1"},
                    prefix=["sh", "-c", f'exec "$0" "{argument}"'])
    killed.until(b"pause 1\n")
    killed.kill()
    # The header's first line is one line, the line feed in it shown as the
    # refusal line shows it.
    [cut] = record_runs(desk)
    assert cut["pid"] == str(killed.process.pid).encode()
    assert cut["command"].endswith(b" 52\\x0a=== process %d ended with exit status 0" %
                                   killed.process.pid)
    # The header, the library's line, then the line that says 52 skips the
    # steps the samples need.
    lines = (desk.work / RECORD_NAME).read_bytes().splitlines()
    assert [line[:12] for line in lines[1:3]] == [b"=== computer", b"=== library "]
    assert lines[3:] == [b"dbupgrade: halvodb.dat is at 28; starting at 52 skips steps 29 to 51"]
    assert desk.run().err == cut_run_line(cut, "main")


@pytest.mark.skipif(SQLITE_LIB is None, reason="needs the SQLite-backed library")
def test_a_header_forged_in_the_output_of_a_finished_run_makes_up_no_cut_run(sample_desk):
    desk = sample_desk
    forge_product_version(desk, "6.8.3.1201\n=== dbupgrade 1.0 64-bit, process 1, started"
                                " 2000-01-01 00:00:00, command line: x\n")
    assert desk.run().status == 0
    assert desk.run().err == b""


@pytest.mark.skipif(ON_WINDOWS or SQLITE_LIB is None, reason="needs POSIX file-size limits")
def test_a_record_that_cannot_be_written_is_said_once_and_the_run_goes_on(tmp_path, reference):
    desk = on_samples(tmp_path / "desk")
    record = desk.work / RECORD_NAME
    earlier = b"=== dbupgrade 1.0 64-bit, process 1, started 2026-01-01 10:00:00, command line: x\n" \
              + b"x" * 200_000 + b"\n=== process 1 ended with exit status 0\n"
    record.write_bytes(earlier)
    limit = len(earlier) + 10  # the databases stay below it

    def file_size_limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    result = desk.run(preexec_fn=file_size_limit)
    assert result.status == 0
    assert result.err == record_failed_line("File too large")
    assert result.out == reference[1]
    assert state(desk) == reference[0]
    assert record.read_bytes().startswith(earlier) and record.stat().st_size <= limit


def test_a_copy_that_cannot_open_the_lock_file_refuses_and_touches_nothing(desk):
    (desk.work / LOCK_NAME).mkdir()
    before = desk_files(desk)
    result = desk.run()
    assert (result.status, result.out, result.calls) == (8, b"", [])
    # The system's words for a folder opened as a file, whichever they are.
    before_reason, after_reason = console(no_guard_line(LOCK_NAME + ": \0")).split(b"\0")
    assert result.err.startswith(before_reason) and result.err.endswith(after_reason)
    assert result.err.count(b"\n") == 1
    assert desk_files(desk) == before
    assert sorted(p.name for p in desk.work.iterdir()) == [LOCK_NAME, "halvodb.dat"]


@pytest.mark.parametrize("in_the_way", ["a file named like the folder", "a folder named like the state"])
def test_a_state_that_cannot_be_written_stops_the_run_before_its_first_write(desk, in_the_way):
    if in_the_way == "a file named like the folder":
        (desk.work / DATA_FOLDER).write_bytes(b"someone's file\n")
    else:
        (desk.work / DATA_FOLDER / "state").mkdir(parents=True)
    before = desk_files(desk)
    result = desk.run()
    assert (result.status, result.out, result.calls) == (8, b"", [])
    assert result.err.startswith(console(b"dbupgrade: cannot keep the run's state in this folder ("))
    assert result.err.endswith(console(b"); nothing was done\n"))
    assert result.err.count(b"\n") == 1
    # Only the guard's lock file, taken before, is there, empty.
    assert desk_files(desk) == {**before, Path("work") / LOCK_NAME: b""}


# ---------------------------------------------------------------- links in the tool's names

def refused_line(line, reason):
    """The line for a name that the tool refuses, by what it is refused for."""
    return {
        RECORD_NAME: b"dbupgrade: cannot keep the run record dbupgrade.log in this folder (" +
                     reason + b"); the run goes on without it\n",
        LOCK_NAME: no_guard_line(LOCK_NAME + ": " + reason.decode()),
        DATA_FOLDER: b"dbupgrade: cannot keep the run's state in this folder (dbupgrade-data: " +
                     reason + b"); nothing was done\n",
    }[line]


SYMBOLIC = b"a symbolic link, which the tool never follows"
HARD = b"more than one name leads to it (a hard link)"
# Windows' words for a link in place of a file, and of a folder of the tool's.
WINDOWS_LINK = b"a symbolic link or another reparse point, which the tool never follows"
WINDOWS_FOLDER_LINK = (b"a symbolic link, a junction or another reparse point, which the tool "
                       b"never follows")


def symbolic_reason(name):
    """What the tool says of a symbolic link in place of `name`: under Wine a
    Unix link shows as no reparse point, only by where its handle leads."""
    if not ON_WINDOWS:
        return SYMBOLIC
    return WINDOWS_FOLDER_LINK if name.startswith(DATA_FOLDER) else WINDOWS_LINK


def everything_in(folder):
    """Every path under `folder`, with the bytes of each file."""
    return {path: path.read_bytes() if path.is_file() else None for path in folder.rglob("*")}


@pytest.mark.parametrize("name, link", [
    (RECORD_NAME, "symbolic"),
    (RECORD_NAME, "hard"),
    (LOCK_NAME, "symbolic"),
    (LOCK_NAME, "hard"),
    (DATA_FOLDER, "symbolic"),
    (DATA_FOLDER, "symbolic to a folder"),
    (RECORD_NAME, "symbolic to nothing"),
    (LOCK_NAME, "symbolic to nothing"),
    (DATA_FOLDER, "symbolic to nothing"),
])
def test_a_link_in_place_of_the_tools_files_leaves_what_it_leads_to_as_it_was(tmp_path, sample_desk,
                                                                            reference, name, link):
    desk = sample_desk
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    # Past the record's limit, as a trim would once have cut it.
    target = elsewhere / "someone's file"
    target.write_bytes(b"=== dbupgrade 1.0 64-bit, process 1, started 2026-01-01 10:00:00\n" +
                       b"precious\n" * 150_000)
    if link == "symbolic to a folder":
        target = elsewhere
        (elsewhere / "state").write_bytes(b"someone's state\n")
    if link == "symbolic to nothing":
        target = elsewhere / "nothing there"
    before = everything_in(elsewhere)
    if link == "hard":
        os.link(target, desk.work / name)
    else:
        (desk.work / name).symlink_to(target)

    result = desk.run()
    if ON_WINDOWS and link == "symbolic to nothing":
        # Wine finds nothing through the link, and makes nothing there.
        before_reason, after_reason = console(refused_line(name, b"\0")).split(b"\0")
        assert result.err.startswith(before_reason) and result.err.endswith(after_reason)
    else:
        refused = refused_line(name, HARD if link == "hard" else symbolic_reason(name))
        assert result.err == console(refused)
    if name == RECORD_NAME:
        # The run goes on without a record.
        assert (result.status, result.out, state(desk)) == (0, reference[1], reference[0])
    else:
        assert (result.status, result.out) == (8, b"")
    assert everything_in(elsewhere) == before
    assert os.path.lexists(desk.work / name)


# Where Linux removes a link in the tool's folder (never what it leads to),
# Wine can remove no Unix link but through what it leads to: it is left, and
# a run that would make a file in its place stops.
@pytest.mark.parametrize("name, windows_status", [
    ("state", 0),
    ("state.new", 8),
    ("record.new", 0),
])
def test_a_link_in_the_tools_own_folder_is_never_followed(tmp_path, sample_desk, name,
                                                          windows_status):
    desk = sample_desk
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    target = elsewhere / "someone's file"
    target.write_bytes(b"precious\n")
    (desk.work / DATA_FOLDER).mkdir()
    (desk.work / DATA_FOLDER / name).symlink_to(target)
    result = desk.run()
    assert everything_in(elsewhere) == {target: b"precious\n"}
    assert not (desk.work / DATA_FOLDER / "state").is_symlink()
    if not ON_WINDOWS:
        assert result.status == 0
        assert sorted(p.name for p in (desk.work / DATA_FOLDER).iterdir()) == ["copies", "result", "state"]
        assert desk.run().err == b""
    elif windows_status == 0:
        assert result.status == 0
        assert (desk.work / DATA_FOLDER / name).is_symlink() == (name != "state")
    else:
        assert (result.status, result.out) == (windows_status, b"")
        assert result.err == console(b"dbupgrade: cannot keep the run's state in this folder ("
                                     + DATA_FOLDER.encode() + b"\\" + name.encode() + b": " +
                                     WINDOWS_FOLDER_LINK + b"); nothing was done\n")
        assert (desk.work / DATA_FOLDER / name).is_symlink()


def test_a_folder_reached_through_a_link_on_its_way_runs_as_any_other(tmp_path, sample_desk,
                                                                     reference):
    desk = sample_desk
    through = tmp_path / "through"
    through.symlink_to(desk.root)
    # Under Wine the tool keeps the current folder by the path it was given,
    # link and all, when cmd enters it; Linux resolves it on entering.
    if ON_WINDOWS:
        command = [*EMULATOR, "cmd", "/c", "cd /d " + windows_folder(through / "work") + " && " +
                   windows_folder(desk.tool)]
    else:
        command = [str(through / "bin" / desk.tool.name)]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run(command, cwd=through / "work", env=desk.environment(), stdout=out,
                                stderr=err, timeout=600, check=False).returncode
        out.seek(0)
        err.seek(0)
        printed, complained = out.read(), err.read()
    assert (status, printed, state(desk)) == (0, reference[1], reference[0])
    assert split_summary(complained)[0] == b""
    assert sorted(p.name for p in (desk.work / DATA_FOLDER).iterdir()) == ["copies", "result", "state"]
    assert (desk.work / RECORD_NAME).read_bytes().startswith(b"=== dbupgrade ")


def test_the_record_can_be_read_by_the_systems_own_commands_while_a_run_holds_the_guard(desk):
    with guard_held(desk.work):
        if ON_WINDOWS:
            for command in (["type", RECORD_NAME], ["more", "<", RECORD_NAME]):
                read = subprocess.run([*EMULATOR, "cmd", "/c", *command], cwd=desk.work,
                                      env=quiet_environment(), stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, timeout=120, check=False)
                assert read.stdout.startswith(b"=== dbupgrade "), command
        else:
            assert (desk.work / RECORD_NAME).read_bytes().startswith(b"=== dbupgrade ")


# ---------------------------------------------------------------- each lock, no record

@pytest.mark.parametrize("held", [
    # A program other than the tool holds it, and is named.
    pytest.param("folder", marks=linux_only),
    # As a copy on another machine that shares the folder holds it.
    "lock-file",
])
def test_each_lock_of_the_guard_held_alone_makes_a_run_wait(sample_desk, reference, held):
    desk = sample_desk
    with guard_held(desk.work, held) as holder:
        copy = Copy(desk)
        assert copy.wait_line() == (waiting_for_program("hold_run_guard", holder.pid)
                                    if held == "folder" else WAITING)
        assert state(desk) != reference[0]
    status, out, rest = copy.finish()
    assert (status, rest) == (0, b"")
    assert (out, state(desk)) == (reference[1], reference[0])


def is_no_record_line(line):
    """Whether `line` says that no record can be kept because a folder has the
    record's name: the system's words for that, on Windows those for access
    denied, in the desk's language, followed by their number."""
    before, after = console(no_record_line("\0")).split(b"\0")
    if not (line.startswith(before) and line.endswith(after)):
        return False
    reason = line[len(before):-len(after)]
    if ON_WINDOWS:
        return re.fullmatch(rb"[^()\r\n]*[^()\s.] \(error 5\)", reason) is not None
    return reason == b"not a regular file"


def test_a_record_that_cannot_be_kept_is_said_once_and_the_run_goes_on(sample_desk, reference):
    desk = sample_desk
    (desk.work / RECORD_NAME).mkdir()
    result = desk.run()
    assert result.status == 0
    assert is_no_record_line(result.err), result.err
    assert (result.out, state(desk)) == (reference[1], reference[0])
