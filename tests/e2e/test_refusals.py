"""Each refusal once, on real SQLite files, by the number a desk-management
script acts on: 4 for what passes by itself (try again later), 8 for what a
person must see to. Either way nothing was changed: every database is byte
for byte as it was, and no copy was made.
"""
import contextlib
import os

import pytest

from harness import DATA_FOLDER, LOCK_NAME, SQLITE_LIB, desk_on_samples, lock_held, query_db

MAIN, ARBITRAGE = "halvodb.dat", "NewArbitrage.dat"
TRY_AGAIN_LATER, NEEDS_A_PERSON = 4, 8


def no_change(desk):
    """Nothing made ready: the samples as they are."""
    return contextlib.nullcontext()


def client_holds_main(desk):
    return lock_held(desk.work / MAIN, "IMMEDIATE")


def companion_beside_main(desk):
    (desk.work / (MAIN + "-journal")).write_bytes(b"left by the client " * 10)
    return contextlib.nullcontext()


def main_missing(desk):
    (desk.work / MAIN).unlink()
    return contextlib.nullcontext()


def verinfo_without_a_row(desk):
    query_db(desk.work / MAIN, "delete from verinfo")
    return contextlib.nullcontext()


def main_without_verinfo(desk):
    query_db(desk.work / MAIN, "drop table verinfo")
    return contextlib.nullcontext()


def main_through_a_link(desk):
    elsewhere = desk.root / MAIN
    os.replace(desk.work / MAIN, elsewhere)
    os.symlink(elsewhere, desk.work / MAIN)
    return contextlib.nullcontext()


def folder_in_place_of_the_lock_file(desk):
    (desk.work / LOCK_NAME).mkdir()
    return contextlib.nullcontext()


def file_in_place_of_the_tools_folder(desk):
    (desk.work / DATA_FOLDER).write_bytes(b"someone's file\n")
    return contextlib.nullcontext()


def link_in_place_of_the_copies(desk):
    elsewhere = desk.root / "elsewhere"
    elsewhere.mkdir()
    (desk.work / DATA_FOLDER).mkdir()
    (desk.work / DATA_FOLDER / "copies").symlink_to(elsewhere)
    return contextlib.nullcontext()


# Each case: how the desk is made ready (what it returns is held while the
# tool runs), the command line, and the status.
CASES = {
    "run, a database in use": (client_holds_main, (), TRY_AGAIN_LATER),
    "--restore, a database in use": (client_holds_main, ("--restore",), TRY_AGAIN_LATER),
    "--status, a companion beside a database": (companion_beside_main, ("--status",),
                                                TRY_AGAIN_LATER),
    "run, not the client's folder": (main_missing, (), NEEDS_A_PERSON),
    "run, a version that cannot be read": (verinfo_without_a_row, (), NEEDS_A_PERSON),
    "run, no verinfo to stamp": (main_without_verinfo, (), NEEDS_A_PERSON),
    "run, a database that is a link": (main_through_a_link, (), NEEDS_A_PERSON),
    "run, no guard": (folder_in_place_of_the_lock_file, (), NEEDS_A_PERSON),
    "run, the tool's folder cannot be had": (file_in_place_of_the_tools_folder, (),
                                             NEEDS_A_PERSON),
    "run, a copy that failed": (link_in_place_of_the_copies, (), NEEDS_A_PERSON),
    "--restore, no copy": (no_change, ("--restore",), NEEDS_A_PERSON),
    "--status, not the client's folder": (main_missing, ("--status",), NEEDS_A_PERSON),
    "--status, a version that cannot be read": (verinfo_without_a_row, ("--status",),
                                                NEEDS_A_PERSON),
    "--status, no verinfo to stamp": (main_without_verinfo, ("--status",), NEEDS_A_PERSON),
}


def database_bytes(desk):
    return {name: (desk.work / name).read_bytes() for name in (MAIN, ARBITRAGE)
            if (desk.work / name).is_file()}


@pytest.mark.parametrize("case", list(CASES))
def test_each_refusal_ends_with_its_number_and_changes_nothing(tmp_path, case):
    if SQLITE_LIB is None:
        pytest.skip("needs the SQLite-backed library")
    make_ready, args, status = CASES[case]
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    with make_ready(desk):
        before = database_bytes(desk)
        result = desk.run(*args)
        assert result.status == status, result.err
        assert database_bytes(desk) == before
    copies = desk.work / DATA_FOLDER / "copies"
    assert not copies.is_dir() or copies.is_symlink() or list(copies.iterdir()) == []
