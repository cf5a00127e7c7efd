"""Whole runs of the tool through the SQLite-backed library under valgrind
memcheck: no invalid read or write, no use of an unset value, nothing
definitely lost. Registered on its own, for builds without sanitizers."""
import os

import pytest

from harness import version

VALGRIND = [os.environ["DBUPGRADE_VALGRIND"], "--quiet", "--error-exitcode=99",
            "--leak-check=full", "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite"]


def empty_arbitrage_file(desk):
    (desk.work / "NewArbitrage.dat").write_bytes(b"")


def not_a_database(desk):
    (desk.work / "halvodb.dat").write_bytes(b"not a database\n" * 100)


@pytest.mark.parametrize("args, spoil, versions, status", [
    ([], None, (52, 5), 0),  # every step of both upgrades
    (["11"], None, (52, 5), 0),  # after a first run: nearly every statement fails
    ([], empty_arbitrage_file, (52, 5), 0),  # a new arbitrage database is made
    # Every main open and statement fails, the stamp too: left as it was.
    (["11"], not_a_database, (None, 5), 5),
])
def test_whole_run_under_memcheck_is_clean(sample_desk, args, spoil, versions, status):
    desk = sample_desk
    if args:
        assert desk.run().status == 0
    if spoil:
        spoil(desk)
    result = desk.run(*args, prefix=VALGRIND)
    assert result.status == status, result.err.decode(errors="replace")
    assert result.err == b""
    main, arbitrage = versions
    if main is not None:
        assert version(desk.work / "halvodb.dat") == main
    assert version(desk.work / "NewArbitrage.dat") == arbitrage
