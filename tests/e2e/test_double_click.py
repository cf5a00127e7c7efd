"""The end of a run started by a double click in Explorer, whose console
window closes as the tool ends: the tool lets go of the folder's guard, says
"Press any key to close this window" on standard error and waits for a key,
for five minutes at most. Never otherwise: a hidden console of its own (a
scheduled task, a deployment agent), standard input that is no console, a
console shared with the program that started it, a parent that is not
Explorer, or any Linux run.

In the Windows builds a program named explorer.exe starts the tool as Explorer
does, in a console window of its own, or in the ways that must never wait,
then types into that console. Wine shows a console's window only with a
display: these tests run under a virtual X server of their own, in a Wine
prefix of their own, whose desktop has that display from its start.
"""
import os
import select
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from harness import (EMULATOR, GUARD_HOLDER, ON_WINDOWS, RECORD_NAME, Desk, desk_on_samples,
                     quiet_environment, wine_on_a_display)

EXPLORER = os.environ.get("DBUPGRADE_EXPLORER")
KEY_WAITER = os.environ.get("DBUPGRADE_KEY_WAITER")
PROMPT = "Press any key to close this window"
# A wait that would not end by itself outlasts this by minutes.
LONGEST_END = 120

windows_only = pytest.mark.skipif(not ON_WINDOWS, reason="Explorer and its consoles are Windows'")


class Lines:
    """The lines a program writes on its standard output, each read with a
    deadline: under Wine the pipe may stay open after the program ends."""

    def __init__(self, process, timeout=LONGEST_END + 60):
        self.process = process
        self.timeout = timeout
        self.buffer = b""

    def line(self):
        deadline = time.monotonic() + self.timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise TimeoutError(f"no line; so far {self.buffer!r}")
            data = os.read(self.process.stdout.fileno(), 4096)
            if not data:
                raise EOFError(f"ended; so far {self.buffer!r}")
            self.buffer += data
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.rstrip(b"\r").decode("utf-8")

    def tell(self, command):
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)
        self.process.stdout.close()


@pytest.fixture(scope="module")
def wine():
    """The Wine command of a prefix of these tests' own, on a display of their own."""
    if not ON_WINDOWS:
        pytest.skip("Explorer and its consoles are Windows'")
    assert shutil.which("Xvfb"), "Wine shows a console's window only on a display: scripts/setup.sh windows " \
                 "installs Xvfb"
    place = Path(tempfile.mkdtemp(prefix="dbupgrade-double-click-"))
    try:
        with wine_on_a_display(EMULATOR, place) as command:
            yield command
    finally:
        shutil.rmtree(place, ignore_errors=True)


def shown(screen):
    """The console's text from the launcher's "screen" line, each run of
    blanks as one, as the eye reads the window."""
    assert screen.startswith("screen ")
    return " ".join(screen[len("screen "):].split())


def launch(wine, console, program, *args, cwd, env=None, explorer=None):
    """`program` started by the explorer.exe test program (or `explorer`, a
    copy of it under another name) with `console`; its lines once it says it
    has started."""
    process = subprocess.Popen([*wine, str(explorer or EXPLORER), console, str(program), *args],
                               cwd=cwd, env=env or quiet_environment(), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE)
    lines = Lines(process)
    assert lines.line() == "started"
    return lines


# ---------------------------------------------------------------- the tool

def ended(run):
    """The status the launched program ended with."""
    run.tell("end")
    said = run.line()
    run.close()
    assert said.startswith("exit "), said
    return int(said[len("exit "):])


def watched(run):
    """The console's text once the launched program waits for a key."""
    run.tell("watch")
    assert run.line() == "waiting"
    return shown(run.line())


@windows_only
def test_a_double_clicked_run_lets_go_of_the_guard_then_waits_for_a_key(wine, tmp_path):
    desk = desk_on_samples(tmp_path, "sqlite")
    run = launch(wine, "own", desk.tool, cwd=desk.work, env=desk.environment())
    screen = watched(run)
    assert screen.startswith("dbversion: 28") and screen.endswith(PROMPT)
    assert "dbupgrade: halvodb.dat 28 -> 52; NewArbitrage.dat 2 -> 5; 0 failed statements" in screen
    # The guard is let go before the wait: another copy takes it while the
    # window waits for its key.
    holder = Lines(subprocess.Popen([*wine, str(GUARD_HOLDER)], cwd=desk.work,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, env=quiet_environment()))
    assert holder.line() == "held"
    holder.close()
    # A key closes the window, with the run's own exit status.
    run.tell("key")
    assert ended(run) == 0
    # The prompt is the window's, not the run's: the record has none of it.
    record = (desk.work / RECORD_NAME).read_bytes()
    assert PROMPT.encode() not in record
    assert b"ended with exit status 0" in record


@windows_only
@pytest.mark.parametrize("console", ["hidden", "redirected", "shared", "another parent"])
def test_a_run_that_is_no_double_click_never_waits(wine, tmp_path, console):
    desk = Desk(tmp_path, "recording")
    explorer = None
    if console == "another parent":
        # A deployment agent that gives the tool a console window of its own.
        explorer = tmp_path / "agent.exe"
        shutil.copy2(EXPLORER, explorer)
    run = launch(wine, "own" if console == "another parent" else console, desk.tool, "52",
                 cwd=desk.work, env=desk.environment(), explorer=explorer)
    assert ended(run) == 0


@windows_only
@pytest.mark.parametrize("case, args, status, end", [
    # No halvodb.dat: not the client's folder, refused at its checked start.
    ("refused", [], 8, "this is not the client's folder; nothing was done"),
    ("status", ["--status"], 3, "halvodb.dat: version 28, target version 52"),
])
def test_a_refused_start_and_the_status_wait_for_a_key_too(wine, tmp_path, case, args, status,
                                                           end):
    desk = desk_on_samples(tmp_path, "sqlite")
    if case == "refused":
        (desk.work / "halvodb.dat").unlink()
    run = launch(wine, "own", desk.tool, *args, cwd=desk.work, env=desk.environment())
    screen = watched(run)
    assert end in screen and screen.endswith(PROMPT)
    run.tell("key")
    assert ended(run) == status


@windows_only
@pytest.mark.parametrize("args, status", [(["--help"], 0), (["--version"], 0),
                                          (["abc", "def", "--status"], 2)],
                         ids=["help", "version", "bad command line"])
def test_the_programs_words_alone_never_wait(wine, tmp_path, args, status):
    desk = Desk(tmp_path, "recording")
    run = launch(wine, "own", desk.tool, *args, cwd=desk.work, env=desk.environment())
    assert ended(run) == status


# ---------------------------------------------------------------- the wait itself

@windows_only
@pytest.mark.parametrize("console, args, keys, status", [
    pytest.param("own", ["60000"], ["key"], 0, id="a key ends it"),
    pytest.param("own", ["1500"], None, 1, id="gives up"),
    # Pressed while the run went on: it does not close the window unread.
    pytest.param("own", ["1500", "typed-before"], None, 1, id="a key typed before"),
    pytest.param("own", ["5000"], ["shift"], 1, id="shift alone"),
    pytest.param("redirected", ["1500"], None, 2, id="no console to wait on"),
])
def test_the_wait_for_a_key(wine, tmp_path, console, args, keys, status):
    run = launch(wine, console, KEY_WAITER, *args, cwd=tmp_path)
    if keys is not None:
        assert watched(run) == ""
        for key in keys:
            run.tell(key)
    assert ended(run) == status


# ---------------------------------------------------------------- Linux

@pytest.mark.skipif(ON_WINDOWS, reason="a Linux terminal")
def test_a_linux_run_in_a_terminal_never_waits(desk):
    terminal, its_end = os.openpty()
    try:
        result = desk.run("52", stdin=its_end, timeout=LONGEST_END)
    finally:
        os.close(terminal)
        os.close(its_end)
    assert result.status == 0
    assert PROMPT.encode() not in result.err
