"""The one desk package of both builds that scripts/package.sh leaves in
build/packages: what it holds, and under Wine each of its programs in a
client's folder beside a halvodb.dll of either bitness, the run done by the
build of the library's bitness whichever program was started; the other
program missing, changed, or not the one packed with it, refused with
nothing made. Both programs run in the 64-bit build's prefix, which runs
programs of either bitness, as a 64-bit Windows does."""
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import (chinese_wine_desk, pe_bits, quiet_environment,  # noqa: E402
                     screen_of_a_double_click)
sys.path.insert(0, str(ROOT / "packaging"))
from pair_builds import layout  # noqa: E402

PACKAGES = Path(os.environ.get("DBUPGRADE_PACKAGES", ROOT / "build" / "packages"))
VERSION = re.search(r"project\(dbupgrade VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)
ONE_PACKAGE = PACKAGES / f"dbupgrade-{VERSION}-windows.zip"
PRESETS = {64: "mingw64", 32: "mingw32"}
# The program of each bitness, as the package names it.
PROGRAMS = {32: "dbupgrade.exe", 64: "dbupgrade64.exe"}
DATABASES = ("halvodb.dat", "NewArbitrage.dat")
HEADER = re.compile(rb"=== dbupgrade ([0-9.]+) (\d+)-bit, process \d+, started [^,]+, "
                    rb"command line: (\S+)")


def emulator():
    path = ROOT / "build" / "mingw64" / "packaging" / "emulator.txt"
    return path.read_text().splitlines()


def packed(name):
    with zipfile.ZipFile(ONE_PACKAGE) as archive:
        return archive.read(name)


def sample(path):
    source = (ROOT / "samples" / (path.stem + ".sql")).read_text("utf-8")
    with sqlite3.connect(path) as db:
        db.executescript(source)
    db.close()


def version(path):
    with sqlite3.connect(path) as db:
        found = db.execute("select dbversion from verinfo").fetchone()[0]
    db.close()
    return found


class Desk:
    """A client's folder with both programs of the one package, a halvodb.dll
    of `library_bits` and the sample databases (halvodb.dat at 28,
    NewArbitrage.dat at 2)."""

    def __init__(self, root, library_bits):
        self.folder = root / "client"
        self.folder.mkdir()
        for name in PROGRAMS.values():
            (self.folder / name).write_bytes(packed(name))
        shutil.copy2(ROOT / "build" / PRESETS[library_bits] / "bin" / "halvodb.dll",
                     self.folder / "halvodb.dll")
        for name in DATABASES:
            sample(self.folder / name)

    def command(self, program, *args):
        return [*emulator(), str(self.folder / program), *args]

    def run(self, program, *args, env=None):
        """Runs `program` to its end; output through files, since Wine's
        services would hold a pipe open after the tool ended."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(self.command(program, *args), cwd=self.folder,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    env=dict(quiet_environment(), **(env or {})), timeout=600,
                                    check=False).returncode
            out.seek(0)
            err.seek(0)
            return status, out.read().replace(b"\r\n", b"\n"), err.read().replace(b"\r\n", b"\n")

    def files(self):
        return {str(p.relative_to(self.folder)): (p.read_bytes() if p.is_file() else None)
                for p in sorted(self.folder.rglob("*"))}

    def windows_path(self):
        return "Z:" + str(self.folder).replace("/", "\\")


def test_one_package_holds_both_programs_and_the_desk_text():
    with zipfile.ZipFile(ONE_PACKAGE) as archive:
        assert sorted(archive.namelist()) == ["README.txt", "dbupgrade.exe", "dbupgrade64.exe"]
    for bits, name in PROGRAMS.items():
        assert pe_bits(packed(name)) == bits


def alone(bits):
    """The program of the ZIP of the build alone: the same program but for
    its empty pairing slot, which the pairing digest leaves out."""
    with zipfile.ZipFile(PACKAGES / f"dbupgrade-{VERSION}-win{bits}.zip") as archive:
        return archive.read("dbupgrade.exe")


@pytest.mark.parametrize("bits", PROGRAMS, ids=["win32", "win64"])
def test_each_program_is_its_builds_own_with_only_the_slot_of_the_pairing_written(bits):
    paired, built = packed(PROGRAMS[bits]), alone(bits)
    assert len(paired) == len(built)
    differing = [i for i in range(len(built)) if paired[i] != built[i]]
    # The other build's digest, in the 32 bytes at the start of the pairing
    # section, empty in the build alone.
    slot = layout(built)[1][2][0]
    assert differing and set(differing) <= set(range(slot, slot + 32))
    assert built[slot:slot + 32] == bytes(32)


# The program started, the library's bitness, and what stands beside the
# started program as the other build: the one packed with it, or the program
# of the ZIP of that build alone.
RUNS = {
    "32-bit beside 64-bit": (32, 64, "packed with it"),
    "64-bit beside 32-bit": (64, 32, "packed with it"),
    "32-bit beside 64-bit, the other from its own ZIP": (32, 64, "of its own ZIP"),
    "64-bit beside 32-bit, the other from its own ZIP": (64, 32, "of its own ZIP"),
    "32-bit beside 32-bit": (32, 32, "packed with it"),
    "64-bit beside 64-bit": (64, 64, "packed with it"),
}


@pytest.mark.parametrize("started, library, other", RUNS.values(), ids=RUNS)
def test_the_build_of_the_librarys_bitness_upgrades_the_samples_whichever_was_started(
        tmp_path, started, library, other):
    desk = Desk(tmp_path, library)
    if other == "of its own ZIP":
        (desk.folder / PROGRAMS[library]).write_bytes(alone(library))
    status, out, err = desk.run(PROGRAMS[started])
    assert status == 0, err
    # The summary alone, once: the build started says nothing of its own.
    assert re.fullmatch(rb"\ndbupgrade: halvodb.dat 28 -> 52; NewArbitrage.dat 2 -> 5; 0 failed "
                        rb"statements; [^\n]+\n", err), err
    assert out.startswith(b"dbversion: 28, product version: 6.8.3.1201Execute Finished!")
    assert [version(desk.folder / name) for name in DATABASES] == [52, 5]
    # The record names the build that ran, by its bitness and its program.
    [header] = HEADER.findall((desk.folder / "dbupgrade.log").read_bytes())
    assert header[:2] == (VERSION.encode(), str(library).encode())
    assert header[2].endswith(b"\\" + PROGRAMS[library].encode())
    assert desk.run(PROGRAMS[started], "--status")[0] == 0
    assert desk.run(PROGRAMS[started], "--version")[1].splitlines()[0] == (
        f"dbupgrade {VERSION} ({library}-bit)".encode())


# Statuses other than 0 of the build handed over to, each its own: a word
# that does not come alone, a check before any run, a restore with no copy.
STATUSES = [(("--status", "now"), 2), (("--status",), 3), (("--restore",), 8)]


@pytest.mark.parametrize("args, status", STATUSES, ids=[" ".join(a) for a, _ in STATUSES])
def test_the_exit_status_is_that_of_the_build_handed_over_to(tmp_path, args, status):
    desk = Desk(tmp_path, 64)
    before = desk.files()
    ran = desk.run(PROGRAMS[32], *args)
    assert ran[0] == status, ran[2]
    assert [version(desk.folder / name) for name in DATABASES] == [28, 2]
    if status != 8:
        assert desk.files() == before


def test_ctrl_c_reaches_the_build_handed_over_to_on_the_same_console(tmp_path):
    desk = Desk(tmp_path, 64)
    holder = subprocess.Popen([*emulator(), str(ROOT / "build" / "mingw64" / "testlib" /
                                                "hold_run_guard.exe")],
                              cwd=desk.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              env=quiet_environment())
    try:
        assert holder.stdout.readline().rstrip() == b"held"
        # A group of its own, as a console's processes are: Ctrl+C reaches
        # each of them, the build started and the build that runs.
        run = subprocess.Popen(desk.command(PROGRAMS[32]), cwd=desk.folder,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=quiet_environment(),
                               start_new_session=True)
        assert run.stderr.readline().startswith(b"dbupgrade: another dbupgrade is running")
        os.killpg(run.pid, signal.SIGINT)
        out, err = run.communicate(timeout=120)
        assert run.returncode == 4
    finally:
        holder.stdin.close()
        holder.wait(timeout=120)
        holder.stdout.close()
    assert out == b""
    assert err.replace(b"\r\n", b"\n").startswith(
        b"dbupgrade: Ctrl+C stopped the run while it waited")
    assert [version(desk.folder / name) for name in DATABASES] == [28, 2]


def test_a_double_click_that_hands_over_waits_for_one_key_once_the_run_is_over(tmp_path):
    desk = Desk(tmp_path, 64)
    # A program built as explorer.exe starts the program as a double click
    # does, in a console window of its own, then reads that window and types.
    explorer = ROOT / "build" / "mingw64" / "testlib" / "explorer" / "explorer.exe"
    screen = screen_of_a_double_click(emulator(), tmp_path, explorer, desk.folder / PROGRAMS[32],
                                      desk.folder)
    assert screen.startswith("screen dbversion: 28")
    assert "dbupgrade: halvodb.dat 28 -> 52; NewArbitrage.dat 2 -> 5;" in screen
    assert screen.endswith("Press any key to close this window")
    assert screen.count("Press any key") == 1
    [header] = HEADER.findall((desk.folder / "dbupgrade.log").read_bytes())
    assert header[1] == b"64"


def changed_in_its_code(program):
    """`program` with one byte of its first section's code changed."""
    data = bytearray(program)
    new_header = int.from_bytes(data[0x3C:0x40], "little")
    optional_size = int.from_bytes(data[new_header + 20:new_header + 22], "little")
    first_section = new_header + 24 + optional_size
    code_at = int.from_bytes(data[first_section + 20:first_section + 24], "little")
    data[code_at + 0x100] ^= 0x01
    return bytes(data)


def linked(desk, name, tmp_path):
    """`name` as a symbolic link to a copy of itself elsewhere."""
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    shutil.move(desk.folder / name, elsewhere / name)
    (desk.folder / name).symlink_to(elsewhere / name)


NOT_PACKED_WITH_IT = "its contents are not those packed with this program"
# What stands in the other build's place, and the reason the line gives.
MISHAPS = {
    "missing": (lambda desk, name, tmp: (desk.folder / name).unlink(), None),
    "changed": (lambda desk, name, tmp: (desk.folder / name).write_bytes(
        changed_in_its_code((desk.folder / name).read_bytes())), NOT_PACKED_WITH_IT),
    "the started program again": (lambda desk, name, tmp: shutil.copy2(
        desk.folder / PROGRAMS[32 if name == PROGRAMS[64] else 64], desk.folder / name),
        NOT_PACKED_WITH_IT),
    "a link to it": (linked, "it is a link, not the file itself"),
}


@pytest.mark.parametrize("mishap", MISHAPS)
@pytest.mark.parametrize("started, library", [(32, 64), (64, 32)],
                         ids=["32-bit beside 64-bit", "64-bit beside 32-bit"])
def test_an_other_build_missing_or_not_packed_with_it_is_refused_with_nothing_made(
        tmp_path, started, library, mishap):
    desk = Desk(tmp_path, library)
    other = PROGRAMS[library]
    spoil, why = MISHAPS[mishap]
    spoil(desk, other, tmp_path)
    before = desk.files()
    status, out, err = desk.run(PROGRAMS[started])
    assert (status, out) == (8, b"")
    if why is None:
        assert err.decode() == (
            f"dbupgrade: halvodb.dll is a {library}-bit library and this {PROGRAMS[started]} is "
            f"{started}-bit, and the {library}-bit build {other} is not beside it in "
            f"{desk.windows_path()}: unpack the whole desk package into the client's folder; "
            "nothing was changed\n")
    else:
        assert err.decode() == (
            f"dbupgrade: halvodb.dll is a {library}-bit library, but {other} beside this "
            f"{PROGRAMS[started]} in {desk.windows_path()} is not the {library}-bit build that came "
            f"with it ({why}): unpack the desk package into the client's folder again; {other} "
            "was not started and nothing was changed\n")
    assert desk.files() == before


def halves(text):
    chinese, english = text.replace("\r\n", "\n").split("\n" + "=" * 72 + "\n")
    return chinese, english


def test_the_desk_text_quotes_the_line_of_a_missing_other_build_as_each_desk_shows_it(tmp_path):
    chinese, english = halves(packed("README.txt").decode("utf-8-sig"))
    desk = Desk(tmp_path, 64)
    (desk.folder / PROGRAMS[64]).unlink()
    for half, env, encoding, start in ((english, None, "ascii", "dbupgrade: halvodb.dll is a"),
                                       (chinese, chinese_wine_desk(tmp_path), "gbk",
                                        "dbupgrade：halvodb.dll 是")):
        [quoted] = [line.strip() for line in half.splitlines() if line.strip().startswith(start)]
        status, _, err = desk.run(PROGRAMS[32], env=env)
        assert status == 8
        assert err.decode(encoding) == quoted.replace("D:\\Trader", desk.windows_path()) + "\n"


def test_one_package_desk_text_has_its_title_and_no_bitness_to_find():
    data = packed("README.txt")
    assert data.startswith(b"\xef\xbb\xbf")
    text = data.decode("utf-8-sig")
    assert text.count("\n") == text.count("\r\n")
    title = f"dbupgrade {VERSION} for Windows, 32-bit and 64-bit builds"
    assert text.split("\r\n")[:3] == [f"dbupgrade {VERSION} 数据库升级工具，Windows 版（32 位和 64 位）",
                                      title, "=" * len(title)]
    chinese, english = halves(text)
    assert "不用查看客户端是多少位" in chinese and "No need to find the client's bitness" in english
    for half in (chinese, english):
        assert f"certutil -hashfile {ONE_PACKAGE.name} SHA256" in half
        assert "Task Manager" not in half and "任务管理器" not in half
