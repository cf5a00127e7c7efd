"""The benchmark's shell script does the tool's work: replayed by the sqlite3
shell on the same databases, it leaves them exactly as the tool does."""
import subprocess
import sys
from pathlib import Path

from harness import RECORDING_LIB, TOOL, Call, Desk

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))
import capture  # noqa: E402
import compare  # noqa: E402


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
    compare.make_samples(tmp_path / "base", listcolumns=2000)
    assert compare.listcolumns_rows(tmp_path / "base") == 2000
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
