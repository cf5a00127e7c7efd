"""Each refusal once, on real SQLite files, by the number a desk-management
script acts on: 4 for what passes by itself (try again later), 8 for what a
person must see to. Either way nothing was changed: every database is byte
for byte as it was, and no copy was made.
"""
import contextlib
import os
import subprocess
from pathlib import Path

import pytest

from harness import (DATA_FOLDER, EMULATOR, LOCK_NAME, ON_WINDOWS, RUN_FILES, SQLITE_LIB, console,
                     desk_on_samples, lock_held, query_db, quiet_environment)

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


def said_by_wine(*command):
    """What a command of Wine's own prints, its line end stripped."""
    return subprocess.run([*EMULATOR, *command], env=quiet_environment(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=120,
                          check=True).stdout.decode().strip()


def windows_path(path):
    """A Linux path as the tool under Wine names it: Wine shows the Unix root as drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


@contextlib.contextmanager
def kept_by_windows_for(folder, name):
    """A copy of `name` where Windows keeps it for a client that it
    virtualizes in `folder`: the Wine user's %LOCALAPPDATA%\\VirtualStore, at
    the folder's path after its drive. Yields its Windows path, and takes
    it away again."""
    local = said_by_wine("cmd", "/c", "echo %LOCALAPPDATA%")
    store = Path(said_by_wine("winepath", "-u", local)) / "VirtualStore"
    copy = store.joinpath(*Path(folder).parts[1:], name)
    copy.parent.mkdir(parents=True, exist_ok=True)
    copy.write_bytes(b"the client's own, upgraded elsewhere")
    try:
        yield local + "\\VirtualStore" + windows_path(folder)[2:] + "\\" + name
    finally:
        copy.unlink()
        for parent in copy.parents:
            if parent == store or any(parent.iterdir()):
                break
            parent.rmdir()


def redirected(name, after_a_run=False):
    """With `after_a_run`, the tool's own folder is there: the run refuses
    under its guard, once it has made its files."""
    def make_ready(desk):
        if after_a_run:
            assert desk.run().status == 0
        return kept_by_windows_for(desk.work, name)
    return make_ready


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
    "run, halvodb.dat redirected by Windows": (redirected(MAIN), (), NEEDS_A_PERSON),
    "run after a run, halvodb.dat redirected by Windows": (redirected(MAIN, after_a_run=True), (),
                                                           NEEDS_A_PERSON),
    "--status, NewArbitrage.dat redirected by Windows": (redirected(ARBITRAGE), ("--status",),
                                                         NEEDS_A_PERSON),
    "--restore, no copy": (no_change, ("--restore",), NEEDS_A_PERSON),
    "--status, not the client's folder": (main_missing, ("--status",), NEEDS_A_PERSON),
    "--status, a version that cannot be read": (verinfo_without_a_row, ("--status",),
                                                NEEDS_A_PERSON),
    "--status, no verinfo to stamp": (main_without_verinfo, ("--status",), NEEDS_A_PERSON),
}


def database_bytes(desk):
    return {name: (desk.work / name).read_bytes() for name in (MAIN, ARBITRAGE)
            if (desk.work / name).is_file()}


def copy_folders(desk):
    """The copy folders in dbupgrade-data/copies, or in what stands in its place."""
    copies = desk.work / DATA_FOLDER / "copies"
    return sorted(path.name for path in copies.iterdir()) if copies.is_dir() else []


@pytest.mark.parametrize("case", list(CASES))
def test_each_refusal_ends_with_its_number_and_changes_nothing(tmp_path, case):
    if SQLITE_LIB is None:
        pytest.skip("needs the SQLite-backed library")
    make_ready, args, status = CASES[case]
    if "redirected by Windows" in case and not ON_WINDOWS:
        pytest.skip("only Windows redirects a program's files")
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    with make_ready(desk):
        before = database_bytes(desk), copy_folders(desk)
        result = desk.run(*args)
        assert result.status == status, result.err
        assert (database_bytes(desk), copy_folders(desk)) == before


# What a desk of a client that Windows virtualizes is told, by a run and by
# --status alike, before anything is made; a redirected copy kept for another
# folder (here the one above the client's) is not the client's.
@pytest.mark.parametrize("args", [(), ("--status",)])
@pytest.mark.parametrize("kept_for", ["the client's folder", "the folder above it"])
def test_databases_that_windows_redirects_are_refused_naming_both_places(tmp_path, args, kept_for):
    if SQLITE_LIB is None or not ON_WINDOWS:
        pytest.skip("only Windows redirects a program's files, and needs the SQLite-backed library")
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    folder = desk.work if kept_for == "the client's folder" else desk.work.parent
    with kept_by_windows_for(folder, MAIN) as redirected_copy:
        before = database_bytes(desk)
        result = desk.run(*args)
    if kept_for == "the folder above it":
        assert result.status == (3 if args else 0), result.err
        return
    assert database_bytes(desk) == before
    line = console(f"dbupgrade: Windows redirects the client's writes in this folder: the client"
                   f" uses {redirected_copy}, not {windows_path(desk.work / MAIN)}, which a run"
                   f" would upgrade instead; nothing was done. Have support move the client's"
                   f" files back here (or install the client where its users may write), then"
                   f" run dbupgrade again\n")
    assert result.status == NEEDS_A_PERSON
    if args:
        assert line in result.out
        assert result.out.endswith(console("Windows redirects the client's files to another"
                                           " folder (exit status 8).\n"))
    else:
        assert (result.out, result.err) == (b"", line)
        assert [name for name in RUN_FILES if (desk.work / name).exists()] == []
