"""The tests' own programs start with the default signals: a test run started
with the stops ignored and blocked, as a background job of a script is, still
stops a waiting tool with Ctrl+C and passes."""
import signal
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).parent
STOPS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def stops_ignored_and_blocked():
    for number in STOPS:
        signal.signal(number, signal.SIG_IGN)
    signal.pthread_sigmask(signal.SIG_BLOCK, STOPS)


def started_with_stops_ignored(*args):
    return subprocess.run([sys.executable, *args], cwd=HERE, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          preexec_fn=stops_ignored_and_blocked, timeout=120, check=False)


def test_a_program_that_the_tests_start_has_no_signal_ignored_or_blocked():
    ran = started_with_stops_ignored(
        "-c", "import subprocess, harness; harness.give_children_default_signals(); "
              "subprocess.run(['grep', '-E', '^Sig(Ign|Blk):', '/proc/self/status'], check=True)")
    assert ran.returncode == 0, ran.stdout
    assert ran.stdout.split() == [b"SigBlk:", b"0" * 16, b"SigIgn:", b"0" * 16]


# A tool that inherited the stops blocked would wait on for the guard past
# the test's Ctrl+C, its handler never run.
def test_a_test_run_started_with_the_stops_ignored_stops_a_waiting_tool_with_ctrl_c():
    ran = started_with_stops_ignored(
        "-m", "pytest", "-q", "-p", "no:cacheprovider",
        "test_run_record.py::"
        "test_a_copy_that_gives_up_waiting_for_the_guard_ends_with_4_and_changes_nothing[SIGINT]")
    assert ran.returncode == 0, ran.stdout
    assert ran.stdout.splitlines()[-1].startswith(b"1 passed"), ran.stdout
