"""Whole runs of the tool through the SQLite-backed library under valgrind
memcheck: no invalid read or write, no use of an unset value, nothing
definitely lost. Registered on its own, for builds without sanitizers."""
import os

import pytest

from harness import stamp_failures, version

VALGRIND = [os.environ["DBUPGRADE_VALGRIND"], "--quiet", "--error-exitcode=99",
            "--leak-check=full", "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite"]


def empty_arbitrage_file(desk):
    (desk.work / "NewArbitrage.dat").write_bytes(b"")


def not_a_database(desk):
    (desk.work / "halvodb.dat").write_bytes(b"not a database\n" * 100)


REPEATS_EVERY_STEP = (b"dbupgrade: halvodb.dat is at 52; starting at 11 runs steps 29 to 51 again, so "
                      b"their rows may be inserted twice\n")


@pytest.mark.parametrize("args, spoil, versions, status, said", [
    ([], None, (52, 5), 0, b""),  # every step of both upgrades
    # After a first run: nearly every statement fails, and the repeat is said.
    (["11"], None, (52, 5), 0, REPEATS_EVERY_STEP),
    ([], empty_arbitrage_file, (52, 5), 0, b""),  # a new arbitrage database is made
    # Every main open and statement fails, the stamp too: left as it was.
    (["11"], not_a_database, (None, 5), 5, b""),
])
def test_whole_run_under_memcheck_is_clean(sample_desk, args, spoil, versions, status, said):
    desk = sample_desk
    if args:
        assert desk.run().status == 0
    if spoil:
        spoil(desk)
    result = desk.run(*args, prefix=VALGRIND)
    assert result.status == status, result.err.decode(errors="replace")
    err, stamps = stamp_failures(result.err)
    assert err == said
    # The main stamp's failure is said, with the library's code.
    assert [stamp[0] for stamp in stamps] == (["halvodb.dat"] if status == 5 else [])
    main, arbitrage = versions
    if main is not None:
        assert version(desk.work / "halvodb.dat") == main
    assert version(desk.work / "NewArbitrage.dat") == arbitrage
