"""--restore as a run: a kill between its renames finished by the next start,
a stop honoured between its databases only, and the copies from before the
earliest run that left a half upgrade put back rather than the newest.
"""
import itertools
import shutil

import pytest

from harness import (DATA_FOLDER, ON_WINDOWS, SQLITE_LIB, SQLITE_TESTING_LIB, desk_on_samples,
                     started_in_record, version)
from test_whole_run import Paused

MAIN, ARBITRAGE = "halvodb.dat", "NewArbitrage.dat"
DATABASES = (MAIN, ARBITRAGE)

needs_strace = pytest.mark.skipif(ON_WINDOWS or shutil.which("strace") is None,
                                  reason="strace stops the Linux tool at a system call")


def files(desk):
    return {name: (desk.work / name).read_bytes() for name in DATABASES}


def copy_folders(desk):
    return sorted((desk.work / DATA_FOLDER / "copies").iterdir())


def replaced_by_restore(desk):
    """Every file that --restore moved aside, by name, from every copy folder."""
    return {path.name: path.read_bytes()
            for folder in copy_folders(desk) for path in (folder / "replaced-by-restore").glob("*")}


def restores_left_begun(desk):
    begun = []
    for folder in copy_folders(desk):
        manifest = (folder / "manifest").read_text()
        begun += [name for name in DATABASES
                  if f"restore-begun {name} " in manifest and f"restored {name} " not in manifest]
    return begun


def upgraded_desk(root):
    """The samples upgraded once: their bytes before and after."""
    desk = desk_on_samples(root, SQLITE_LIB)
    before = files(desk)
    assert desk.run().status == 0
    return desk, before, files(desk)


def restore_under_strace(desk, *injection):
    return desk.run("--restore", prefix=["strace", "-f", "-qq", "-o", str(desk.root / "trace"),
                                         *injection])


@pytest.fixture
def root(tmp_path):
    if SQLITE_LIB is None:
        pytest.skip("needs the SQLite-backed library")
    return tmp_path


def restores_done(desk):
    manifests = "".join((folder / "manifest").read_text() for folder in copy_folders(desk))
    return [name for name in DATABASES if f"restored {name} " in manifests]


# Each call of each rename system call in turn (strace counts them one by
# one), the state's too: a kill there leaves each database whole, or moved
# aside with its copy not yet in; the next start finishes the restore, and
# nothing it moved aside is lost.
@needs_strace
@pytest.mark.parametrize("next_start", ["--restore", "a run"])
def test_a_kill_at_each_rename_of_a_restore_is_finished_by_the_next_start(root, next_start):
    killed = {}
    for rename in ("renameat2", "renameat"):
        for at in itertools.count(1):
            desk, before, upgraded = upgraded_desk(root / f"{rename}-{at}")
            cut = restore_under_strace(desk, "-e", "trace=" + rename,
                                       "-e", f"inject={rename}:signal=KILL:when={at}")
            if cut.status == 0:
                break
            assert cut.status == -9, (rename, at, cut.err)
            killed[rename] = at
            begun = restores_left_begun(desk)
            if begun:
                looked = desk.run("--status")
                assert looked.status == 3, (rename, at, looked.out)
                assert b"a --restore cut short left it half put back" in looked.out
            # Cut after its last rename, the restore is done: a second finds
            # its copies used up.
            used_up = next_start == "--restore" and len(restores_done(desk)) == len(DATABASES)
            again = desk.run() if next_start == "a run" else desk.run("--restore")
            assert again.status == (8 if used_up else 0), (rename, at, again.err)
            assert b"not the client's folder" not in again.err
            for name in begun:
                assert f"dbupgrade: {name} put back from its copy in ".encode() in again.err
            if next_start == "--restore":
                assert files(desk) == before, (rename, at)
            else:
                assert (version(desk.work / MAIN), version(desk.work / ARBITRAGE)) == (52, 5)
            # What was there before the restore is kept, byte for byte.
            moved = replaced_by_restore(desk)
            assert all(moved[name] == upgraded[name] for name in moved), (rename, at)
            if next_start == "--restore":
                assert sorted(moved) == sorted(DATABASES), (rename, at)
            assert restores_left_begun(desk) == []
            shutil.rmtree(desk.root)
    # Each database moved aside, then its copy renamed in, at the least.
    assert killed["renameat2"] >= 3 and killed["renameat"] >= 4, killed


# A Ctrl+C at either rename of halvodb.dat: its restore ends whole, and
# NewArbitrage.dat, not begun, is left as it was for the next --restore.
@needs_strace
@pytest.mark.parametrize("rename", ["renameat2", "renameat"])
def test_a_ctrl_c_during_a_restore_stops_it_between_its_databases_only(root, rename):
    desk, before, upgraded = upgraded_desk(root / "desk")
    stopped = restore_under_strace(desk, "-P", MAIN, "-e", "trace=" + rename,
                                   "-e", f"inject={rename}:signal=INT:when=1")
    # halvodb.dat was put back: the stop ends as a stopped run's, not a refusal.
    assert stopped.status == 5, stopped.err
    assert b"dbupgrade: Ctrl+C stopped the run\n" in stopped.err
    assert (b"dbupgrade: --restore stopped before putting NewArbitrage.dat back; run dbupgrade"
            b" --restore again to put it back\n") in stopped.err
    assert files(desk) == {MAIN: before[MAIN], ARBITRAGE: upgraded[ARBITRAGE]}
    assert replaced_by_restore(desk) == {MAIN: upgraded[MAIN]}
    assert restores_left_begun(desk) == []
    again = desk.run("--restore")
    assert again.status == 0, again.err
    assert b"halvodb.dat put back" not in again.err
    assert files(desk) == before
    assert replaced_by_restore(desk) == upgraded


# A run cut midway, then one told a start version, which runs its steps over
# the half upgrade: the newest copies are of that half upgrade, and --restore
# puts back the cut run's, from before it. A second --restore finds them used
# up rather than putting back the half upgrade.
@pytest.mark.skipif(SQLITE_TESTING_LIB is None, reason="needs the library's testing variant")
def test_after_a_cut_run_and_a_start_version_restore_puts_back_the_copies_from_before_the_cut(
        tmp_path):
    desk = desk_on_samples(tmp_path / "desk", SQLITE_TESTING_LIB)
    before = files(desk)
    run = Paused(desk, 40)
    run.process.kill()
    run.finish()
    [cut] = [folder.name for folder in copy_folders(desk)]
    assert desk.run("31").status == 0
    upgraded = files(desk)
    assert len(copy_folders(desk)) == 2
    # --status lists the cut run's copies, which only their manifest names now.
    looked = desk.run("--status")
    sep = "\\" if ON_WINDOWS else "/"
    # The record, --status and --restore name the cut run by one time: the
    # local time its record's header gives.
    started = started_in_record(desk, cut.rsplit("-", 1)[1])
    assert (sep + cut + " (" + started + "): halvodb.dat").encode() in looked.out, looked.out
    restored = desk.run("--restore")
    assert restored.status == 0, restored.err
    assert (f"dbupgrade: the run of {started} left halvodb.dat half upgraded: --restore puts"
            f" back the copies that run made").encode() in restored.err, restored.err
    # At the version that the manifest recorded with the copy.
    assert (f"dbupgrade: halvodb.dat put back from its copy made by the run of {started}, at"
            f" version 28 as it was then").encode() in restored.err
    # The cut run copied halvodb.dat alone: NewArbitrage.dat stays as it is.
    assert files(desk) == {MAIN: before[MAIN], ARBITRAGE: upgraded[ARBITRAGE]}
    again = desk.run("--restore")
    assert again.status == 8, again.err
    assert b"no copy to put back in " in again.err and cut.encode() in again.err
    assert files(desk) == {MAIN: before[MAIN], ARBITRAGE: upgraded[ARBITRAGE]}
    assert desk.run().status == 0
    assert version(desk.work / MAIN) == 52
