"""Pins every byte that reaches the library in a full run of both upgrades, and
every byte printed when all of it fails."""
from pathlib import Path

from harness import console

GOLDEN = Path(__file__).parent / "golden"


# halvodb.dat at 28, below every step, as the samples are.
MAIN_AT_28 = "query 1 0 row 28 6.8.3.1201"
READ_28 = b"dbversion: 28, product version: 6.8.3.1201"


def golden(name):
    return GOLDEN.joinpath(name).read_bytes().split(b"\n")[:-1]


def test_full_main_upgrade_hands_the_library_exactly_the_stored_statements(desk):
    desk.script(MAIN_AT_28)
    assert desk.run().executed(1) == golden("main_statements.gbk")


def test_new_arbitrage_database_gets_exactly_the_stored_statements(desk):
    desk.script(MAIN_AT_28, "query 2 1 none")
    assert desk.run().executed(2) == golden("arbitrage_statements_new_database.gbk")


def test_run_in_which_every_statement_and_the_arbitrage_open_fail_prints_exactly_these_bytes(desk):
    desk.script("exec-fail 1 all", "exec-fail 2 all", "open-fail 2", MAIN_AT_28, "query 2 1 none")
    result = desk.run()
    assert result.status == 5  # no stamp was written
    assert result.out == console(READ_28 +
                                 GOLDEN.joinpath("output_every_statement_fails.gbk").read_bytes())
