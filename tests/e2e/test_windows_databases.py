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

from harness import DATABASE_HOLDER, EMULATOR, integrity, lock_held, quiet_environment, version
# Fixtures and tests shared with the Linux builds, collected here again.
from test_faults import (  # noqa: F401
    arb_db, copies_made, databases, main_db, reference, signals, sqlite_files, testing_files,
    test_client_lock_held_past_the_busy_timeout_mid_run_puts_the_database_back,
    test_file_that_is_not_a_database_fails_every_statement_on_it_and_keeps_its_bytes,
    test_hot_journal_of_a_crashed_client_is_rolled_back_and_the_run_goes_on,
    test_killed_at_a_statement_keeps_both_databases_sound_and_a_second_run_completes,
    test_killed_while_a_statement_waits_on_a_lock_changes_nothing_and_a_second_run_completes,
    test_lock_held_from_before_the_start_refuses_the_run_and_touches_nothing,
    test_lock_that_ends_while_the_start_looks_again_lets_the_run_go_as_undisturbed,
    test_put_back_while_the_client_holds_the_file_is_left_pending_then_done_by_the_next_run)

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


@pytest.mark.parametrize("kind", ["OPEN", "UNSHARED"])
def test_a_program_holding_the_file_open_without_a_lock_refuses_the_run_and_touches_nothing(
        testing_files, kind):
    desk = testing_files
    before = databases(desk)
    # With SQLite's share modes or with none, the checked start's open that
    # shares nothing meets the program's handle and fails.
    with lock_held(main_db(desk), kind):
        result = desk.run()
    assert result.status == 4
    assert result.out == b""
    assert result.err.startswith(b"dbupgrade: halvodb.dat is open in another program")
    assert result.calls == []
    assert databases(desk) == before
    assert copies_made(desk) == []

    again = desk.run()
    assert again.status == 0
    assert (version(main_db(desk)), version(arb_db(desk))) == (52, 5)
    assert integrity(main_db(desk)) == [("ok",)]
