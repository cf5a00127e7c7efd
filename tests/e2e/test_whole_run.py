"""Every run whole or nothing, on real SQLite files: the checked start, the
copies made before the first write, the put-back of a database whose stamp
is not written (stopped, cut short, a client's lock), the choice a cut run
leaves when its database changed since, and --restore.
"""
import errno
import os
import re
import shutil
import signal
import subprocess
import sys
import zlib
from pathlib import Path

import pytest

from harness import (CONSOLE_EVENT_SENDER, DATA_FOLDER, EMULATOR, ON_WINDOWS, RECORD_NAME,
                     SQLITE_LIB, SQLITE_TESTING_LIB, Signals, console, desk_on_samples, dump,
                     lock_held, query_db, quiet_environment, started_in_record,
                     statements_to_try, version, write_as_the_client)
from test_faults import lock_mid_run

needs_pauses = pytest.mark.skipif(SQLITE_TESTING_LIB is None,
                                  reason="needs the library's testing variant")

MAIN, ARBITRAGE = "halvodb.dat", "NewArbitrage.dat"


def databases(desk):
    return dump(desk.work / MAIN), dump(desk.work / ARBITRAGE)


def copies(desk):
    folder = desk.work / DATA_FOLDER / "copies"
    return sorted(p.name for p in folder.iterdir()) if folder.exists() else []


def desk_files(desk):
    return {p.name: p.read_bytes() for p in desk.work.iterdir() if p.is_file()}


@pytest.fixture
def desk(tmp_path):
    if SQLITE_LIB is None:
        pytest.skip("needs the SQLite-backed library")
    return desk_on_samples(tmp_path / "desk", SQLITE_LIB)


@pytest.fixture(scope="module")
def reference(tmp_path_factory):
    """The two databases before and after one undisturbed run on the samples."""
    if SQLITE_LIB is None:
        pytest.skip("needs the SQLite-backed library")
    desk = desk_on_samples(tmp_path_factory.mktemp("reference"), SQLITE_LIB)
    before = databases(desk)
    assert desk.run().status == 0
    return before, databases(desk)


# ---------------------------------------------------------------- the checked start

NOT_THE_CLIENTS = b": this is not the client's folder; nothing was done"
NO_COPY = b"dbupgrade: no copy to put back in dbupgrade-data; nothing was done"


# A folder that is not the client's gets no file of the tool's, not even its
# record or its lock file: the run and --restore refuse it with the line they
# give under the guard, before they make anything.
@pytest.mark.parametrize("present", [[], [ARBITRAGE]], ids=["empty", "arbitrage-only"])
@pytest.mark.parametrize("args, said", [([], NOT_THE_CLIENTS), (["--restore"], NO_COPY)],
                         ids=["run", "restore"])
def test_a_folder_without_halvodb_dat_is_refused_and_gets_no_file(desk, present, args, said):
    for name in (MAIN, ARBITRAGE):
        if name not in present:
            (desk.work / name).unlink()
    before = desk_files(desk)
    result = desk.run(*args)
    assert (result.status, result.out, result.calls) == (8, b"", [])
    assert result.err.count(b"\n") == 1
    assert result.err.rstrip(b"\r\n").endswith(said)
    if not args:
        assert result.err.startswith(b"dbupgrade: no halvodb.dat in ")
        assert os.fsencode(desk.work.name) in result.err
    assert sorted(os.listdir(desk.work)) == sorted(present)
    assert desk_files(desk) == before


# A damaged verinfo page, or one that cannot be read, is shown in test_faults.
def test_a_verinfo_without_a_row_is_refused_and_nothing_is_touched(desk):
    query_db(desk.work / MAIN, "delete from verinfo")
    before = databases(desk)
    result = desk.run()
    assert result.status == 8
    assert result.out == b""
    assert result.err.startswith(b"dbupgrade: the version of halvodb.dat cannot be read (")
    assert databases(desk) == before
    assert copies(desk) == []


# ---------------------------------------------------------------- the copies

def test_copies_are_made_only_when_needed_hold_the_databases_and_three_are_kept(desk, reference):
    original = {name: (desk.work / name).read_bytes() for name in (MAIN, ARBITRAGE)}
    first = desk.run()
    assert first.status == 0
    [made] = copies(desk)
    assert made.encode() in first.summary
    for name in (MAIN, ARBITRAGE):
        assert (desk.work / DATA_FOLDER / "copies" / made / name).read_bytes() == original[name]
    # At their versions, each database gets only its stamp again: no copy.
    assert desk.run().status == 0
    assert copies(desk) == [made]
    # A start version runs a step again, which writes: a copy each run, the
    # newest three of those that ended well kept.
    for _ in range(4):
        assert desk.run("51").status == 0
    kept = copies(desk)
    assert len(kept) == 3 and made not in kept
    assert databases(desk)[1] == reference[1][1]


# Wine shows the link only by where the folder's handle leads.
def test_a_link_in_place_of_the_copies_folder_is_refused_and_nothing_is_touched(desk, tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "someone's file").write_bytes(b"precious\n")
    (desk.work / DATA_FOLDER).mkdir()
    (desk.work / DATA_FOLDER / "copies").symlink_to(elsewhere)
    before = databases(desk)
    result = desk.run()
    assert result.status == 8
    assert result.err.startswith(b"dbupgrade: cannot copy halvodb.dat before its upgrade (")
    assert databases(desk) == before
    assert [(p.name, p.read_bytes()) for p in elsewhere.iterdir()] == [("someone's file",
                                                                      b"precious\n")]
    assert (desk.work / DATA_FOLDER / "copies").is_symlink()


# ---------------------------------------------------------------- the summary line

def not_a_database(path):
    path.write_bytes(b"this is not a database\n" * 100)


# "Before" is what the database gave, not the start version given; a version
# that could not be read is said so, never shown as a number.
@pytest.mark.parametrize("spoil, args, status, said", [
    (None, ["51"], 0, b"halvodb.dat 28 -> 52; NewArbitrage.dat 2 -> 5;"),
    (None, ["0"], 0, b"halvodb.dat 28 -> 52; NewArbitrage.dat 2 -> 5;"),
    (lambda desk: query_db(desk.work / MAIN, "delete from verinfo"), ["29"], 0,
     b"halvodb.dat stamped 52, its version before could not be read; NewArbitrage.dat 2 -> 5;"),
    (lambda desk: query_db(desk.work / ARBITRAGE, "drop table verinfo"), [], 0,
     b"NewArbitrage.dat stamped 5, its version before could not be read;"),
    (lambda desk: not_a_database(desk.work / ARBITRAGE), [], 5,
     b"NewArbitrage.dat left as it was, its version could not be read;"),
], ids=["start-51", "start-0", "main-without-row", "arbitrage-without-verinfo",
        "arbitrage-not-a-database"])
def test_the_summary_says_the_version_each_database_was_at(desk, spoil, args, status, said):
    if spoil is not None:
        spoil(desk)
    result = desk.run(*args)
    assert result.status == status, result.err
    assert said in result.summary
    assert b"unread" not in result.summary


# ---------------------------------------------------------------- stopped, killed, cut

class Paused:
    """The tool on the testing library, paused before its Nth Execute, on the
    testing library's channel (a named pipe in the Windows builds)."""

    def __init__(self, desk, at, env=None):
        self.signals = Signals()
        self.process = self.signals.start(desk, {"HALVODB_TEST_PAUSE_AT": str(at), **(env or {})})
        assert self.signals.lines.readline() == f"pause {at}\n".encode()

    def go(self):
        self.signals.go()

    def finish(self):
        out, err = self.process.communicate(timeout=300)
        self.signals.close()
        return self.process.returncode, out, err


@pytest.fixture
def paused_desk(tmp_path):
    if SQLITE_TESTING_LIB is None:
        pytest.skip("needs the library's testing variant")
    return desk_on_samples(tmp_path / "desk", SQLITE_TESTING_LIB)


# What the engine leaves beside halvodb.dat once the library closed it. A
# -journal that the engine takes for hot (not empty, its first byte not zero)
# means that the last commit did not complete, and the engine would undo it
# at its next read: the database is not taken as stamped, and is put back,
# or left pending while another program has it open. A -journal emptied or
# with its header zeroed, and a -wal, are no such evidence.
HOT_JOURNAL = (bytes.fromhex("d9d505f920a163d7") + bytes(20)).ljust(512, b"\0")
HOLDER = "import sys; f = open(sys.argv[1], 'rb'); print('held', flush=True); sys.stdin.read()"


@needs_pauses
@pytest.mark.parametrize("suffix, left, held, status, outcome", [
    ("-journal", HOT_JOURNAL, False, 5, b"halvodb.dat put back as it was (at 28)"),
    pytest.param("-journal", HOT_JOURNAL, True, 7, b"halvodb.dat half upgraded, put-back pending",
                 marks=pytest.mark.skipif(ON_WINDOWS, reason="another Linux process's open is "
                                          "no Windows program's")),
    ("-journal", b"", False, 0, b"halvodb.dat 28 -> 52"),
    ("-journal", bytes(28) + b"\x01" * 484, False, 0, b"halvodb.dat 28 -> 52"),
    ("-wal", bytes.fromhex("377f0682") + b"\x01" * 28, False, 0, b"halvodb.dat 28 -> 52"),
], ids=["hot", "hot-and-held", "empty", "header-zeroed", "wal"])
def test_a_hot_journal_left_after_the_close_is_no_stamp(paused_desk, reference, suffix, left, held,
                                                       status, outcome):
    desk = paused_desk
    original = (desk.work / MAIN).read_bytes()
    signals = Signals()
    process = signals.start(desk, {"HALVODB_TEST_PAUSE_AT_CLOSE": "1"})
    assert signals.lines.readline() == b"close 1\n"
    (desk.work / (MAIN + suffix)).write_bytes(left)
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, str(desk.work / MAIN)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE) if held else None
    try:
        if holder:
            assert holder.stdout.readline() == b"held\n"
        signals.go()
        out, err = process.communicate(timeout=300)
    finally:
        signals.close()
        if holder:
            holder.stdin.close()
            holder.wait(timeout=60)
    assert process.returncode == status, err
    assert outcome in err, err
    unfinished = (b"dbupgrade: the library closed halvodb.dat, but halvodb.dat-journal shows that"
                  b" its last commit did not complete")
    assert (unfinished in err) == (status != 0), err
    if status == 5:
        assert (desk.work / MAIN).read_bytes() == original
        [folder] = copies(desk)
        # The journal that would have undone the stamp is kept, moved aside.
        moved = desk.work / DATA_FOLDER / "copies" / folder / "replaced" / (MAIN + suffix)
        assert moved.read_bytes() == left
        assert dump(desk.work / ARBITRAGE) == reference[1][1]
    elif status == 7:
        # Put back by the next run, once nothing holds it.
        assert desk.run().status == 0
        assert databases(desk) == reference[1]
    else:
        assert (desk.work / (MAIN + suffix)).read_bytes() == left
        assert databases(desk) == reference[1]


# Under Wine, SIGINT reaches the tool as Ctrl+C, its handler run on a thread
# that Wine makes in the signal's handler, before the word to go on has
# passed through the relay and the pipe. SIGTERM and SIGHUP have no Windows
# event: Wine ends the program on them, as a kill does.
@needs_pauses
@pytest.mark.parametrize("stop", [signal.SIGINT] + [
    pytest.param(stop, marks=pytest.mark.skipif(
        ON_WINDOWS, reason="Wine ends a Windows program on this signal, which has no Windows event"))
    for stop in (signal.SIGTERM, signal.SIGHUP)])
def test_a_stop_mid_run_ends_the_statement_then_puts_the_database_back(paused_desk, reference,
                                                                       stop):
    desk = paused_desk
    run = Paused(desk, 40)
    run.process.send_signal(stop)
    run.go()
    status, out, err = run.finish()
    assert status == 5
    assert b"Execute Finished!" not in out
    # The stop is said, with what asked for it and the statement it came
    # before: the 40th, paused in, ran to its end.
    cause = {signal.SIGINT: "Ctrl+C", signal.SIGTERM: "SIGTERM",
             signal.SIGHUP: "SIGHUP (the terminal closed)"}[stop]
    said = console(f"dbupgrade: {cause} stopped the run before statement 41 of the upgrade of"
                   f" {MAIN}\n")
    assert said in err, err
    assert said in (desk.work / RECORD_NAME).read_bytes()
    assert databases(desk) == reference[0]
    # The summary names no copy folder that is gone.
    assert copies(desk) == []
    assert b"; the copies went back in place and are not kept;" in err
    assert desk.run().status == 0
    assert databases(desk) == reference[1]


# The Executes of one run on the samples: the main steps and stamp, then the
# arbitrage columns of versions 2 to 4 and its stamp.
MAIN_EXECUTES = len((Path(__file__).parent / "golden" / "main_statements.gbk").read_bytes()
                    .split(b"\n")[:-1])
EXECUTES = MAIN_EXECUTES + 7


# halvodb.dat reached its stamp before the stop: its copy stays, the one way
# back from its upgrade, and --restore takes it back alone.
@needs_pauses
def test_a_stop_during_the_arbitrage_upgrade_keeps_the_copy_of_the_stamped_main_database(
        paused_desk, reference):
    desk = paused_desk
    run = Paused(desk, MAIN_EXECUTES + 3)
    run.process.send_signal(signal.SIGINT)
    run.go()
    status, _, _ = run.finish()
    assert status == 5
    main_upgraded, arbitrage_before = dump(desk.work / MAIN), dump(desk.work / ARBITRAGE)
    assert (main_upgraded, arbitrage_before) == (reference[1][0], reference[0][1])
    [kept] = copies(desk)
    # No companion was moved aside: no empty folder of replaced files is left.
    assert not (desk.work / DATA_FOLDER / "copies" / kept / "replaced").exists()
    restored = desk.run("--restore")
    assert restored.status == 0, restored.err
    # Named by the time the record's header gives its run.
    assert restored.err.startswith(b"dbupgrade: halvodb.dat put back from its copy made by the run"
                                   b" of " + started_in_record(desk, kept.rsplit("-", 1)[1]).encode()
                                   + b", at version 28 as it was then; ")
    assert b"NewArbitrage.dat put back" not in restored.err
    assert databases(desk) == reference[0]


@needs_pauses
def test_a_kill_at_every_statement_is_put_back_by_the_next_run_as_one_clean_run(
        tmp_path, reference):
    # In a sample, the main stamp and the first arbitrage statement too.
    for at in statements_to_try(EXECUTES, [MAIN_EXECUTES, MAIN_EXECUTES + 1]):
        desk = desk_on_samples(tmp_path / f"at{at}", SQLITE_TESTING_LIB)
        run = Paused(desk, at)
        run.process.kill()
        run.finish()
        # Each database is the original or as the killed run left it, never
        # both halves; the next run makes it one clean run's.
        again = desk.run()
        assert again.status == 0, (at, again.err)
        assert databases(desk) == reference[1], at
        shutil.rmtree(desk.root)


def process_in_state(desk):
    """The process id that the run's state names, as its system counts."""
    state = (desk.work / DATA_FOLDER / "state").read_text()
    return re.search(r"^process (\d+)$", state, re.M).group(1)


def send_console_event(desk, event):
    sent = subprocess.run([*EMULATOR, str(CONSOLE_EVENT_SENDER), process_in_state(desk), event],
                          stdout=subprocess.PIPE, env=quiet_environment(), timeout=120, check=True)
    assert sent.stdout == console(b"sent\n")


needs_console_events = pytest.mark.skipif(
    not ON_WINDOWS or CONSOLE_EVENT_SENDER is None,
    reason="Windows only: a closed terminal on Linux is SIGHUP, a stop as above")


# The process ends within seconds of these events, whatever it does: the
# run notes where it stopped, and the next run puts the database back as a
# cut run's.
@needs_pauses
@needs_console_events
@pytest.mark.parametrize("event, said", [("close", b"the console window was closed"),
                                         ("logoff", b"the user logged off"),
                                         ("shutdown", b"the system is shutting down")])
def test_the_consoles_end_mid_run_notes_the_step_and_the_next_run_puts_the_database_back(
        paused_desk, reference, event, said):
    desk = paused_desk
    run = Paused(desk, 40)
    send_console_event(desk, event)
    run.go()
    status, out, err = run.finish()
    assert status == 7
    assert b"Execute Finished!" not in out
    line = re.search(rb"\ndbupgrade: " + said + rb" during the upgrade of halvodb\.dat, at step "
                     rb"(\d+), before statement (\d+): the run stops here, and the next run puts "
                     rb"halvodb\.dat back from its copy\r\n\Z", err)
    assert line is not None, err
    # The 40th statement, paused in, ran to its end: the stop came before the next.
    assert line.group(2) == b"41"
    # The record has the line too, and the state the step it names.
    assert (desk.work / RECORD_NAME).read_bytes().endswith(line.group())
    state = (desk.work / DATA_FOLDER / "state").read_text()
    assert re.search(r"^database halvodb\.dat upgrading 1 " + line.group(1).decode() + " ", state,
                     re.M), state
    # Left as a cut run's, not as a put-back waiting for another program.
    assert desk.run("--status").status == 3
    again = desk.run()
    assert again.status == 0, again.err
    assert again.err.startswith(b"dbupgrade: halvodb.dat, left half upgraded by the run of ")
    assert databases(desk) == reference[1]


# A statement that outlasts the few seconds the handler waits ends with the
# process, as under a kill, the state as the statement before left the file.
@needs_pauses
@needs_console_events
def test_the_consoles_end_during_a_long_statement_ends_the_run_and_the_next_puts_back(
        paused_desk, reference):
    desk = paused_desk
    run = Paused(desk, 40)
    send_console_event(desk, "close")
    status, _, err = run.finish()
    assert status == 7
    assert b"the run stops here" not in err
    again = desk.run()
    assert again.status == 0, again.err
    assert again.err.startswith(b"dbupgrade: halvodb.dat, left half upgraded by the run of ")
    assert databases(desk) == reference[1]


# A database that is a link, has a second name or is no file: a put-back
# would replace the name and leave the file it leads to half upgraded, so
# nothing starts.
@pytest.mark.parametrize("database, kind", [(MAIN, "symbolic"), (MAIN, "hard"), (MAIN, "folder"),
                                            (ARBITRAGE, "symbolic")])
def test_a_database_that_is_a_link_or_no_file_is_refused_before_anything_is_made(
        sample_desk, database, kind):
    desk = sample_desk
    elsewhere = desk.root / ("elsewhere-" + database)
    os.replace(desk.work / database, elsewhere)
    if kind == "symbolic":
        os.symlink(elsewhere, desk.work / database)
    elif kind == "hard":
        os.link(elsewhere, desk.work / database)
    else:
        (desk.work / database).mkdir()
    before = elsewhere.read_bytes()
    names = sorted(os.listdir(desk.work))
    for args in (["--status"], [], ["--restore"]):
        result = desk.run(*args)
        assert result.status == 8, result.err
        # Refused before the tool made any file of its own.
        assert sorted(os.listdir(desk.work)) == names
    assert result.err.startswith(f"dbupgrade: {database} is not upgraded where it is (".encode())
    assert elsewhere.read_bytes() == before


def killed_at(desk, at):
    """The run killed before its `at`th Execute; the files as it left them."""
    run = Paused(desk, at)
    run.process.kill()
    run.finish()
    return {name: (desk.work / name).read_bytes() for name in (MAIN, ARBITRAGE)}


# Every manifest is closed once its database was put back or stamped, by the
# next run too: a state lost later stops nothing.
@needs_pauses
def test_a_cut_run_put_back_by_the_next_run_leaves_no_manifest_open(paused_desk, reference):
    desk = paused_desk
    killed_at(desk, 40)
    assert desk.run().status == 0
    (desk.work / DATA_FOLDER / "state").unlink()
    again = desk.run()
    assert again.status == 0, again.err
    assert databases(desk) == reference[1]


# dbupgrade-data on a file system of its own ($3 bytes), in a mount namespace
# of its own, the databases on a roomy one at $2: the tool ("$@") runs there
# while the test fills dbupgrade-data; then, the filler removed, a second
# run, its status and output in $4, which gets the copies after the first run
# and the databases after the second.
IN_A_DATA_FOLDER_THAT_FILLS = """\
work=$1 folder=$2 data_size=$3 out=$4
shift 4
mount -t tmpfs -o size=64m tmpfs "$folder" || exit 90
cp "$work/halvodb.dat" "$work/NewArbitrage.dat" "$folder" || exit 90
mkdir "$folder/dbupgrade-data" &&
  mount -t tmpfs -o "size=$data_size" tmpfs "$folder/dbupgrade-data" || exit 90
cd "$folder" || exit 90
"$@"
status=$?
cp -r dbupgrade-data/copies "$out/copies" || exit 90
rm dbupgrade-data/filler || exit 90
env -u HALVODB_TEST_PAUSE_AT "$@" >"$out/second.out" 2>"$out/second.err"
echo $? >"$out/second.status"
cp halvodb.dat NewArbitrage.dat "$out" || exit 90
exit $status
"""


def sealed_records(manifest):
    """The whole records of a manifest's bytes, without their checksums."""
    records = []
    for line in manifest.split(b"\n"):
        payload, mark, crc = line.rpartition(b" ~")
        if mark and crc == b"%08x" % zlib.crc32(payload):
            records.append(payload.decode())
    return records


# A disk that fills while halvodb.dat's statements run stops the run's state,
# not the record of unfinished work: the manifest, made at its full size
# before the first write, takes its closing record in place. The next run
# takes halvodb.dat as stamped by it, though the state still says it was
# being upgraded, and neither puts it back nor runs its steps again.
@needs_pauses
@pytest.mark.skipif(ON_WINDOWS or os.geteuid() != 0 or shutil.which("unshare") is None,
                    reason="needs root and unshare to give dbupgrade-data a small file system")
def test_a_disk_that_fills_during_the_run_leaves_the_manifest_whole(paused_desk, reference,
                                                                   tmp_path):
    desk = paused_desk
    original = databases(desk)
    folder, out = tmp_path / "small", tmp_path / "out"
    folder.mkdir()
    out.mkdir()
    script = ["unshare", "-m", "sh", "-c", IN_A_DATA_FOLDER_THAT_FILLS, "sh", str(desk.work),
              str(folder), "20m", str(out)]
    signals = Signals()
    process = signals.start(desk, {"HALVODB_TEST_PAUSE_AT": "40"}, prefix=script)
    try:
        assert signals.lines.readline() == b"pause 40\n", process.communicate(timeout=300)
        # The run's own file system, seen through its mount namespace.
        data = Path(f"/proc/{process.pid}/root") / folder.relative_to("/") / DATA_FOLDER
        with open(data / "filler", "wb", buffering=0) as filler:
            with pytest.raises(OSError) as full:
                while filler.write(bytes(1 << 16)):
                    pass
        assert full.value.errno == errno.ENOSPC
        signals.go()
        _, err = process.communicate(timeout=300)
    finally:
        signals.close()
    assert process.returncode == 5, err
    assert b"dbupgrade: cannot write the run's state (" in err, err
    [made] = (out / "copies").iterdir()
    manifest = (made / "manifest").read_bytes()
    assert len(manifest) == 8192
    assert "closed halvodb.dat stamped" in sealed_records(manifest), manifest
    second = (out / "second.err").read_bytes()
    assert (out / "second.status").read_text() == "0\n", second
    assert b"put back" not in second, second
    # halvodb.dat gets its stamp alone; NewArbitrage.dat, left as it was by
    # the first run, its upgrade.
    assert (out / "second.out").read_bytes().startswith(b"dbversion: 52,")
    upgraded = (dump(out / MAIN), dump(out / ARBITRAGE))
    assert upgraded == reference[1]
    assert original != upgraded


# A copy is put back only as the tool made it: one altered since, or one
# that the copy folder's manifest does not vouch for, is never put back.
@needs_pauses
@pytest.mark.parametrize("harm", ["altered", "another desk's", "manifest gone"])
def test_a_cut_runs_copy_that_is_not_as_made_is_not_put_back(paused_desk, harm):
    desk = paused_desk
    left = killed_at(desk, 40)
    [folder] = copies(desk)
    copy = desk.work / DATA_FOLDER / "copies" / folder / MAIN
    if harm == "altered":
        query_db(copy, "create table planted(x)")
    elif harm == "another desk's":
        copy.write_bytes(left[MAIN])
    else:
        (copy.parent / "manifest").unlink()
    copy_now = copy.read_bytes()
    for look in ("--status", None):
        result = desk.run(look) if look else desk.run()
        assert result.status == 6, result.err
    assert b"is not the copy this tool made of halvodb.dat" in result.err
    assert {name: (desk.work / name).read_bytes() for name in (MAIN, ARBITRAGE)} == left
    assert copy.read_bytes() == copy_now


# A file put in the database's place since its copy is another program's
# change, even one with the very bytes that the cut run left: never put back.
@needs_pauses
def test_a_cut_runs_database_replaced_by_another_file_is_not_put_back(paused_desk):
    desk = paused_desk
    killed_at(desk, 40)
    main = desk.work / MAIN
    shutil.copy2(main, desk.work / "stand-in")
    os.replace(desk.work / "stand-in", main)
    left = main.read_bytes()
    for look in ("--status", None):
        result = desk.run(look) if look else desk.run()
        assert result.status == 6, result.err
    assert b"halvodb.dat is another file than the one the tool copied" in result.err, result.err
    assert main.read_bytes() == left


# --restore checks every copy against the manifest before it replaces any.
def test_a_restore_whose_copy_was_altered_replaces_nothing(sample_desk):
    desk = sample_desk
    assert desk.run().status == 0
    upgraded = databases(desk)
    [folder] = copies(desk)
    query_db(desk.work / DATA_FOLDER / "copies" / folder / ARBITRAGE, "create table planted(x)")
    result = desk.run("--restore")
    assert result.status == 8, result.err
    assert b"is not the copy this tool made of NewArbitrage.dat" in result.err
    assert b"--restore put nothing back" in result.err
    assert databases(desk) == upgraded


# The state lost after a cut: the copy folder's manifest still tells that
# halvodb.dat was left half upgraded, so no step runs over it again.
@needs_pauses
@pytest.mark.parametrize("state", ["random bytes", "empty", "half", "gone"])
def test_a_cut_runs_half_upgrade_is_not_run_over_when_the_state_is_lost(paused_desk, reference,
                                                                      state):
    desk = paused_desk
    left = killed_at(desk, 40)
    path = desk.work / DATA_FOLDER / "state"
    if state == "random bytes":
        path.write_bytes(bytes(range(256)) + bytes(44))
    elif state == "empty":
        path.write_bytes(b"")
    elif state == "half":
        path.write_bytes(path.read_bytes()[:len(path.read_bytes()) // 2])
    else:
        path.unlink()
    for look in ("--status", None):
        result = desk.run(look) if look else desk.run()
        assert result.status == 6, result.err
    assert b"left halvodb.dat half upgraded: nothing was touched" in result.err
    assert {name: (desk.work / name).read_bytes() for name in (MAIN, ARBITRAGE)} == left
    # A start version is the way on: the steps run from it, as told.
    assert desk.run("28").status != 6


@needs_pauses
@pytest.mark.parametrize("way_on", ["--restore", "a start version"])
def test_a_cut_run_whose_database_changed_since_awaits_a_choice(paused_desk, reference, way_on):
    desk = paused_desk
    run = Paused(desk, 40)
    run.process.kill()
    run.finish()
    # The cut run started long before the runs that refuse after it.
    cut = "2026-01-02 09:30:00 +08:00"
    state = desk.work / DATA_FOLDER / "state"
    state.write_text(re.sub(r"^started .*$", "started " + cut, state.read_text(),
                            flags=re.MULTILINE))
    # The client wrote to the half-upgraded database since.
    write_as_the_client(desk.work / MAIN)
    changed = dump(desk.work / MAIN)
    for _ in range(2):
        result = desk.run()
        assert result.status == 6
        assert result.out == b""
        assert b"has changed since the tool's last statement" in result.err
        # The cut run is named, never a run that refused since.
        assert f"the run of {cut} ".encode() in result.err, result.err
        assert b'"dbupgrade --restore"' in result.err
        assert dump(desk.work / MAIN) == changed
    if way_on == "--restore":
        restored = desk.run("--restore")
        assert restored.status == 0, restored.err
        assert restored.err.startswith(b"dbupgrade: halvodb.dat put back from its copy made by ")
        assert dump(desk.work / MAIN) == reference[0][0]
        # The file it replaced is kept among the copies.
        [kept] = (desk.work / DATA_FOLDER / "copies").glob("*/replaced-by-restore/" + MAIN)
        assert dump(kept) == changed
        assert desk.run().status == 0
        assert databases(desk) == reference[1]
    else:
        result = desk.run("51")
        assert result.status == 0
        assert version(desk.work / MAIN) == 52
        assert desk.run().status == 0


# A put-back left pending (the client held the file), then the client wrote
# to the half-upgraded file: the same choice as a cut run's.
@needs_pauses
@pytest.mark.parametrize("way_on", ["--restore", "a start version"])
def test_a_pending_put_back_whose_database_changed_since_awaits_a_choice(paused_desk, reference,
                                                                         way_on):
    desk = paused_desk
    signals = Signals()
    try:
        code, _, _ = lock_mid_run(desk, signals, 40, until_the_end=True)
    finally:
        signals.close()
    assert code == 7
    query_db(desk.work / MAIN, "create table written_by_the_client(x)")
    changed = dump(desk.work / MAIN)
    for _ in range(2):
        result = desk.run()
        assert result.status == 6, result.err
        assert re.fullmatch(rb"dbupgrade: the run of [^\n]+ left halvodb\.dat half upgraded, to be put"
                            rb" back from its copy, and halvodb\.dat has changed since the tool's"
                            rb" last statement; nothing was touched\. Either put back the copies"
                            rb" made before that run with \"dbupgrade --restore\", or run"
                            rb" \"dbupgrade <version>\" with the version to start from, which runs"
                            rb" the steps from that number on\r?\n", result.err)
        assert dump(desk.work / MAIN) == changed
    if way_on == "--restore":
        assert desk.run("--restore").status == 0
        assert dump(desk.work / MAIN) == reference[0][0]
        assert desk.run().status == 0
        assert databases(desk) == reference[1]
    else:
        result = desk.run("29")
        assert result.status == 0, result.err
        assert version(desk.work / MAIN) == 52
        assert desk.run().status == 0


# Nothing can put the database back: --restore has no copy of it either,
# and only a start version goes on.
@needs_pauses
def test_a_cut_run_whose_copy_is_missing_touches_nothing_and_awaits_a_start_version(paused_desk):
    desk = paused_desk
    run = Paused(desk, 40)
    run.process.kill()
    run.finish()
    [made] = copies(desk)
    (desk.work / DATA_FOLDER / "copies" / made / MAIN).unlink()
    left = databases(desk)
    for _ in range(2):
        result = desk.run()
        assert result.status == 6, result.err
        assert result.out == b""
        assert re.fullmatch(rb"dbupgrade: the run of [^\n]+ left halvodb\.dat half upgraded, but its"
                            rb" copy is missing from " + DATA_FOLDER.encode() + rb".copies." +
                            made.encode() + rb", so it cannot be put back; nothing was touched\."
                            rb" The way on is to run \"dbupgrade <version>\" with the version to"
                            rb" start from, which runs the steps from that number on"
                            rb" \(\"dbupgrade --restore\" has no copy of it\)\r?\n", result.err)
        assert databases(desk) == left
        assert copies(desk) == [made]
    result = desk.run("29")
    assert result.status == 0, result.err
    assert version(desk.work / MAIN) == 52
    assert desk.run().status == 0


def test_restore_without_a_copy_is_refused(desk):
    before = databases(desk)
    result = desk.run("--restore")
    assert result.status == 8
    assert result.err.startswith(b"dbupgrade: no copy to put back")
    assert databases(desk) == before


# ---------------------------------------------------------------- a refused run in between

# A run refused before it notes its own databases keeps what the run before
# left in the state: the copies kept, and a cut run to put back.
def test_restore_after_a_run_refused_for_a_database_in_use_still_puts_back_the_copies(desk,
                                                                                      reference):
    assert desk.run().status == 0
    [made] = copies(desk)
    with lock_held(desk.work / MAIN, "IMMEDIATE"):
        refused = desk.run()
    assert refused.status == 4
    assert refused.err.startswith(b"dbupgrade: halvodb.dat is open in ")
    assert databases(desk) == reference[1]
    restored = desk.run("--restore")
    assert restored.status == 0, restored.err
    assert restored.err.startswith(b"dbupgrade: halvodb.dat put back from its copy made by the run"
                                   b" of " + started_in_record(desk, made.rsplit("-", 1)[1]).encode()
                                   + b", at version 28 as it was then; ")
    assert databases(desk) == reference[0]


@needs_pauses
def test_a_cut_run_is_still_put_back_once_after_a_restore_refused_for_a_database_in_use(
        paused_desk, reference):
    desk = paused_desk
    run = Paused(desk, 40)
    run.process.kill()
    run.finish()
    with lock_held(desk.work / MAIN, "IMMEDIATE"):
        refused = desk.run("--restore")
    assert refused.status == 4
    assert refused.err.startswith(b"dbupgrade: halvodb.dat is open in ")
    assert refused.err.endswith(console(b": close the client and run dbupgrade --restore again;"
                                        b" nothing was done\n"))
    again = desk.run()
    assert again.status == 0, again.err
    assert again.err.startswith(b"dbupgrade: halvodb.dat, left half upgraded by the run of ")
    # One clean run's rows, none twice.
    assert databases(desk) == reference[1]



# ---------------------------------------------------------------- another program's write, a kill at any call

def copy_folder(desk):
    [folder] = copies(desk)
    return desk.work / DATA_FOLDER / "copies" / folder


# The client writes while the run is paused inside a statement's call: the
# statement's change counter moved by more than one statement can move it.
@needs_pauses
def test_another_programs_write_during_the_run_stops_it_and_stays(paused_desk, reference):
    desk = paused_desk
    run = Paused(desk, 40)
    query_db(desk.work / MAIN, "create table written_by_the_client(x)")
    run.go()
    status, out, err = run.finish()
    assert status == 6, err
    assert b"Execute Finished!" not in out
    assert re.search(rb"\ndbupgrade: halvodb\.dat was written by [^\n]+ during the run, before"
                     rb" statement 41 of its upgrade: no further statement ran and nothing was put"
                     rb" back", err), err
    assert b"halvodb.dat half upgraded and written by another program, left as it is" in err
    assert b"dbupgrade-data" in err.split(b"\n")[-2]
    # Nothing more ran, and the client's table stayed.
    assert query_db(desk.work / MAIN, "select count(*) from sqlite_master"
                    " where name='written_by_the_client'") == [(1,)]
    assert dump(desk.work / ARBITRAGE) == reference[0][1]
    left = dump(desk.work / MAIN)
    # The next run touches nothing; --restore brings back the copy and keeps
    # the file with the client's write beside it.
    again = desk.run()
    assert again.status == 6, again.err
    assert dump(desk.work / MAIN) == left
    restored = desk.run("--restore")
    assert restored.status == 0, restored.err
    assert databases(desk) == reference[0]
    kept = copy_folder(desk) / "replaced-by-restore" / MAIN
    assert query_db(kept, "select count(*) from written_by_the_client") == [(0,)]


# One write by the client after a cut is the one case the change counter
# cannot tell from the cut run's own last statement; two are told.
@needs_pauses
def test_another_programs_writes_after_a_kill_are_never_put_back(paused_desk, reference):
    desk = paused_desk
    run = Paused(desk, 40)
    run.process.kill()
    run.finish()
    write_as_the_client(desk.work / MAIN)
    changed = dump(desk.work / MAIN)
    for look in ("--status", None):
        result = desk.run(look) if look else desk.run()
        assert result.status == 6, result.err
    assert dump(desk.work / MAIN) == changed


needs_strace = pytest.mark.skipif(ON_WINDOWS or shutil.which("strace") is None,
                                  reason="strace stops the Linux build at a system call")


def calls_made(desk, call):
    """How many times one undisturbed run on a copy of `desk` makes `call`."""
    twin = desk_on_samples(desk.root.parent / "twin", SQLITE_LIB)
    trace = twin.root / "trace"
    result = twin.run(prefix=["strace", "-f", "-qq", "-c", "-e", "trace=" + call, "-o", str(trace)])
    assert result.status == 0, result.err
    counted = re.search(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?" + call + r"$",
                        trace.read_text(), re.M)
    shutil.rmtree(twin.root)
    return int(counted.group(1)) if counted else 0


def recovered_by_plain_runs(desk, reference, call, when):
    """The plain runs a desk script makes after a kill at the `when`th `call`:
    none ends 6 or 7, the second at the latest ends 0, with one clean run's
    databases."""
    for _ in range(2):
        again = desk.run()
        assert again.status not in (6, 7), (call, when, again.err)
        if again.status == 0:
            break
    assert again.status == 0, (call, when, again.err)
    assert databases(desk) == reference[1], (call, when)


# A kill at a system call that writes, syncs, renames or removes, wherever it
# falls (the copies, a statement's journal and commit, the progress, the
# state, a put-back): the next runs a desk script makes end with one clean
# run's databases, and none ends 6, since no other program wrote.
@needs_strace
@pytest.mark.parametrize("call", ["fdatasync", "fsync", "pwrite64", "unlink", "renameat"])
def test_a_kill_at_any_write_of_a_run_is_recovered_without_a_person(tmp_path, reference, call):
    probe = desk_on_samples(tmp_path / "probe", SQLITE_LIB)
    made = calls_made(probe, call)
    if made == 0:
        pytest.skip(f"a run makes no {call} here")
    # A sample of each call's places; DBUPGRADE_CALL_STEP=1 tries every one.
    step = int(os.environ.get("DBUPGRADE_CALL_STEP") or max(1, made // 20))
    for when in sorted(set(range(1, made + 1, step)) | {made}):
        desk = desk_on_samples(tmp_path / f"{call}{when}", SQLITE_LIB)
        killed = desk.run(prefix=["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                                  "-e", f"inject={call}:signal=KILL:when={when}"])
        if killed.status == 0:
            assert databases(desk) == reference[1], (call, when)
        # --status foresees what the next run does: it writes (3), or has
        # nothing to do (0) and the databases are already upgraded.
        looked = desk.run("--status")
        assert looked.status in (0, 3), (call, when, looked.out)
        if looked.status == 0:
            assert databases(desk) == reference[1], (call, when)
        recovered_by_plain_runs(desk, reference, call, when)
        shutil.rmtree(desk.root)


def cut_with_a_hot_journal(desk, when):
    """Kills a run on `desk` at its `when`th write; whether that left the
    -journal hot, in a statement's commit."""
    killed = desk.run(prefix=["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64",
                              "-e", f"inject=pwrite64:signal=KILL:when={when}"])
    assert killed.status == -signal.SIGKILL, killed.err
    journal = desk.work / (MAIN + "-journal")
    return journal.exists() and journal.read_bytes()[:1] not in (b"", b"\0")


def calls_of_the_put_back(desk, call):
    """How many times the run after a cut on `desk` makes `call` up to the
    line that says its put-back was done."""
    trace = desk.root / "trace"
    result = desk.run(prefix=["strace", "-f", "-qq", "-s", "48", "-o", str(trace),
                              "-e", f"trace={call},write"])
    assert result.status == 0, result.err
    made = 0
    for line in trace.read_text().splitlines():
        if re.search(r'write\(\d+, "dbupgrade: halvodb.dat, left half upgraded', line):
            return made
        made += re.search(rf"\b{call}\(", line) is not None
    raise AssertionError(f"no put-back in {trace.read_text()}")


def desk_beside(root, beside):
    """The samples, with `beside` (name suffix, bytes) left next to halvodb.dat."""
    desk = desk_on_samples(root, SQLITE_LIB)
    if beside:
        (desk.work / (MAIN + beside[0])).write_bytes(beside[1])
    return desk


# A kill at each system call of the put-back that the next run makes of a cut
# run's database (its hot journal moved aside, the copies renamed in, each
# synced, the manifest closed): the runs after it finish that put-back, and
# none ends 6 or 7, since no other program wrote. A -journal that a client's
# engine keeps between its writes (its header zeroed) is copied with the
# database, and its copy goes in before the database's: a put-back cut
# between the two puts in only what is left.
@needs_strace
@pytest.mark.parametrize("beside", [None, ("-journal", bytes(512))],
                         ids=["alone", "a kept journal"])
@pytest.mark.parametrize("call", ["renameat", "renameat2", "fsync", "pwrite64"])
def test_a_kill_at_any_call_of_a_put_back_is_recovered_without_a_person(tmp_path, reference,
                                                                       call, beside):
    # The first write from the 30th on whose kill leaves a hot journal.
    for cut in range(30, 400):
        probe = desk_beside(tmp_path / f"probe{cut}", beside)
        if cut_with_a_hot_journal(probe, cut):
            break
        shutil.rmtree(probe.root)
    made = calls_of_the_put_back(probe, call)
    shutil.rmtree(probe.root)
    assert made > 0, call
    for when in range(1, made + 2):
        desk = desk_beside(tmp_path / f"{call}{when}", beside)
        assert cut_with_a_hot_journal(desk, cut), (call, when)
        desk.run(prefix=["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                         "-e", f"inject={call}:signal=KILL:when={when}"])
        # --status opens no database with a companion beside it (4).
        if not beside:
            looked = desk.run("--status")
            assert looked.status in (0, 3), (call, when, looked.out)
        recovered_by_plain_runs(desk, reference, call, when)
        shutil.rmtree(desk.root)


# The copy takes the database's permissions and owner, so the file a put-back
# leaves is the client's as before, not one only the tool's user may write.
@needs_pauses
@pytest.mark.skipif(ON_WINDOWS or os.geteuid() != 0, reason="gives the databases to another user")
def test_a_put_back_leaves_the_database_with_its_permissions_and_owner(paused_desk, reference):
    desk = paused_desk
    main = desk.work / MAIN
    os.chown(main, 65534, 65534)
    os.chmod(main, 0o660)
    run = Paused(desk, 40)
    run.process.send_signal(signal.SIGINT)
    run.go()
    status, _, err = run.finish()
    assert status == 5, err
    assert databases(desk) == reference[0]
    info = main.stat()
    assert (info.st_uid, info.st_gid, info.st_mode & 0o7777) == (65534, 65534, 0o660)


# A run cut while it made its first copy left a folder whose manifest records
# no copy: no write was begun, so the next run discards it and runs as usual.
# One whose manifest records a copy, or an earlier version's without one, stays.
def test_a_copy_folder_cut_before_its_first_copy_was_recorded_is_discarded(tmp_path, reference):
    if SQLITE_LIB is None:
        pytest.skip("needs the SQLite-backed library")
    import zlib
    desk = desk_on_samples(tmp_path / "desk", SQLITE_LIB)
    copies_folder = desk.work / DATA_FOLDER / "copies"
    opening = "dbupgrade-copies 1 4242 1767346200"
    for name, manifest in (("20260102-013000-4242", f"{opening} ~{zlib.crc32(opening.encode()):08x}\n"),
                           ("20251230-080000-17", None)):
        (copies_folder / name).mkdir(parents=True)
        (copies_folder / name / MAIN).write_bytes((desk.work / MAIN).read_bytes()[:1000])
        if manifest is not None:
            (copies_folder / name / "manifest").write_text(manifest)
    result = desk.run()
    assert result.status == 0, result.err
    assert databases(desk) == reference[1]
    names = copies(desk)
    assert "20260102-013000-4242" not in names
    assert "20251230-080000-17" in names
