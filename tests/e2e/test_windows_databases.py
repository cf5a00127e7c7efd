"""Windows builds: the SQLite-backed halvodb.dll on real databases under Wine.

The engine is Debian's own SQLite, version and options; another program on
the desk holds halvodb.dat open or locked with SQLite's share modes and locks
(tests/tools/hold_database_win32.cpp, under the tests' one Wine server, where
alone Windows programs see each other's share modes and locks); and the fault
cases of test_faults.py that ask nothing of POSIX run here on the same tables,
their locks taken by that program and their pauses and kills through the
testing library's pipe.
"""
import sqlite3
import subprocess

import pytest

from harness import (DATABASE_HOLDER, EMULATOR, console, dump, integrity, lock_held,
                     quiet_environment, version)
# Fixtures and tests shared with the Linux builds, collected here again.
from test_faults import (  # noqa: F401
    FINISHED, MAIN_STATEMENTS, SAVE_FAILED, UNDISTURBED, arb_db, main_db, reference,
    reported_in_order, run_with_signals, signals, sqlite_files, testing_files,
    test_arbitrage_file_locked_for_the_whole_run_fails_its_open_and_every_statement_at_once,
    test_file_that_is_not_a_database_fails_every_statement_on_it_and_keeps_its_bytes,
    test_hot_journal_of_a_crashed_client_is_rolled_back_and_the_run_goes_on,
    test_killed_at_a_statement_keeps_both_databases_sound_and_a_second_run_completes,
    test_killed_while_a_statement_waits_on_a_lock_changes_nothing_and_a_second_run_completes,
    test_lock_held_for_the_whole_run_fails_and_reports_every_statement_and_changes_nothing,
    test_lock_that_ends_during_the_second_open_lets_the_run_go_as_undisturbed)

# What the platforms' own builds of one engine name differently.
PLATFORM_OPTIONS = {"linux": {"HAVE_ISNAN", "MUTEX_PTHREADS"}, "windows": {"MUTEX_W32"}}


def test_the_engine_is_the_linux_librarys_version_source_and_options():
    engine = subprocess.run([*EMULATOR, str(DATABASE_HOLDER), "--engine"], stdout=subprocess.PIPE,
                            env=quiet_environment(), check=True, timeout=120).stdout
    windows_version, windows_source, *windows_options = engine.decode().splitlines()
    db = sqlite3.connect(":memory:")
    linux_source = db.execute("select sqlite_source_id()").fetchone()[0]
    linux_options = [row[0] for row in db.execute("pragma compile_options")]
    db.close()
    assert (windows_version, windows_source) == (sqlite3.sqlite_version, linux_source)

    def own(options, platform):
        return {o for o in options if not o.startswith("COMPILER=")} - PLATFORM_OPTIONS[platform]

    assert own(windows_options, "windows") == own(linux_options, "linux")
    assert PLATFORM_OPTIONS["windows"] <= set(windows_options)


def test_a_program_holding_the_file_open_with_sqlites_share_modes_leaves_the_run_undisturbed(
        testing_files, signals, reference):
    desk = testing_files
    with lock_held(main_db(desk), "OPEN"):
        out, busy_waits = run_with_signals(desk, signals, {})
    assert (out, busy_waits) == (console(UNDISTURBED), 0)
    assert (dump(main_db(desk)), dump(arb_db(desk))) == reference


def test_a_program_holding_the_file_open_unshared_fails_both_opens_and_changes_nothing(
        testing_files, signals):
    desk = testing_files
    before = main_db(desk).read_bytes()
    with lock_held(main_db(desk), "UNSHARED"):
        out, busy_waits = run_with_signals(desk, signals, {})
    # No lock to wait on: the system refuses the file itself, to the open in
    # mode 2 and to the creating one after it. Every statement then fails.
    assert busy_waits == 0
    assert not out.startswith(b"dbversion")
    assert reported_in_order(out, MAIN_STATEMENTS[:-1])
    assert out.split(FINISHED)[0].endswith(SAVE_FAILED)
    assert main_db(desk).read_bytes() == before
    assert version(arb_db(desk)) == 5

    again = desk.run()
    assert again.status == 0
    assert version(main_db(desk)) == 52
    assert integrity(main_db(desk)) == [("ok",)]
