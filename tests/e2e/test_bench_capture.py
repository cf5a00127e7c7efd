"""The benchmark's shell script does the tool's work: replayed by the sqlite3
shell on the same databases, it leaves them exactly as the tool does."""
import subprocess
import sys
from pathlib import Path

import pytest
from harness import RECORDING_LIB, TOOL, Call, Desk

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))
import capture  # noqa: E402
import compare  # noqa: E402
import phases  # noqa: E402


def tool_and_shell(tmp_path, base, args=()):
    """Runs the tool and the shell's replay of its calls on copies of `base`;
    returns both folders."""
    calls = capture.record_calls(TOOL, RECORDING_LIB, [base / n for n in compare.DATABASES],
                                 list(args), tmp_path / "capture")
    desk, shell = Desk(tmp_path / "tool", "sqlite"), tmp_path / "shell"
    shell.mkdir()
    for folder in (desk.work, shell):
        compare.fresh_copy(base, folder)
    assert desk.run(*args).status == 0
    replay = subprocess.run(capture.SHELL, cwd=shell, input=capture.shell_script(calls),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    assert replay.returncode == 0, replay.stderr
    return desk.work, shell


def test_replay_of_a_whole_upgrade_gives_the_tools_databases(tmp_path):
    compare.make_samples(tmp_path / "base")
    desk, shell = tool_and_shell(tmp_path, tmp_path / "base")
    assert compare.dump(shell) == compare.dump(desk)
    assert compare.dump(desk) != compare.dump(tmp_path / "base")


def test_replay_with_a_bigger_list_table_gives_the_tools_databases(tmp_path):
    compare.make_samples(tmp_path / "sample")
    compare.make_samples(tmp_path / "base", extra_rows=2000)
    assert compare.listcolumns_rows(tmp_path / "base") == compare.listcolumns_rows(
        tmp_path / "sample") + 2000
    desk, shell = tool_and_shell(tmp_path, tmp_path / "base")
    assert compare.dump(shell) == compare.dump(desk)


def test_replay_of_the_stamps_alone_gives_the_tools_databases(tmp_path):
    compare.make_samples(tmp_path / "base")
    upgraded, _ = tool_and_shell(tmp_path / "first", tmp_path / "base")
    desk, shell = tool_and_shell(tmp_path / "again", upgraded, ["52"])
    assert compare.dump(shell) == compare.dump(desk) == compare.dump(upgraded)


def test_script_opens_each_database_as_the_library_does():
    calls = [Call("create", "1", []), Call("1", "Open", [b"halvodb.dat", b"1", b"2", b"0", b"0", b"0"]),
             Call("1", "Execute", ["update verinfo set dbversion=52".encode("gbk"), b"0"]),
             Call("1", "Execute", ["insert into t values('买价');".encode("gbk"), b"0"]),
             Call("1", "Close", [b"0"])]
    # The library's busy timeout and its read at open, as halvodb/halvodb.h
    # defines them for the library.
    assert capture.shell_script(calls).decode("utf-8").split("\n") == [
        ".open halvodb.dat", f".timeout {capture.BUSY_TIMEOUT_MS}", capture.OPEN_READ.decode(),
        "update verinfo set dbversion=52;", "insert into t values('买价');", ""]
    assert capture.BUSY_TIMEOUT_MS > 0
    assert capture.OPEN_READ.startswith(b"SELECT ") and capture.OPEN_READ.endswith(b";")


def test_the_shells_copy_is_the_copy_the_tool_makes_before_its_first_write(tmp_path):
    compare.make_samples(tmp_path / "base")
    desk, shell = tool_and_shell(tmp_path / "upgrade", tmp_path / "base")
    copied = compare.copied_files(desk)
    assert copied == sorted(compare.DATABASES)
    compare.fresh_copy(tmp_path / "base", shell)
    subprocess.run(compare.copy_command(copied), cwd=shell, check=True)
    assert compare.copied_files(shell) == copied
    for name in copied:
        made = sorted((desk / compare.COPIES).iterdir())[-1] / name
        assert (shell / compare.COPIES / "run" / name).read_bytes() == made.read_bytes()
    # Only the stamps, on databases at their versions: no copy on either side.
    again, _ = tool_and_shell(tmp_path / "again", desk, ["52"])
    assert compare.copied_files(again) == []


# Calls of a run in /d, as `strace -f -ttt -T -y` gives them, and the part of
# the run each belongs to.
TRACED = [
    ('openat(AT_FDCWD</d>, ".", O_RDONLY|O_DIRECTORY) = 3</d>', "guard"),
    ("flock(3</d>, LOCK_EX|LOCK_NB) = 0", "guard"),
    ('newfstatat(AT_FDCWD</d>, "dbupgrade.lock", {st_mode=S_IFREG|0666}, AT_SYMLINK_NOFOLLOW) = 0',
     "guard"),
    ('openat(AT_FDCWD</d>, "halvodb.dat", O_RDONLY|O_NONBLOCK|O_NOFOLLOW) = 6</d/halvodb.dat>',
     "in-use"),
    ("fcntl(6</d/halvodb.dat>, F_SETLEASE, F_WRLCK) = 0", "in-use"),
    ("close(6</d/halvodb.dat>) = 0", "in-use"),
    ('openat(AT_FDCWD</d>, "/proc/self/fd", O_RDONLY|O_DIRECTORY) = 6</proc/7/fd>', "in-use"),
    ('newfstatat(6</proc/7/fd>, "3", {st_mode=S_IFDIR|0755}, 0) = 0', "in-use"),
    ('newfstatat(AT_FDCWD</d>, "halvodb.dat-journal", 0x7ffd, 0) = -1 ENOENT (No such file)',
     "links"),
    ('openat(AT_FDCWD</d>, "halvodb.dat", O_RDONLY|O_NONBLOCK) = 7</d/halvodb.dat>', "links"),
    ('pread64(7</d/halvodb.dat>, "SQLite format 3"..., 65536, 0) = 28672', "copies"),
    ('openat(AT_FDCWD</d>, "dbupgrade-data", O_RDONLY|O_DIRECTORY) = 8</d/dbupgrade-data>', "room"),
    ("fstatfs(8</d/dbupgrade-data>, {f_type=EXT2_SUPER_MAGIC, f_bsize=4096}) = 0", "room"),
    ("close(8</d/dbupgrade-data>) = 0", "room"),
    ('readlink("/proc/self/exe", "/d/dbupgrade", 128) = 12', "library-load"),
    ('pread64(9</d/libhalvodb.so>, "\\177ELF"..., 64, 0) = 64', "library-load"),
    ('pread64(9</d/libhalvodb.so>, "\\177ELF"..., 65536, 0) = 65536', "library-sha"),
    ('write(10</d/dbupgrade.log>, "=== library"..., 171) = 171', "record"),
    ('openat(AT_FDCWD</d>, "/etc/passwd", O_RDONLY|O_CLOEXEC) = 10</etc/passwd>', "record"),
    ('openat(5</d/dbupgrade-data>, "state.new", O_WRONLY|O_CREAT|O_EXCL) '
     '= 11</d/dbupgrade-data/state.new>', "state"),
    ("fsync(11</d/dbupgrade-data/state.new>) = 0", "state"),
    ('renameat(5</d/dbupgrade-data>, "state.new", 5</d/dbupgrade-data>, "state") = 0', "state"),
    # A state of another name, written in place, is the state still.
    ('pwrite64(12</d/dbupgrade-data/progress>, "2"..., 64, 0) = 64', "state"),
    ('mkdirat(8</d/dbupgrade-data>, "copies", 0777) = 0', "copies"),
    ('pwrite64(13</d/dbupgrade-data/copies/1/halvodb.dat>, "SQLite"..., 28672, 0) = 28672', "copies"),
    # SQLite names the databases by their whole paths.
    ('openat(AT_FDCWD</d>, "/d/halvodb.dat", O_RDWR|O_NOFOLLOW) = 14</d/halvodb.dat>', "statements"),
    ('newfstatat(AT_FDCWD</d>, "/d/halvodb.dat-journal", 0x7ffd, 0) = -1 ENOENT (No such file)',
     "statements"),
    ("fdatasync(15</d/halvodb.dat-journal>) = 0", "statements"),
    ('newfstatat(AT_FDCWD</d>, "/", {st_mode=S_IFDIR|0755}, AT_SYMLINK_NOFOLLOW) = 0', "statements"),
    ('write(1</dev/null>, "Execute Finished!", 17) = 17', "rest"),
    ("brk(NULL) = 0x5619ee99c000", "rest"),
]


def trace_text(calls):
    """`calls` as lines of a trace, 1 ms apart, each taking 10 microseconds."""
    return "".join(f"7 {1.0 + i / 1000:.6f} {call} <0.000010>\n" for i, call in enumerate(calls))


def test_each_traced_call_goes_to_its_part_of_the_run():
    calls = phases.parse_trace(trace_text([line for line, _ in TRACED]))
    assert len(calls) == len(TRACED)
    assert phases.classify(calls, "/d") == [part for _, part in TRACED]
    # Another program in the same folder has none of the tool's own parts.
    assert set(phases.classify(calls, "/d", tool=False)) == {"statements", "rest"}


def test_traced_time_leaves_out_the_tracers_own():
    # Trivial calls take strace's 10 microseconds and follow 40 after the one
    # before; a sync takes 2 ms more, its state is written 1 ms after the
    # statement's last call; a wait counts none of the child's time.
    lines = [f"7 1.{i * 50:06d} getpid() = 7 <0.000010>" for i in range(9)]
    lines += ["7 1.000450 fsync(11</d/dbupgrade-data/state.new>) = 0 <0.002010>",
              "7 1.003500 write(11</d/dbupgrade-data/state.new>, \"x\", 1) = 1 <0.000010>",
              "7 1.003550 wait4(-1, [{WIFEXITED(s) && WEXITSTATUS(s) == 0}], 0, NULL) = 8 <0.5>"]
    found = phases.costs("\n".join(lines) + "\n", "/d")
    assert found["state"]["calls"] == 2 and found["state"]["syncs"] == 1
    assert found["state"]["ms"] == pytest.approx(2.0 + 1.0, abs=0.01)
    assert found["rest"]["calls"] == 10 and found["rest"]["ms"] == pytest.approx(0.0, abs=0.01)


def test_a_traced_run_of_the_tool_shows_each_of_its_parts(tmp_path):
    desk = Desk(tmp_path / "desk", "sqlite", tool=TOOL)
    for name in compare.DATABASES:
        desk.sample(name)
    trace = tmp_path / "trace.txt"
    assert desk.run(prefix=["strace", "-f", "-ttt", "-T", "-y", "-o", str(trace)]).status == 0
    calls = phases.parse_trace(trace.read_text(errors="replace"))
    parts = phases.classify(calls, desk.work)
    found = {name: [call for call, part in zip(calls, parts) if part == name]
             for name, _ in phases.PARTS}
    for name in phases.BEYOND:
        assert found[name], f"no call of the run in {name}"
    assert found["copies"] and found["statements"]
    for call, part in zip(calls, parts):
        named = [Path(p).name for p in call.paths]
        if "dbupgrade.lock" in named:
            assert part == "guard", call
        if call.name in phases.SYNCS and any(n.endswith((".dat", ".dat-journal")) for n in named):
            # The databases' syncs are SQLite's, or the copies' in their folder.
            assert part in ("statements", "copies"), call
    # Every change of the state on disk is the state's.
    assert all(part == "state" for call, part in zip(calls, parts)
               if call.name in phases.RENAMES and "dbupgrade-data/state" in call.args)
