"""Pins every byte that reaches the library in a full run of both upgrades."""
from pathlib import Path

GOLDEN = Path(__file__).parent / "golden"


def golden(name):
    return GOLDEN.joinpath(name).read_bytes().split(b"\n")[:-1]


def test_full_main_upgrade_hands_the_library_exactly_the_stored_statements(desk):
    desk.script("query 1 0 eof")
    assert desk.run().executed(1) == golden("main_statements.gbk")


def test_new_arbitrage_database_gets_exactly_the_stored_statements(desk):
    desk.script("query 2 1 none")
    assert desk.run().executed(2) == golden("arbitrage_statements_new_database.gbk")
