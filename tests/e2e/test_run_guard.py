"""One run at a time per folder: copies started while another runs wait for
it, then find the databases upgraded; a killed holder blocks nobody; copies in
other folders never wait.

A holder program takes the tool's own guard and keeps it until the test lets
go, so the copies are all started, and seen waiting, before any of them runs.
"""
import contextlib
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from harness import (EMULATOR, GUARD_HOLDER, ON_WINDOWS, RUN_GUARD_WAITING, SQLITE_LIB, Desk,
                     console, dump, quiet_environment)

WAITING = console(RUN_GUARD_WAITING)


@contextlib.contextmanager
def guard_held(folder):
    """The run guard of `folder`, held by another process until the block ends."""
    holder = subprocess.Popen([*EMULATOR, str(GUARD_HOLDER)], cwd=folder, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, env=quiet_environment())
    try:
        assert holder.stdout.readline().rstrip() == b"held"
        yield holder
    finally:
        if holder.poll() is None:
            holder.stdin.close()
        holder.wait(timeout=120)


class Copy:
    """A copy of the tool started in the background, its output in a file."""

    def __init__(self, desk, env=None):
        self.out = tempfile.TemporaryFile()
        self.process = desk.start(env=env, stdout=self.out, stderr=subprocess.PIPE)

    def wait_line(self):
        return self.process.stderr.readline()

    def finish(self):
        self.process.wait(timeout=300)
        self.process.stderr.close()
        self.out.seek(0)
        return self.process.returncode, self.out.read()


def on_samples(root):
    """A desk with the SQLite-backed library and both sample databases."""
    if SQLITE_LIB is None:
        pytest.skip("the SQLite-backed library is not built for this platform")
    desk = Desk(root, "sqlite")
    desk.sample("halvodb.dat")
    desk.sample("NewArbitrage.dat")
    return desk


@pytest.fixture
def sample_desk(tmp_path):
    return on_samples(tmp_path / "desk")


@pytest.fixture
def reference(tmp_path):
    """Both databases and the output after one undisturbed run on the samples."""
    desk = on_samples(tmp_path / "reference")
    result = desk.run()
    assert result.status == 0
    return dump(desk.work / "halvodb.dat"), dump(desk.work / "NewArbitrage.dat"), result.out


@pytest.mark.parametrize("copies", [2, 3])
def test_copies_started_together_run_one_after_another_and_upgrade_once(sample_desk, reference,
                                                                       copies):
    desk = sample_desk
    before = dump(desk.work / "halvodb.dat")
    with guard_held(desk.work):
        started = [Copy(desk) for _ in range(copies)]
        for copy in started:
            assert copy.wait_line() == WAITING
        assert dump(desk.work / "halvodb.dat") == before
    results = [copy.finish() for copy in started]

    assert [status for status, _ in results] == [0] * copies
    main, arbitrage, first_output = reference
    assert (dump(desk.work / "halvodb.dat"), dump(desk.work / "NewArbitrage.dat")) == (main, arbitrage)
    # The first to get the guard upgrades; the others find 52 and 5, so only
    # the stamps run and nothing is refused.
    outputs = sorted(out for _, out in results)
    after = b"dbversion: 52, product version: 6.8.3.1201Execute Finished!"
    assert outputs == sorted([first_output] + [after] * (copies - 1))


def test_a_killed_holder_does_not_block_the_next_copy(desk):
    alone = desk.run().calls
    desk.log.unlink()
    with guard_held(desk.work) as holder:
        copy = Copy(desk)
        assert copy.wait_line() == WAITING
        holder.kill()
        assert copy.finish()[0] == 0
    assert desk.calls() == alone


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
    alone = desk.run().calls
    shared = {"HALVODB_LOG": str(tmp_path / "shared.log")}
    with guard_held(desk.work):
        started = [Copy(desk, env=shared) for _ in range(2)]
        for copy in started:
            assert copy.wait_line() == WAITING
    assert [copy.finish()[0] for copy in started] == [0, 0]
    desk.log = tmp_path / "shared.log"
    assert desk.calls() == alone + alone


@pytest.fixture
def unlisted_folder():
    """A desk whose work folder its runner may enter but not read, and how to
    run as that runner (root reads any folder, so root runs as nobody)."""
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-guard-"))
    root.chmod(0o777)
    desk = Desk(root, "recording")
    runner = []
    if os.geteuid() == 0:
        if shutil.which("setpriv") is None:
            pytest.skip("root reads any folder and setpriv is missing to drop to nobody")
        runner = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
    desk.work.chmod(0o311)
    yield desk, runner
    desk.work.chmod(0o755)
    shutil.rmtree(root)


@pytest.mark.skipif(ON_WINDOWS, reason="folder permissions are a POSIX matter")
def test_a_folder_that_cannot_be_guarded_is_said_and_the_run_goes_on(unlisted_folder):
    desk, runner = unlisted_folder
    result = desk.run("52", prefix=runner)
    assert result.status == 0
    assert result.err == b"dbupgrade: cannot guard this folder against a second copy " \
                         b"(Permission denied); running without the guard\n"
    assert result.on(1, "Execute") != []
