"""The desk text's claims, each against the program.

Every claim of the desk's README.txt is a row of CLAIMS: the words that make
it in the Chinese half and in the English half, the builds that show it, and
the check that runs the program to see it true. The packaged dbupgrade.exe of
each ZIP runs under Wine beside its build's SQLite-backed halvodb.dll, the
way the other package checks run it; the Linux build shows what only Linux
shows here: signals, file modes for an unprivileged user, a small file
system, a run killed at a chosen statement. The batch file of the text runs
in Wine's cmd, saved as the text says (GBK under code page 936) and as it
warns against (UTF-8). A double click is made by the tests' explorer.exe, on
a virtual display of its own, where Wine gives a console its window.

What the text says of Windows itself is not shown here: Task Manager's
"(32 位)", Explorer's address bar, certutil's output (Wine's prints nothing),
a console window closed by its user, and Notepad's encodings."""
import contextlib
import datetime
import functools
import hashlib
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import zipfile
from dataclasses import dataclass
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import (chinese_wine_desk, dump, lock_held, parse_calls,  # noqa: E402
                     quiet_environment, screen_of_a_double_click)

PACKAGES = Path(os.environ.get("DBUPGRADE_PACKAGES", ROOT / "build" / "packages"))
VERSION = re.search(r"project\(dbupgrade VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)
PRESETS = {64: "mingw64", 32: "mingw32"}
SAMPLES = ROOT / "samples"
DATABASES = ("halvodb.dat", "NewArbitrage.dat")
SAMPLE_VERSION_LINE = b"dbversion: 28, product version: 6.8.3.1201"
FINISHED = b"Execute Finished!"
NOBODY = 65534


# ---------------------------------------------------------------- the text

@functools.cache
def desk_text(bits):
    """The desk text of the ZIP of `bits`: its Chinese half and its English
    half, with plain line feeds."""
    with zipfile.ZipFile(PACKAGES / f"dbupgrade-{VERSION}-win{bits}.zip") as archive:
        text = archive.read("README.txt").decode("utf-8-sig").replace("\r\n", "\n")
    chinese, english = text.split("\n" + "=" * 72 + "\n")
    return chinese, english


def example(text, start):
    """The example line of `text` that begins with `start`, its indent cut."""
    [line] = [line.strip() for line in text.splitlines() if line.strip().startswith(start)]
    return line


def block(text, first, last):
    """The example lines of `text` from the one that is `first` to the next
    one as far in that is `last`, as the desk copies them: their indent cut."""
    lines = text.splitlines()
    begin = next(i for i, line in enumerate(lines) if line.strip() == first)
    indent = lines[begin][:len(lines[begin]) - len(first)]
    end = next(i for i in range(begin, len(lines)) if lines[i] == indent + last)
    return "\n".join(line[len(indent):] for line in lines[begin:end + 1]) + "\n"


# The parts of an example line that differ from run to run, and from desk
# to desk.
TIME = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d"
VARYING = [
    ("20261218T110000Z-4242", r"\d{8}T\d{6}Z-\d+"),
    ("2026-12-18 19:00:00 +08:00", TIME),
    ("at 2026-12-18 19:00:05 +08:00 after 4.6 s", rf"at {TIME} after \d+\.\d s"),
    ("process 4242", r"process \d+"),
    ("PID 4242", r"PID \d+"),
    ("; 0.6 s", r"; \d+\.\d s"),
    ("；用时 0.6 秒", r"；用时 \d+\.\d 秒"),
    ("command line: dbupgrade", r"command line: \S*dbupgrade(?:\.exe)?(?: \S+)*"),
    ("computer DESK-7, user zhang, folder D:\\Trader", r"computer \S+, user \S+, folder [^\n]+"),
    ("library D:\\Trader\\halvodb.dll, 2577139 bytes, file version 6.8.3.1201",
     r"library ([^\n]+), \d+ bytes, (?:file version [\d.]+|no file version \([^\n]+\))"),
    ("SHA-256 fdce5a68cd28289b462afa9867cc3438b1e73af9fe8c1ccfa94c87ee73586083",
     r"SHA-256 ([0-9a-f]{64})"),
]


def escaped(text):
    """`text` as a pattern, a path's separator matching either system's."""
    return re.escape(text).replace(re.escape("\\"), r"[\\/]")


def pattern_of(line):
    """A pattern that the program's line matches when the example `line` is
    what it shows, its run's own numbers and times apart."""
    pattern = escaped(line)
    for shown, varying in VARYING:
        pattern = pattern.replace(escaped(shown), varying)
    return pattern


# ---------------------------------------------------------------- the builds

@dataclass(frozen=True)
class Build:
    name: str
    bits: int  # of the tool, and of the desk text its claims are read in
    tool: Path
    library: Path
    testing_library: Path
    recording_library: Path
    guard_holder: Path
    emulator: tuple = ()
    other_bitness_library: Path = None
    database_holder: Path = None

    @property
    def windows(self):
        return self.name.startswith("win")

    @property
    def library_name(self):
        return "halvodb.dll" if self.windows else "libhalvodb.so"

    @property
    def texts(self):
        return desk_text(self.bits)


def emulator(bits):
    """How this build runs its programs under Wine, as the build wrote it."""
    path = ROOT / "build" / PRESETS[bits] / "packaging" / "emulator.txt"
    return tuple(path.read_text().splitlines())


@pytest.fixture(scope="session")
def packaged_tools(tmp_path_factory):
    """The dbupgrade.exe of each ZIP, as the desk unpacks it."""
    folder = tmp_path_factory.mktemp("packaged")
    tools = {}
    for bits in PRESETS:
        with zipfile.ZipFile(PACKAGES / f"dbupgrade-{VERSION}-win{bits}.zip") as archive:
            tools[bits] = folder / f"win{bits}" / "dbupgrade.exe"
            tools[bits].parent.mkdir()
            tools[bits].write_bytes(archive.read("dbupgrade.exe"))
    return tools


@pytest.fixture
def build(request, packaged_tools):
    if request.param == "linux":
        dev = ROOT / "build" / "dev"
        return Build("linux", 64, dev / "bin" / "dbupgrade", dev / "bin" / "libhalvodb.so",
                     dev / "testlib" / "libhalvodb_testing.so",
                     dev / "testlib" / "libhalvodb_recording.so",
                     dev / "testlib" / "hold_run_guard")
    bits = int(request.param[3:])
    built = ROOT / "build" / PRESETS[bits]
    other = ROOT / "build" / PRESETS[96 - bits] / "bin" / "halvodb.dll"
    return Build(request.param, bits, packaged_tools[bits], built / "bin" / "halvodb.dll",
                 built / "testlib" / "halvodb_testing.dll",
                 built / "testlib" / "libhalvodb_recording.dll",
                 built / "testlib" / "hold_run_guard.exe", emulator(bits), other,
                 built / "testlib" / "hold_database.exe")


WINDOWS = ("win64", "win32")
EVERY = ("win64", "win32", "linux")
LINUX = ("linux",)


# ---------------------------------------------------------------- a client's folder

@dataclass
class Ran:
    status: int
    out: bytes  # line feeds as written by the program, CR LF read as LF
    err: bytes


def lines(data):
    return data.decode("gbk").splitlines()


def lines_in(data, encoding):
    return data.decode(encoding).splitlines()


def desks(build, tmp_path):
    """Each half of the text with the desk whose lines it quotes: the Chinese
    half with a Chinese desk's locale variables and its screen's encoding, the
    English half with an English desk's."""
    chinese_variables, encoding = chinese_desk(build, tmp_path)
    chinese, english = build.texts
    return [(chinese, chinese_variables, encoding), (english, {}, "ascii")]


def without_run_identity(data):
    """`data` with the run that each result line names left out."""
    return re.sub(rb"(?m)^(dbupgrade-result .*) run=\S+", rb"\1 run=-", data)


def status_lines(data, encoding="gbk"):
    """--status's lines but the result line that ends them, which must be there."""
    said = data.decode(encoding).splitlines()
    assert said and said[-1].startswith("dbupgrade-result v=1 command=status "), said
    return said[:-1]


class Client:
    """A client's folder: the tool, a library beside it and the databases
    built from the samples (halvodb.dat at 28, NewArbitrage.dat at 2)."""

    def __init__(self, build, root, databases=DATABASES, library="sqlite"):
        self.build = build
        self.folder = Path(root) / "client"
        self.folder.mkdir(parents=True)
        self.tool = self.folder / self.build.tool.name
        shutil.copy2(build.tool, self.tool)
        libraries = {"sqlite": build.library, "testing": build.testing_library,
                     "recording": build.recording_library,
                     "other bitness": build.other_bitness_library}
        if library is not None:
            shutil.copy2(libraries[library], self.folder / build.library_name)
        for name in databases:
            sample(self.folder / name)
        self.originals = {name: (self.folder / name).read_bytes() for name in databases}

    def command(self, *args, tool=None):
        return [*self.build.emulator, str(tool or self.tool), *args]

    def start(self, *args, cwd=None, env=None, prefix=(), **popen):
        return subprocess.Popen([*prefix, *self.command(*args)], cwd=cwd or self.folder,
                                env=dict(quiet_environment(), **(env or {})), **popen)

    def run(self, *args, cwd=None, env=None, prefix=(), tool=None, timeout=600):
        """Runs the tool to its end; its output goes through files, since Wine's
        services would hold a pipe open after the tool ended."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run([*prefix, *self.command(*args, tool=tool)],
                                    cwd=cwd or self.folder, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, env=dict(quiet_environment(), **(env or {})),
                                    timeout=timeout, check=False).returncode
            out.seek(0)
            err.seek(0)
            return Ran(status, read(out.read()), read(err.read()))

    def path(self, name):
        return self.folder / name

    def databases(self):
        return {name: self.path(name).read_bytes() for name in self.originals}

    def files(self):
        """Every file and folder under the client's folder, with the bytes of the files."""
        return {str(p.relative_to(self.folder)): (p.read_bytes() if p.is_file() else None)
                for p in sorted(self.folder.rglob("*"))}

    def copies(self):
        copies = self.folder / "dbupgrade-data" / "copies"
        return sorted(p.name for p in copies.iterdir()) if copies.exists() else []

    def windows_path(self, path=None):
        return "Z:" + str(path or self.folder).replace("/", "\\")


def read(data):
    return data.replace(b"\r\n", b"\n")


def sample(path):
    source = (SAMPLES / (path.stem + ".sql")).read_text("utf-8")
    with contextlib.closing(sqlite3.connect(path)) as db, db:
        db.executescript(source)


def version(path):
    with contextlib.closing(sqlite3.connect(path)) as db:
        return db.execute("select dbversion from verinfo").fetchone()[0]


def summary(ran):
    """The summary line that ends a run, on standard error."""
    return lines(ran.err)[-1]


@contextlib.contextmanager
def holding(client, name, kind="OPEN"):
    """`name` held open by another program until the block ends: on Windows a
    program in the client's folder, as the client is, opening it as the
    client's SQLite does (with a lock of `kind`, or OPEN for none); on Linux
    Python's SQLite, with a reserved lock."""
    if not client.build.windows:
        with lock_held(client.path(name), "IMMEDIATE") as holder:
            yield holder
        return
    program = client.path(client.build.database_holder.name)
    shutil.copy2(client.build.database_holder, program)
    holder = subprocess.Popen([*client.build.emulator, str(program), name, kind],
                              cwd=client.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              env=quiet_environment())
    try:
        assert holder.stdout.readline().rstrip() == b"locked"
        yield holder
    finally:
        holder.stdin.close()
        holder.wait(timeout=120)
        holder.stdout.close()
        program.unlink()


@contextlib.contextmanager
def guard_held(client):
    """The folder's guard held as a run holds it, until the block ends."""
    holder = subprocess.Popen([*client.build.emulator, str(client.build.guard_holder)],
                              cwd=client.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              env=quiet_environment())
    try:
        assert holder.stdout.readline().rstrip() == b"held"
        yield holder
    finally:
        if holder.poll() is None:
            holder.stdin.close()
        holder.wait(timeout=120)
        holder.stdout.close()


class Paused:
    """A Linux run on the testing library, paused before its Nth Execute."""

    def __init__(self, client, at, env=None):
        self.ours, theirs = socket.socketpair()
        self.ours.settimeout(120)
        self.lines = self.ours.makefile("rb")
        self.process = client.start(env={"HALVODB_TEST_SIGNAL_FD": str(theirs.fileno()),
                                         "HALVODB_TEST_PAUSE_AT": str(at), **(env or {})},
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    pass_fds=[theirs.fileno()])
        theirs.close()
        assert self.lines.readline() == f"pause {at}\n".encode()

    def go(self):
        self.ours.sendall(b"\n")

    def finish(self):
        out, err = self.process.communicate(timeout=300)
        self.lines.close()
        self.ours.close()
        return Ran(self.process.returncode, out, err)


def upgraded(client):
    assert client.run().status == 0
    return client


def clean_run(build, root):
    """Both databases as one undisturbed run on the samples leaves them."""
    client = upgraded(Client(build, root / "reference"))
    return {name: dump(client.path(name)) for name in DATABASES}


def dumps(client):
    return {name: dump(client.path(name)) for name in DATABASES}


# ---------------------------------------------------------------- before you run it

def bitness_must_match(build, tmp_path):
    client = Client(build, tmp_path, library="other bitness")
    ran = client.run()
    assert ran.status == 1
    assert ran.out == b""
    assert ran.err.decode() == example(build.texts[0], "dbupgrade: cannot use") + "\n"
    assert example(build.texts[0], "dbupgrade: cannot use") == example(build.texts[1],
                                                                      "dbupgrade: cannot use")
    assert client.databases() == client.originals


def sums_name_the_zip(build, tmp_path):
    name = f"dbupgrade-{VERSION}-win{build.bits}.zip"
    for text in build.texts:
        assert example(text, "certutil") == f"certutil -hashfile {name} SHA256"
    digest = hashlib.sha256((PACKAGES / name).read_bytes()).hexdigest()
    assert f"{digest}  {name}" in (PACKAGES / "SHA256SUMS").read_text("ascii").splitlines()


def library_from_the_tools_folder_databases_from_the_current_one(build, tmp_path):
    # The tool beside its library, the databases in the current folder.
    client = Client(build, tmp_path / "tool", databases=())
    desk = Client(build, tmp_path / "desk", library=None)
    desk.tool.unlink()
    assert client.run(cwd=desk.folder).status == 0
    assert [version(desk.path(name)) for name in DATABASES] == [52, 5]
    # A library in the current folder alone is never loaded.
    alone = tmp_path / "alone"
    alone.mkdir()
    shutil.copy2(build.tool, alone / build.tool.name)
    shutil.copy2(build.library, desk.path(build.library_name))
    ran = desk.run(tool=alone / build.tool.name)
    assert ran.status == 1
    if build.windows:
        assert ran.err.decode() == (
            "dbupgrade: cannot use the database library halvodb.dll: it is not in the tool's "
            f"folder {desk.windows_path(alone)}: put dbupgrade.exe in the client's folder, beside "
            "its halvodb.dll (error 126)\n")
    else:
        assert ran.err.startswith(b"dbupgrade: cannot use the database library libhalvodb.so: ")


def not_the_clients_folder(build, tmp_path):
    client = Client(build, tmp_path)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    ran = client.run(cwd=elsewhere)
    assert ran.status == 8
    shown = client.windows_path(elsewhere) if build.windows else str(elsewhere)
    assert ran.err.decode() == (f"dbupgrade: no halvodb.dat in {shown}: this is not the client's "
                                "folder; nothing was done\n")
    # Refused before the tool made any file of its own.
    assert list(elsewhere.iterdir()) == []
    empty = tmp_path / "empty"
    empty.mkdir()
    ran = client.run("--status", cwd=empty)
    assert ran.status == 8
    assert status_lines(ran.out)[-1] == "This is not the client's folder (exit status 8)."
    assert list(empty.iterdir()) == []


def a_database_open_in_the_client(build, tmp_path):
    client = Client(build, tmp_path)
    for name in DATABASES:
        with holding(client, name):
            ran = client.run()
        assert ran.status == 4
        program = "hold_database.exe" if build.windows else r"\S+"
        assert re.fullmatch(
            rf"dbupgrade: {re.escape(name)} is open in {program} \(process \d+\): close the client"
            r" and run dbupgrade again; nothing was done", lines(ran.err)[-1]), ran.err
        assert client.databases() == client.originals
        assert client.copies() == []
    assert client.run().status == 0


@contextlib.contextmanager
def as_nobody(client):
    """How to run the tool as an unprivileged user who may read the client's
    folder but not write it."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        pytest.skip("needs root and setpriv to run the tool as a user without rights")
    for parent in reversed(client.folder.parents):
        if parent.stat().st_mode & 0o005 != 0o005:
            pytest.skip(f"{parent} may not be entered by an unprivileged user")
    yield ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--"]
    client.folder.chmod(0o755)


def a_user_who_may_not_write_the_folder(build, tmp_path):
    root = Path(tempfile.mkdtemp(prefix="dbupgrade-desk-"))
    try:
        root.chmod(0o755)
        for earlier_run in (False, True):
            client = Client(build, root / str(earlier_run))
            with as_nobody(client) as prefix:
                if earlier_run:
                    # The lock file and the tool's own folder, made by an
                    # earlier run while the folder could be written.
                    client.path("dbupgrade.lock").touch(0o666)
                    client.path("dbupgrade-data").mkdir()
                    for made in ("dbupgrade.lock", "dbupgrade-data"):
                        os.chown(client.path(made), NOBODY, NOBODY)
                for name in DATABASES:
                    os.chown(client.path(name), NOBODY, NOBODY)
                client.folder.chmod(0o555)
                ran = client.run(prefix=prefix)
            assert ran.status == (5 if earlier_run else 8), ran.err
            assert client.databases() == client.originals
    finally:
        shutil.rmtree(root)


# ---------------------------------------------------------------- running it

def cd_d_changes_the_drive_too(build, tmp_path):
    client = Client(build, tmp_path)
    batch = tmp_path / "status.bat"
    batch.write_bytes(f'cd /d "{client.windows_path()}"\r\ndbupgrade --status\r\n'.encode())
    ran = run_batch(client, batch)
    assert ran.status == 3
    assert b"halvodb.dat: version 28, target version 52\n" in ran.out


def running_again_does_no_harm(build, tmp_path):
    client = upgraded(Client(build, tmp_path))
    before, copies = client.databases(), client.copies()
    ran = client.run()
    assert ran.status == 0
    assert client.databases() == before
    assert client.copies() == copies
    assert re.search(r"; 0 failed statements; no copy made; \d+\.\d s$", summary(ran))


def a_double_click_waits_for_a_key(build, tmp_path):
    client = Client(build, tmp_path)
    # A program built as explorer.exe starts the tool as a double click does,
    # in a console window of its own, then reads that window and types in it.
    explorer = ROOT / "build" / PRESETS[build.bits] / "testlib" / "explorer" / "explorer.exe"
    screen = screen_of_a_double_click(build.emulator, tmp_path, explorer, client.tool,
                                      client.folder)
    assert screen.startswith("screen dbversion: 28")
    assert "dbupgrade: halvodb.dat 28 -> 52; NewArbitrage.dat 2 -> 5;" in screen
    assert screen.endswith("Press any key to close this window")
    assert [version(client.path(name)) for name in DATABASES] == [52, 5]


SUMMARY_STARTS = ("dbupgrade：halvodb.dat 版本 28 → 52", "dbupgrade: halvodb.dat 28 -> 52")


def the_summary_line(build, tmp_path):
    for (text, desk, encoding), start in zip(desks(build, tmp_path), SUMMARY_STARTS):
        ran = Client(build, tmp_path / encoding).run(env=desk)
        assert ran.status == 0
        said = lines_in(ran.err, encoding)[-1]
        assert re.fullmatch(pattern_of(example(text, start)), said), said


def status_zero_after_the_run(build, tmp_path):
    client = upgraded(Client(build, tmp_path))
    ran = client.run("--status")
    assert ran.status == 0
    assert status_lines(ran.out)[-1] == "Both databases are at their target versions (exit status 0)."


def chinese_desk(build, tmp_path):
    """The locale variables of a Chinese desk, and how its screen takes
    Chinese. Under Wine the interface language and code page 936 come from a
    Chinese Unix locale, built here; on Linux the tool reads the names alone."""
    if not build.windows:
        return {"LANG": "zh_CN.UTF-8"}, "utf-8"
    return chinese_wine_desk(tmp_path), "gbk"


def chinese(data, encoding):
    return re.search(r"[\u4e00-\u9fff]", data.decode(encoding, errors="replace")) is not None


def lines_of(data):
    return data.split(b"\n")


def lines_in_the_desks_language(build, tmp_path):
    desk, encoding = chinese_desk(build, tmp_path)
    client = Client(build, tmp_path)
    # The usage, the version, a refused command line.
    for args, stream in ((["--help"], "out"), (["--version"], "out"), (["abc"], "err"),
                         (["--status", "now"], "err")):
        english, ran = client.run(*args), client.run(*args, env=desk)
        assert getattr(ran, stream) != getattr(english, stream)
        assert chinese(getattr(ran, stream), encoding), (args, ran)
    # The wait for another dbupgrade, then the run's own lines and summary;
    # the report keeps its bytes, and the record's === lines their words.
    with guard_held(client):
        process = client.start(env=desk, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        waiting = process.stderr.readline()
    try:
        out, rest = process.communicate(timeout=300)
    finally:
        process.stderr.close()
    assert process.returncode == 0
    assert chinese(waiting, encoding)
    summary = [line for line in lines_of(read(rest)) if line][-1]
    assert chinese(summary, encoding), summary
    assert out.startswith(b"dbversion: 28, product version: 6.8.3.1201")
    record = client.path("dbupgrade.log").read_bytes()
    assert b"\n=== process " in record.replace(b"\r\n", b"\n")
    # --status, --restore, a folder that is not the client's.
    english = client.run("--status")
    assert english.out.startswith(b"Folder: ")
    assert chinese(client.run("--status", env=desk).out, encoding)
    ran = client.run("--restore", env=desk)
    assert (ran.status, chinese(ran.err, encoding)) == (0, True)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    ran = client.run(cwd=elsewhere, env=desk)
    assert (ran.status, chinese(ran.err, encoding)) == (8, True)
    # The start version's warning, the library's line.
    ran = client.run("99", env=desk)
    assert ran.status == 0
    assert chinese(lines_of(ran.err)[0], encoding)
    client.path(build.library_name).unlink()
    ran = client.run(env=desk)
    assert ran.status == 1
    assert chinese(ran.err, encoding)


# ---------------------------------------------------------------- exit statuses

def recording_client(build, tmp_path, *rules):
    """A client on the recording library, which answers from `rules` and keeps
    the calls it got."""
    client = Client(build, tmp_path, databases=(), library="recording")
    client.path("halvodb.dat").touch()
    script = tmp_path / "script.txt"
    script.write_text("".join(rule + "\n" for rule in rules))
    client.env = {"HALVODB_SCRIPT": str(script), "HALVODB_LOG": str(tmp_path / "calls.log")}
    return client


def the_first_status_that_holds_counts(build, tmp_path):
    # The main stamp fails (5), the arbitrage database is not there (0): 5
    # counts. Then the library gives no connection for the arbitrage database
    # too (1): 1 counts.
    stamp_fails = ["query 1 0 row 28 6.8.3.1201",
                   "exec-fail-text 1 update verinfo set dbversion=52;"]
    for rules, status in ((stamp_fails, 5), (stamp_fails + ["factory-null 2"], 1)):
        client = recording_client(build, tmp_path / str(status), *rules)
        ran = client.run(env=client.env)
        assert b"Save db version fail." in ran.out
        assert ran.status == status


# The words of the library's line that say the main upgrade is done, which
# the text quotes, and the line's end that holds them.
MAIN_UPGRADE_DONE = (("上面主数据库的升级已经完成", "；上面主数据库的升级已经完成，NewArbitrage.dat 没有改动\n"),
                     ("the main upgrade above is done",
                      "; the main upgrade above is done, NewArbitrage.dat was not touched\n"))


def a_library_lost_after_the_main_upgrade(build, tmp_path):
    for (text, desk, encoding), (quoted, end) in zip(desks(build, tmp_path), MAIN_UPGRADE_DONE):
        assert f'"{quoted}"' in text
        client = recording_client(build, tmp_path / encoding, "query 1 0 row 28 6.8.3.1201",
                                  "factory-null 2")
        ran = client.run(env=dict(client.env, **desk))
        assert ran.status == 1
        assert ran.out.endswith(FINISHED)
        assert end.encode(encoding) in ran.err
    calls = parse_calls((tmp_path / "ascii" / "calls.log").read_bytes())
    assert [c.args[:2] for c in calls if c.target == "1" and c.op == "Execute"][-1] == [
        b"update verinfo set dbversion=52;", b"0"]


def a_bad_command_line(build, tmp_path):
    client = Client(build, tmp_path)
    before = client.files()
    ran = client.run("abc")
    assert ran.status == 2
    assert lines(ran.err)[0] == ('dbupgrade: "abc" is not a number: the only argument is a start '
                                 "version, such as 31; nothing was run")
    assert client.files() == before


def status_three_until_run(build, tmp_path):
    client = Client(build, tmp_path)
    assert client.run("--status").status == 3
    assert client.run().status == 0
    assert client.run("--status").status == 0


def a_version_that_cannot_be_read(build, tmp_path):
    client = Client(build, tmp_path)
    with contextlib.closing(sqlite3.connect(client.path("halvodb.dat"))) as db, db:
        db.execute("delete from verinfo")
    before = client.databases()
    ran = client.run()
    assert ran.status == 8
    assert lines(ran.err)[-1].startswith("dbupgrade: the version of halvodb.dat cannot be read (")
    assert client.databases() == before
    assert client.copies() == []


def no_room_for_the_copies(build, tmp_path):
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        pytest.skip("needs root and unshare to give the client's folder a small file system")
    client = Client(build, tmp_path)
    small = tmp_path / "small"
    small.mkdir()
    # The databases on a file system of 1 MiB, in a mount namespace of the
    # run's own; the tool and its library stay where they are.
    script = (f'mount -t tmpfs -o size=1m tmpfs "{small}" && cp "{client.path("halvodb.dat")}" '
              f'"{client.path("NewArbitrage.dat")}" "{small}" && cd "{small}" && '
              f'"{client.tool}"; status=$?; sha256sum halvodb.dat NewArbitrage.dat; exit $status')
    ran = subprocess.run(["unshare", "-m", "sh", "-c", script], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=300, check=False)
    assert ran.returncode == 8, ran.stderr
    assert re.fullmatch(rb"dbupgrade: no room for the copies of the databases: \d+ bytes are needed"
                        rb" in dbupgrade-data, \d+ are free; nothing was done\n", ran.stderr)
    assert ran.stdout.decode().split() == [
        hashlib.sha256(client.originals["halvodb.dat"]).hexdigest(), "halvodb.dat",
        hashlib.sha256(client.originals["NewArbitrage.dat"]).hexdigest(), "NewArbitrage.dat"]


def status_and_restore_refusals(build, tmp_path):
    client = Client(build, tmp_path)
    ran = client.run("--restore")
    assert ran.status == 8
    assert lines(ran.err)[-1] == ("dbupgrade: no copy to put back in dbupgrade-data; nothing was "
                                  "done")
    upgraded(client)
    with holding(client, "halvodb.dat"):
        ran = client.run("--restore")
    assert ran.status == 4
    assert lines(ran.err)[-1].endswith(
        ": close the client and run dbupgrade --restore again; nothing was done")
    client.path("NewArbitrage.dat").write_bytes(b"\x93" * 4096)
    ran = client.run("--status")
    assert ran.status == 8
    assert [line for line in lines(ran.out)
            if line.startswith("NewArbitrage.dat: exists but cannot be ")]


def stamp_of_halvodb_fails(build, tmp_path):
    # A file that may not grow: the library's engine fails at the first
    # statement that needs room, and refuses the rest, the stamp too.
    client = Client(build, tmp_path, library="testing")
    ran = client.run(env={"HALVODB_TEST_MAX_PAGE_COUNT": "1"})
    assert ran.status == 5
    assert ran.out.endswith(b"Save db version fail." + FINISHED)
    # The cause follows, on screen and in the record: the code that the
    # library returned for the stamp (SQLite's SQLITE_FULL) and the room
    # left; and at the record's end a line for each failed statement.
    said = re.search(rb"\r?\ndbupgrade: the version stamp of halvodb\.dat, statement (\d+) of "
                     rb"its upgrade, failed: the library's Execute returned 13, so halvodb\.dat "
                     rb"does not count as upgraded; \d+ bytes are free on the volume of this "
                     rb"folder\r?\n", ran.err)
    assert said, ran.err
    record = client.path("dbupgrade.log").read_bytes()
    assert said[0].strip() in record
    assert re.search(rb"\n=== failed: halvodb\.dat, step 52, statement " + said[1] +
                     rb" of its upgrade, Execute returned 13\r?\n", record)
    assert client.path("halvodb.dat").read_bytes() == client.originals["halvodb.dat"]
    # NewArbitrage.dat got its new version: its copy is kept for --restore.
    assert version(client.path("NewArbitrage.dat")) == 5
    assert len(client.copies()) == 1
    # Until the next run, --status says so, and a batch file does not loop.
    ran = client.run("--status")
    assert ran.status == 8
    assert status_lines(ran.out)[-1] == "The last run from this version was put back (exit status 8)."
    # The cause gone, a run upgrades it.
    assert client.run().status == 0
    assert version(client.path("halvodb.dat")) == 52


ARB_OPEN_FAILED = "\n打开 NewArbitrage.dat 失败".encode("gbk")
ARB_STAMP_FAILED = "\n 更新 ArDB 更新号失败".encode("gbk")


def no_arbitrage_module(build, tmp_path):
    client = Client(build, tmp_path, databases=("halvodb.dat",))
    assert client.run("--status").status == 3
    ran = client.run()
    assert ran.status == 0
    assert ran.out.startswith(SAMPLE_VERSION_LINE + FINISHED + ARB_OPEN_FAILED + ARB_STAMP_FAILED)
    assert ran.out.endswith(ARB_STAMP_FAILED)
    assert not client.path("NewArbitrage.dat").exists()
    ran = client.run("--status")
    assert ran.status == 0
    assert "halvodb.dat: version 52, target version 52" in lines(ran.out)
    assert ("halvodb.dat is at its target version, and this desk has no NewArbitrage.dat to"
            " upgrade (exit status 0).") in lines(ran.out)


def a_damaged_arbitrage_database(build, tmp_path):
    client = Client(build, tmp_path)
    damaged = bytes(range(256)) * 16
    client.path("NewArbitrage.dat").write_bytes(damaged)
    ran = client.run()
    assert ran.status == 5
    assert ARB_OPEN_FAILED in ran.out and ran.out.endswith(ARB_STAMP_FAILED)
    assert client.path("NewArbitrage.dat").read_bytes() == damaged
    assert version(client.path("halvodb.dat")) == 52
    assert client.run("--status").status == 8


def ctrl_c_puts_back(build, tmp_path):
    client = Client(build, tmp_path, library="testing")
    paused = Paused(client, 40)
    paused.process.send_signal(signal.SIGINT)
    paused.go()
    ran = paused.finish()
    assert ran.status == 5
    assert FINISHED not in ran.out
    assert client.databases() == client.originals
    assert client.run("--status").status == 8
    assert client.run().status == 0


def a_cut_run_is_put_back_by_the_next(build, tmp_path):
    reference = clean_run(build, tmp_path)
    client = Client(build, tmp_path, library="testing")
    paused = Paused(client, 40)
    paused.process.kill()
    paused.finish()
    assert client.run("--status").status == 3
    ran = client.run()
    assert ran.status == 0
    assert ran.err.startswith(b"dbupgrade: halvodb.dat, left half upgraded by the run of ")
    assert dumps(client) == reference


def a_cut_run_changed_since(build, tmp_path):
    reference = clean_run(build, tmp_path)
    client = Client(build, tmp_path, library="testing")
    paused = Paused(client, 40)
    paused.process.kill()
    paused.finish()
    # Two writes: one alone after a cut cannot be told from the cut run's own
    # last statement.
    for write in ("create table written_by_the_client(x)",
                  "insert into written_by_the_client values(1)"):
        with contextlib.closing(sqlite3.connect(client.path("halvodb.dat"))) as db, db:
            db.execute(write)
    changed = client.path("halvodb.dat").read_bytes()
    ran = client.run()
    assert ran.status == 6
    assert b'"dbupgrade --restore"' in ran.err
    assert client.path("halvodb.dat").read_bytes() == changed
    assert client.run("--status").status == 6
    # A companion file beside the other database (4) counts after it.
    client.path("NewArbitrage.dat-journal").write_bytes(b"\0" * 512)
    assert client.run("--status").status == 6
    client.path("NewArbitrage.dat-journal").unlink()
    assert client.run("--restore").status == 0
    assert client.path("halvodb.dat").read_bytes() == client.originals["halvodb.dat"]
    [kept] = client.path("dbupgrade-data").glob("copies/*/replaced-by-restore/halvodb.dat")
    assert kept.read_bytes() == changed
    assert client.run().status == 0
    assert dumps(client) == reference
    assert client.run("--status").status == 0


def a_half_upgrade_left_while_the_client_holds_it(build, tmp_path):
    reference = clean_run(build, tmp_path)
    client = Client(build, tmp_path, library="testing")
    # The client takes a lock at statement 40, past the library's busy
    # timeout, and holds the file until the run has ended.
    ours, theirs = socket.socketpair()
    ours.settimeout(120)
    signals = ours.makefile("rb")
    process = client.start(env={"HALVODB_TEST_SIGNAL_FD": str(theirs.fileno()),
                                "HALVODB_TEST_BUSY_TIMEOUT_MS": "20",
                                "HALVODB_TEST_PAUSE_AT_LOCK": "40"},
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           pass_fds=[theirs.fileno()])
    theirs.close()
    try:
        assert signals.readline() == b"lock 40\n"
        with lock_held(client.path("halvodb.dat"), "IMMEDIATE"):
            ours.sendall(b"\n")
            assert signals.readline() == b"busy\n"
            out, err = process.communicate(timeout=300)
            assert process.returncode == 7
            assert client.run("--status").status == 7
    finally:
        signals.close()
        ours.close()
    assert [line for line in lines(err) if line.endswith(
        "so its half upgrade is left as it is: close the client and run dbupgrade again")]
    ran = client.run()
    assert ran.status == 0
    assert ran.err.startswith(b"dbupgrade: halvodb.dat, left half upgraded by the run of ")
    assert dumps(client) == reference


# ---------------------------------------------------------------- --status

def a_companion_file_beside_a_database(build, tmp_path):
    client = Client(build, tmp_path)
    # A journal that the engine would play back: a zeroed one it passes over.
    client.path("halvodb.dat-journal").write_bytes(b"left by the client " * 27)
    before = client.files()
    ran = client.run("--status")
    assert ran.status == 4
    assert "halvodb.dat-journal" in ran.out.decode()
    assert client.files() == before


def a_database_another_program_has_open(build, tmp_path):
    client = Client(build, tmp_path)
    with holding(client, "halvodb.dat"):
        before = client.files()
        ran = client.run("--status")
        assert ran.status == 4
        assert "halvodb.dat is open in" in ran.out.decode("gbk")
        assert client.files() == before


def status_runs_no_statement_and_makes_no_file(build, tmp_path):
    client = Client(build, tmp_path)
    before = client.files()
    assert client.run("--status").status == 3
    assert client.files() == before
    upgraded(client)
    before = client.files()
    assert client.run("--status").status == 0
    assert client.files() == before
    recording = recording_client(build, tmp_path / "recording", "query 1 0 row 28 6.8.3.1201")
    assert recording.run("--status", env=recording.env).status == 3
    calls = parse_calls((tmp_path / "recording" / "calls.log").read_bytes())
    assert calls and not [c for c in calls if c.op == "Execute"]


STATUS_EXAMPLES = (("文件夹：D:\\Trader", "运行一次会有改动（退出码 3）。"),
                   ("Folder: D:\\Trader", "A run would change something (exit status 3)."))


def the_status_example(build, tmp_path):
    client = Client(build, tmp_path)
    folder = client.windows_path() if build.windows else str(client.folder)
    for (text, desk, encoding), (first, last) in zip(desks(build, tmp_path), STATUS_EXAMPLES):
        ran = client.run("--status", env=desk)
        assert ran.status == 3
        # The example stops at the verdict; the result line follows it.
        shown = "".join(line + "\n" for line in status_lines(ran.out, encoding))
        assert shown == block(text, first, last).replace("D:\\Trader", folder)
    upgraded(client)
    assert status_lines(client.run("--status").out)[-2].startswith("The last run (process ")


# ---------------------------------------------------------------- the copies and --restore

def the_copies(build, tmp_path):
    client = Client(build, tmp_path)
    before = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None, microsecond=0)
    upgraded(client)
    [folder] = client.copies()
    made = datetime.datetime.strptime(folder.rsplit("-", 1)[0], "%Y%m%dT%H%M%SZ")
    assert before <= made <= datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    pid = re.search(r"process (\d+)", client.path("dbupgrade.log").read_text("gbk")).group(1)
    assert folder.rsplit("-", 1)[1] == pid
    copies = client.path("dbupgrade-data") / "copies" / folder
    # Beside the copies, the manifest that vouches for them.
    assert {p.name: p.read_bytes() for p in copies.iterdir()
            if p.name not in ("manifest", "progress")} == client.originals
    assert (copies / "manifest").is_file()
    assert (copies / "progress").is_file()


def three_runs_keep_their_copies(build, tmp_path):
    client = upgraded(Client(build, tmp_path))
    made = client.copies()
    for _ in range(3):
        # Step 51 runs again: each run copies halvodb.dat.
        assert client.run("51").status == 0
        made += [name for name in client.copies() if name not in made]
    assert len(made) == 4
    assert client.copies() == sorted(made[1:])


RESTORE_STARTS = ("dbupgrade：已用 ", "dbupgrade: halvodb.dat put back from")


def restore_puts_back_and_keeps_the_replaced(build, tmp_path):
    for (text, desk, encoding), start in zip(desks(build, tmp_path), RESTORE_STARTS):
        client = upgraded(Client(build, tmp_path / encoding))
        upgraded_files = client.databases()
        ran = client.run("--restore", env=desk)
        assert ran.status == 0
        assert client.databases() == client.originals
        [folder] = client.copies()
        kept = client.path("dbupgrade-data") / "copies" / folder / "replaced-by-restore"
        assert {p.name: p.read_bytes() for p in kept.iterdir()} == upgraded_files
        said = lines_in(ran.err, encoding)[0]
        assert re.fullmatch(pattern_of(example(text, start)), said), said
        ran = client.run("--restore", env=desk)
        assert ran.status == 8
        assert client.databases() == client.originals


# ---------------------------------------------------------------- the report

def the_report(build, tmp_path):
    client = Client(build, tmp_path)
    ran = client.run()
    assert ran.out == SAMPLE_VERSION_LINE + FINISHED
    # A start version: no version line; failed statements listed, the run
    # still stamped.
    ran = client.run("0")
    assert ran.status == 0
    assert not ran.out.startswith(b"dbversion")
    assert ran.out.count(b"Execute Sql fail") > 0 and FINISHED in ran.out
    assert version(client.path("halvodb.dat")) == 52


def the_report_is_gbk(build, tmp_path):
    ran = Client(build, tmp_path, databases=("halvodb.dat",)).run()
    assert "\n打开 NewArbitrage.dat 失败".encode("gbk") in ran.out


# ---------------------------------------------------------------- a start version

def a_start_version(build, tmp_path):
    client = Client(build, tmp_path)
    ran = client.run("31abc")
    assert ran.status == 0
    assert lines(ran.err)[0] == ("dbupgrade: halvodb.dat is at 28; starting at 31 skips steps 29 "
                                 "and 30")
    assert not ran.out.startswith(b"dbversion")
    assert [version(client.path(name)) for name in DATABASES] == [52, 5]


WARNING_STARTS = (("dbupgrade：halvodb.dat 的版本是 28", "dbupgrade：halvodb.dat 的版本是 52"),
                  ("dbupgrade: halvodb.dat is at 28", "dbupgrade: halvodb.dat is at 52"))


def warnings_of_a_start_version(build, tmp_path):
    for (text, desk, encoding), starts in zip(desks(build, tmp_path), WARNING_STARTS):
        warnings_of_a_start_version_on(build, tmp_path / encoding, text, desk, encoding, starts)


def warnings_of_a_start_version_on(build, root, text, desk, encoding, starts):
    client = Client(build, root)
    tables = dump(client.path("halvodb.dat"))
    ran = client.run("99", env=desk)
    assert ran.status == 0
    assert lines_in(ran.err, encoding)[0] == example(text, starts[0])
    # No step ran: only the version changed, and only NewArbitrage.dat, whose
    # steps ran, was copied.
    after = dump(client.path("halvodb.dat"))
    assert {k: v for k, v in after.items() if k != "verinfo"} == {
        k: v for k, v in tables.items() if k != "verinfo"}
    assert [version(client.path(name)) for name in DATABASES] == [52, 5]
    [folder] = client.copies()
    assert sorted(p.name for p in (client.path("dbupgrade-data") / "copies" / folder).iterdir()) == [
        "NewArbitrage.dat", "manifest", "progress"]
    ran = client.run("31", env=desk)
    assert ran.status == 0
    assert lines_in(ran.err, encoding)[0] == example(text, starts[1])


# ---------------------------------------------------------------- words, record, one at a time

VERSION_TEXTS = (("dbupgrade {version}（{bits} 位）",
                  "把 halvodb.dat 升级到版本 52，把 NewArbitrage.dat 升级到版本 5"),
                 ("dbupgrade {version} ({bits}-bit)",
                  "brings halvodb.dat to version 52 and NewArbitrage.dat to version 5"))


def the_version_text(build, tmp_path):
    client = Client(build, tmp_path, library=None)
    for (text, desk, encoding), (first, last) in zip(desks(build, tmp_path), VERSION_TEXTS):
        ran = client.run("--version", env=desk)
        assert ran.status == 0
        assert ran.out.decode(encoding) == block(text, first.format(version=VERSION,
                                                                    bits=build.bits), last)


def the_record(build, tmp_path):
    for text, desk, encoding in desks(build, tmp_path):
        client = Client(build, tmp_path / encoding)
        assert client.run(env=desk).status == 0
        assert client.run("--restore", env=desk).status == 0
        record = client.path("dbupgrade.log").read_bytes().decode("gbk").replace("\r\n", "\n")
        header = (pattern_of(example(text, "=== dbupgrade ")) + "\n" +
                  pattern_of(example(text, "=== computer ")))
        closing = pattern_of(example(text, "=== process 4242 ended"))
        runs = re.findall(rf"^(?:{header})\n(.*?)\n(?:{closing})$", record, re.M | re.S)
        assert len(runs) == 2, record
        # The run that loaded the library names it with its SHA-256; --restore
        # loads none.
        library = pattern_of(example(text, "=== library "))
        [(path, digest)] = re.findall(rf"^{library}$", runs[0], re.M)
        assert path.replace("\\", "/").endswith(f"client/{build.library_name}")
        assert digest == hashlib.sha256(build.library.read_bytes()).hexdigest()
        assert not re.search(rf"^{library}$", runs[1], re.M)
    # The words and --status write none.
    for args in (["--status"], ["--help"], ["--version"]):
        before = client.path("dbupgrade.log").read_bytes()
        client.run(*args)
        assert client.path("dbupgrade.log").read_bytes() == before


WAITING_STARTS = ("dbupgrade：这个文件夹里另一个 dbupgrade 正在运行",
                  "dbupgrade: another dbupgrade is running")


def one_run_at_a_time(build, tmp_path):
    for (text, desk, encoding), start in zip(desks(build, tmp_path), WAITING_STARTS):
        client = Client(build, tmp_path / encoding)
        with guard_held(client):
            process = client.start(env=desk, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
            waiting = read(process.stderr.readline()).decode(encoding).rstrip("\n")
        try:
            assert process.wait(timeout=300) == 0
        finally:
            process.stderr.close()
        assert re.fullmatch(pattern_of(example(text, start)), waiting), waiting
        assert [version(client.path(name)) for name in DATABASES] == [52, 5]


def ctrl_c_stops_the_wait(build, tmp_path):
    client = Client(build, tmp_path)
    with guard_held(client):
        process = client.start(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        assert process.stderr.readline().startswith(b"dbupgrade: another dbupgrade is running")
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=60)
        # Ended at once, while the other run still holds the folder.
        assert process.returncode == 4
    assert out == b""
    assert read(err).startswith(b"dbupgrade: Ctrl+C stopped the run while it waited")
    assert client.databases() == client.originals
    assert client.copies() == []


# ---------------------------------------------------------------- the batch file

def run_batch(client, batch, language="en"):
    """Runs `batch` in Wine's cmd as a desk's console would: on drive C:,
    after a command that failed (ERRORLEVEL 3), and on a Chinese desk under
    code page 936."""
    drive_c = Path(dict(part.split("=", 1) for part in client.build.emulator
                        if part.startswith("WINEPREFIX="))["WINEPREFIX"]) / "drive_c"
    env = dict(quiet_environment(), **({"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"}
                                       if language == "zh" else {}))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run([*client.build.emulator, "cmd", "/c",
                                 f"cmd /c exit 3 & {client.windows_path(batch)}"], cwd=drive_c,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                timeout=600, check=False).returncode
        out.seek(0)
        err.seek(0)
        return Ran(status, read(out.read()), read(err.read()))


def the_batch_file(build, text, client):
    """The text's batch file for `client`, its folder put in on its second line."""
    batch = block(text, "@echo off", "exit /b 8")
    assert batch.splitlines()[1] == "set folder=D:\\Trader"
    return batch.replace("set folder=D:\\Trader", f"set folder={client.windows_path()}").replace(
        "\n", "\r\n")


BATCH_ENDS = {
    "done": ("升级完成。", "Upgraded.", 0),
    "up to date": ("数据库已是最新，不需要升级。", "The databases are up to date: nothing to do.", 0),
}


def no_folder(client):
    folder = client.windows_path()
    return (f"在 {folder} 中没有找到 halvodb.dat。", f"There is no halvodb.dat in {folder}.", 8)


def problem(status):
    return (f"没有升级完成，退出码为 {status}，请按 README.txt 第四节处理。",
            f'Not upgraded: exit status {status}. See "Exit statuses" in README.txt.', status)


def later(client):
    return ("现在不能升级，什么都没改：请稍后再试。", "Not upgraded now, nothing changed: try again later.",
            4)


def person(client):
    return ("没有升级，什么都没改：需要人工处理，请把 dbupgrade.log 发给技术支持。",
            "Not upgraded, nothing changed: needs a person; send dbupgrade.log to support.", 8)


def without_a_version_row(client):
    with contextlib.closing(sqlite3.connect(client.path("halvodb.dat"))) as db, db:
        db.execute("delete from verinfo")


def a_stamp_that_fails(client):
    with contextlib.closing(sqlite3.connect(client.path("halvodb.dat"))) as db, db:
        db.execute("create trigger no_stamp before update on verinfo"
                   " begin select raise(abort, 'kept at its version'); end")


# Each desk the batch file meets: how it is made from the samples' client,
# the database the client holds open meanwhile, how the batch file ends, and
# how many runs it makes.
BATCH_DESKS = {
    "the samples": (None, None, lambda c: BATCH_ENDS["done"], 1),
    "upgraded": (upgraded, None, lambda c: BATCH_ENDS["up to date"], 0),
    "no NewArbitrage.dat": (lambda c: c.path("NewArbitrage.dat").unlink(), None,
                            lambda c: BATCH_ENDS["done"], 1),
    # --status finds it in use as a run would, and the batch file makes no run.
    "client open": (None, "halvodb.dat", later, 0),
    "a version that cannot be read": (without_a_version_row, None, person, 0),
    "a stamp that fails": (a_stamp_that_fails, None, lambda c: problem(5), 1),
    "no halvodb.dll": (lambda c: c.path("halvodb.dll").unlink(), None, lambda c: problem(1), 0),
    "no halvodb.dat": (lambda c: c.path("halvodb.dat").unlink(), None, no_folder, 0),
    "no such folder": (lambda c: shutil.rmtree(c.folder), None, no_folder, 0),
}


@pytest.mark.parametrize("language", ["zh", "en"])
@pytest.mark.parametrize("desk", list(BATCH_DESKS))
@pytest.mark.parametrize("build", WINDOWS, indirect=True)
def test_the_batch_file_of_the_text(build, tmp_path, desk, language):
    text = build.texts[0 if language == "zh" else 1]
    client = Client(build, tmp_path)
    make, held, ends, runs = BATCH_DESKS[desk]
    zh_end, en_end, status = ends(client)
    batch = tmp_path / "upgrade.bat"
    # Saved as ANSI, GBK under code page 936.
    batch.write_bytes(the_batch_file(build, text, client).encode("gbk"))
    if make is not None:
        make(client)
    record = client.path("dbupgrade.log")
    headers = record.read_bytes().count(b"=== dbupgrade ") if record.exists() else 0
    with holding(client, held) if held else contextlib.nullcontext():
        ran = run_batch(client, batch, language)
    end = zh_end if language == "zh" else en_end
    assert ran.status == status, ran.out
    assert ran.out.endswith((end + "\n").encode("gbk")), ran.out
    if desk != "no such folder":
        assert record.exists() or runs == 0
        made = record.read_bytes().count(b"=== dbupgrade ") if record.exists() else 0
        assert made - headers == runs
    if desk in ("the samples", "no NewArbitrage.dat"):
        assert version(client.path("halvodb.dat")) == 52
    if desk == "a stamp that fails":
        # Not stamped, and put back to what it was before the run.
        assert version(client.path("halvodb.dat")) == 28


@pytest.mark.parametrize("build", WINDOWS, indirect=True)
def test_the_batch_file_saved_as_utf8_garbles_its_chinese(build, tmp_path):
    chinese, english = build.texts
    assert '"编码"选 ANSI（中文 Windows' in chinese
    assert "上就是 GBK）。存成 UTF-8 时，其中的中文提示会显示成乱码" in chinese
    assert "as ANSI (GBK on a Chinese Windows), not UTF-8, or its Chinese lines come" in english
    client = upgraded(Client(build, tmp_path))
    batch = tmp_path / "upgrade.bat"
    batch.write_bytes(the_batch_file(build, chinese, client).encode("utf-8"))
    ran = run_batch(client, batch, "zh")
    end = BATCH_ENDS["up to date"][0]
    assert ran.status == 0
    assert ran.out.endswith(b"\n") and ran.out.rsplit(b"\n", 2)[-2].startswith(
        end.encode("utf-8")[:6])
    # A console of code page 936 shows these bytes as other characters.
    assert end.encode("gbk") not in ran.out
    assert end not in ran.out.decode("gbk", errors="replace")


@pytest.mark.parametrize("build", WINDOWS, indirect=True)
def test_what_to_send_to_support(build, tmp_path):
    client = upgraded(Client(build, tmp_path))
    for text in build.texts:
        assert "dbupgrade.log" in text
        commands = block(text, "dbupgrade --status > support.txt 2>&1",
                         "dbupgrade --version >> support.txt")
        batch = tmp_path / "support.bat"
        batch.write_bytes(f'cd /d "{client.windows_path()}"\n{commands}'.replace("\n", "\r\n")
                          .encode())
        assert run_batch(client, batch).status == 0
        support = read(client.path("support.txt").read_bytes())
        # The same but for the identity of the --status that the result names.
        assert without_run_identity(support) == without_run_identity(
            client.run("--status").out + client.run("--version").out)
        assert b"Both databases are at their target versions (exit status 0).\n" in support
        assert f"dbupgrade {VERSION} ({build.bits}-bit)\n".encode() in support
        client.path("support.txt").unlink()


# ---------------------------------------------------------------- the words

# Each word of the tool's, in the forms the text names and in other letter
# cases, and what it does in a client's folder on the samples.
WORDS = {
    "help": ["--help", "-h", "--h", "/h", "-?", "--?", "/?", "-help", "/help", "/H", "-HELP"],
    "version": ["--version", "-v", "--v", "/v", "-version", "/version", "-V", "/VERSION"],
    "status": ["--status", "/status", "/STATUS", "--Status"],
    "restore": ["--restore", "/restore", "/RESTORE"],
}


@pytest.mark.parametrize("build", EVERY, indirect=True)
def test_the_words_in_every_form_the_text_names(build, tmp_path):
    chinese, english = build.texts
    for words in (["-h、--h、/h、-?、--?、/?、-help、/help", "-v、--v、/v、-version、/version",
                   "--status、/status、--restore、/restore 都不分大小写（例如 /H、-V）"],):
        assert all(w in chinese for w in words)
    assert "also -h, --h, /h, -?, --?, /?, -help, /help" in english
    assert "also -v, --v, /v, -version," in english and "(such as /H or -V)" in english
    client = Client(build, tmp_path)
    before = client.files()
    for word in WORDS["help"]:
        ran = client.run(word)
        assert (ran.status, lines(ran.out)[0]) == (0, "Usage: dbupgrade [START_VERSION]"), word
    for word in WORDS["version"]:
        ran = client.run(word)
        assert (ran.status, lines(ran.out)[0]) == (0, f"dbupgrade {VERSION} ({build.bits}-bit)")
    # Neither touches a file, nor makes the record.
    assert client.files() == before
    for word in WORDS["status"]:
        ran = client.run(word)
        assert (ran.status, status_lines(ran.out)[-1]) == (
            3, "A run would change something (exit status 3)."), word
    for word in WORDS["restore"]:
        ran = client.run(word)
        assert ran.status == 8, word
        assert lines(ran.err)[-1].startswith("dbupgrade: no copy to put back")


# Two or more arguments: refused when one of them is a word of the tool's,
# all ignored otherwise.
ARGUMENTS = [
    (["--status", "now"], 2),
    (["--help", "me"], 2),
    (["31", "-v"], 2),
    (["--restore", "31"], 2),
    (["31", "32"], 0),
]


@pytest.mark.parametrize("build", EVERY, indirect=True)
@pytest.mark.parametrize("args, status", ARGUMENTS, ids=[" ".join(a) for a, _ in ARGUMENTS])
def test_words_come_alone(build, tmp_path, args, status):
    chinese, english = build.texts
    assert "它们只能单独使用：和其他参数一起给出时（例如 dbupgrade --status now），" in chinese
    assert "dbupgrade 31 32）全被忽略，照常从 halvodb.dat 记录的版本升级。" in chinese
    assert "arguments (such as dbupgrade --status now) they are refused with the" in english
    assert "dbupgrade 31 32) are all ignored, and the upgrade starts from the version" in english
    client = Client(build, tmp_path)
    before = client.files()
    ran = client.run(*args)
    assert ran.status == status
    if status == 2:
        assert lines(ran.err)[0].endswith("is one of the tool's words, which come alone; nothing "
                                          "was run")
        assert lines(ran.err)[1] == "Usage: dbupgrade [START_VERSION]"
        assert client.files() == before
    else:
        # From the version in halvodb.dat, as a run without arguments.
        assert ran.out == SAMPLE_VERSION_LINE + FINISHED


@pytest.mark.parametrize("build", EVERY, indirect=True)
@pytest.mark.parametrize("args", [["--help"], ["--version"], ["abc"], ["--status", "now"]])
def test_words_and_refusals_need_no_library_and_touch_no_file(build, tmp_path, args):
    assert ("--version 和被拒绝的命令行不加载 halvodb.dll，不改也不建任何文件。"
            in build.texts[0])
    assert "not load halvodb.dll and neither change nor make any file." in build.texts[1]
    client = Client(build, tmp_path, library=None)
    before = client.files()
    assert client.run(*args).status in (0, 2)
    assert client.files() == before


# ---------------------------------------------------------------- the claims

@dataclass(frozen=True)
class Claim:
    chinese: tuple  # words of the Chinese half, each on one line of it
    english: tuple  # the same of the English half
    builds: tuple
    check: object


CLAIMS = {
    # Before you run it
    "with a package of one build, the bitness must match": Claim(
        ("只含一个程序的 dbupgrade-{version}-win32.zip 和 dbupgrade-{version}-win64.zip 也仍然提供",
         "用它们时位数要和客户端一致；位数不对时，dbupgrade 什么都不改，退出码为 1"),
        ("The packages of one build, dbupgrade-{version}-win32.zip and",
         "bitness must match the client's; with the wrong build, dbupgrade"),
        WINDOWS, bitness_must_match),
    "SHA256SUMS names each ZIP with its SHA-256": Claim(
        ("SHA256SUMS 中，每一行是一个 ZIP", "文件的 SHA-256 值和文件名"),
        ("SHA256SUMS, published with the ZIPs, holds one line",
         "for each ZIP: its SHA-256 and its name"),
        WINDOWS, sums_name_the_zip),
    "the library from the tool's folder, the databases from the current one": Claim(
        ("dbupgrade 从它自己所在的文件夹加载 halvodb.dll，从不从当前文件夹加载；",
         "而数据库是在当前文件夹中打开的"),
        ("Two reasons: dbupgrade loads halvodb.dll from its own folder, never from",
         "the current folder; and it opens the databases in the current folder"),
        EVERY, library_from_the_tools_folder_databases_from_the_current_one),
    "not the client's folder": Claim(
        ("原因：这里没有 halvodb.dat，不是客户端的文件夹", "（dbupgrade 不在这里建任何文件）",
         "8  需要人工处理：不是客户端的文件夹"),
        ("no halvodb.dat here, so this is",
         "not the client's folder (dbupgrade makes no file here)",
         "8  the desk needs a person: not the client's folder"),
        EVERY, not_the_clients_folder),
    "close the client first": Claim(
        ("关闭客户端，包括通知区域（任务栏右下角）里的客户端图标",
         "选择退出。客户端还占用着数据库时，dbupgrade 什么都不改，退出码为 4",
         "并显示哪个文件正被占用（能查到时还显示是哪个程序）"),
        ("Close the client, its icon in the notification area (at the right of",
         "the client has a database open, dbupgrade changes nothing, ends with",
         "exit status 4 and says which file is open (and in which program,"),
        EVERY, a_database_open_in_the_client),
    "a user who may not write the folder": Claim(
        ("用有权修改客户端文件夹的 Windows 账户运行。没有这个权限时，dbupgrade 拒绝",
         "运行（退出码 8）或升级不成（退出码 5），数据库都保持原样"),
        ("that right dbupgrade refuses to run (exit status 8) or the upgrade",
         "fails (exit status 5); either way the databases are as they were"),
        LINUX, a_user_who_may_not_write_the_folder),
    # Running it
    "cd /d changes the drive too": Claim(
        ('cd /d "D:\\Trader"', "/d 让 cd 同时换到路径所在的盘"),
        ('cd /d "D:\\Trader"', "/d makes cd change the drive too"),
        WINDOWS, cd_d_changes_the_drive_too),
    "running again does no harm": Claim(
        ("只需运行一次。再运行也无妨：已是最新的数据库只重写", "一次版本号，内容不变，也不备份"),
        ("Once is enough. Running it again does",
         "no harm: a database that is up to date only gets",
         "again, its contents unchanged, and no copy is made"),
        EVERY, running_again_does_no_harm),
    "a double-clicked window waits for a key": Claim(
        ("双击 dbupgrade.exe 时，它在自己的窗口中运行，结束时显示",
         '"按任意键关闭此窗口"（其他 Windows 上是 "Press any key to close this window"）',
         "按任意键后窗口关闭"),
        ("Started by a double click, dbupgrade.exe runs in a window of its own",
         'and ends with "Press any key to close this window" ("按任意键关闭此窗口"',
         "on a Chinese Windows): the window closes at a key"),
        WINDOWS, a_double_click_waits_for_a_key),
    "the tool's own lines in the desk's language": Claim(
        ("dbupgrade 自己的提示在中文 Windows 上是中文，在其他 Windows 上是英文。",
         "报告（见第七节）和 dbupgrade.log 中以 === 开头的行在哪里都一样。",
         "引用的是中文 Windows 上显示的提示。"),
        ("dbupgrade's own lines are in Chinese on a Chinese Windows and in",
         'English on others. The report (see "The report") and the lines of',
         "dbupgrade.log that begin with === are the same everywhere.",
         "quotes the English lines, the Chinese half those of a Chinese Windows."),
        EVERY, lines_in_the_desks_language),
    "the summary line": Claim(
        ("最后一行是总结", "依次是每个数据库升级前后的版本、失败语句的条数、备份所在的文件夹和所用的"),
        ("then one summary line", "each database's version before and after, the number of failed"),
        EVERY, the_summary_line),
    "--status 0 after the run": Claim(
        ("核对：它的退出码为 0 表示两个数据库都已是最新",),
        ("check with dbupgrade --status: its exit status 0 means that both",),
        EVERY, status_zero_after_the_run),
    # Exit statuses
    "the first status that holds counts": Claim(
        ("出现时，按 1、7、6、8、4、5、3、0 的顺序取第一个",),
        ("When several hold, the first of 1, 7, 6, 8, 4, 5, 3, 0 counts",),
        EVERY, the_first_status_that_holds_counts),
    "1: the main upgrade above is done": Claim(
        ('客户端）。数据库没有改动；只有这一行写着"上面主数据库的升级已经完成"',
         "时，halvodb.dat 已经升级完成"),
        ('halvodb.dll (reinstall the client). The databases are not changed; only',
         'when that line says "the main upgrade above is done" has halvodb.dat'),
        EVERY, a_library_lost_after_the_main_upgrade),
    "2: a bad command line": Claim(
        ("2  命令行有误（见第九节）：什么都没有运行",),
        ('2  a bad command line (see "Help, version and other arguments"):', "nothing was run."),
        EVERY, a_bad_command_line),
    "3: --status until a run": Claim(
        ("3  只有 --status 用：需要运行一次 dbupgrade",),
        ("3  --status only: dbupgrade needs to run once",),
        EVERY, status_three_until_run),
    "8: a version that cannot be read": Claim(
        ("halvodb.dat 的版本读不出来（文件损坏，请联系技术支持）",),
        ("the version of halvodb.dat cannot be read (a damaged file: call",),
        EVERY, a_version_that_cannot_be_read),
    "8: no room for the copies": Claim(
        ("磁盘空间不够放备份（这一行写明需要", "多少字节）"),
        ("disk space for the copies (the line says how many bytes are needed)",),
        LINUX, no_room_for_the_copies),
    "4 and 8: --status and --restore": Claim(
        ("--status：需要人工处理（见第五节）", "有数据库打不开或读不出（客户端",
         "--restore：被拒绝，需要人工处理（没有备份可用来还原，或备份与 manifest 对不上）",
         "--restore：被拒绝，稍后再试（数据库正被占用，或还原之前被中止）"),
        ('--status: the desk needs a person (see "Checking"). --restore: refused,',
         "needs a person (no copy, or a copy that does not match its manifest).",
         '--status: try again later (see "Checking"). --restore: refused, try',
         "be opened or read (held by the client, damaged)"),
        EVERY, status_and_restore_refusals),
    "5: Save db version fail.": Claim(
        ('"Save db version fail."：halvodb.dat 的新版本号没有写进去。halvodb.dat 已是',
         "这次运行之前的样子（改动过的已用备份还原），退出码为 5",
         "前面的失败行不说明原因，原因在 dbupgrade 自己随后显示的一行里",
         "以及客户端文件夹所在的磁盘还有多少字节可用（0 字节就是磁盘满了）",
         "dbupgrade.log 的末尾还为每条失败的语句写一行",
         "消除原因（客户端打开着它、磁盘满了、文件损坏）后再运行一次",
         "5  有数据库没有写入新版本号", "退出码为 5 的运行只在", "另一个数据库写入了新版本号时留下备份",
         "--status 是 8，所以批处理不会一遍遍地重试",
         "上次从同一版本开始的升级失败、已还原（先在"),
        ('"Save db version fail.": the new version of halvodb.dat was not written.',
         "halvodb.dat is as it was before this run (put back from its copy where the",
         "run had changed it), exit status 5",
         "The failures above it do not say why. dbupgrade's own",
         "disk of the client's folder (0 bytes: the disk is full). At its end",
         "dbupgrade.log has a line for each statement that failed, with its step, its",
         "Remove the cause (the client holds the file, the disk is full, the file is",
         "5  a database did not get its new version", "a run that ends with 5 keeps its copies only when the",
         "other database got its new version, so that --restore can put it back",
         "remove it and run dbupgrade again. Until then --status ends with 8, so",
         "a batch file does not try again and again",
         "the last upgrade from the same version was put"),
        EVERY, stamp_of_halvodb_fails),
    "更新 ArDB 更新号失败 without NewArbitrage.dat": Claim(
        ('"更新 ArDB 更新号失败"：NewArbitrage.dat 的新版本号没有写进去',
         '前面有 "打开 NewArbitrage.dat 失败"，文件夹中也没有 NewArbitrage.dat',
         "这台电脑没有套利模块，之后列出的失败都是这个原因，不用处理，退出码为 0",
         "文件夹中没有 NewArbitrage.dat（这台电脑没有套利模块）时，halvodb.dat 升级完成后",
         "--status 就是 0"),
        ('"更新 ArDB 更新号失败" (the arbitrage version update failed): the new version',
         'After "打开 NewArbitrage.dat 失败" (opening it failed), with no',
         "NewArbitrage.dat in the folder: this desk has no arbitrage module, which",
         "--status ends with 0 once halvodb.dat is upgraded"),
        EVERY, no_arbitrage_module),
    "更新 ArDB 更新号失败 with NewArbitrage.dat": Claim(
        ("其他情况：NewArbitrage.dat 已是这次运行之前的样子，退出码为 5",
         "halvodb.dat 的升级不受影响", "dbupgrade --status 的退出码为 8"),
        ("Otherwise: NewArbitrage.dat is as it was before this run, exit status 5",
         "the upgrade of halvodb.dat", "dbupgrade --status ends with 8: call support"),
        EVERY, a_damaged_arbitrage_database),
    "5: Ctrl+C during an upgrade": Claim(
        ("升级中按 Ctrl+C：正在执行的语句结束后停止，没有写入新版本号的数据库用备份还原",
         "或升级被 Ctrl+C 停止"),
        ("Ctrl+C during an upgrade stops it once the statement in progress ends",
         "each database without its new version is put back, exit status 5"),
        LINUX, ctrl_c_puts_back),
    "a cut upgrade is put back by the next run": Claim(
        ("升级被打断（进程被结束、断电、窗口被关闭）时，下次运行先用备份",
         "还原那个数据库并说明这一点，再照常升级",
         "3  需要运行一次 dbupgrade（包括上次运行被打断、数据库还是那次运行留下的"),
        ("upgrade cut short (its process ended, the power cut, the window closed)",
         "is put back by the next run, which says so and then upgrades as usual",
         "3  dbupgrade needs to run once (the last run cut short, with the"),
        LINUX, a_cut_run_is_put_back_by_the_next),
    "6: a cut run changed since, then --restore": Claim(
        ("6  上次运行中途被打断", "改动过（多半是客户端运行过）：这次什么都没改。",
         "写到磁盘上，这时它也会说数据库被改动过。需要技术支持决定：通常运行",
         "dbupgrade --restore 用那次运行之前的备份还原，再运行 dbupgrade", "--status：同样是 6",
         "退出码（几种情况同时出现时，按 1、7、6、8、4、3、0 的顺序取第一个）"),
        ("6  the last run was cut short",
         "client ran): nothing was changed this time.",
         "far it went may not have reached the disk, and it says so too.",
         "Run dbupgrade --restore",
         "to put back the copies made before that run, then dbupgrade", "--status: the same, 6",
         "Its exit status (when several hold, the first of 1, 7, 6, 8, 4, 3, 0"),
        LINUX, a_cut_run_changed_since),
    "7: a half upgrade left": Claim(
        ("7  有数据库只升级了一半，暂时不能还原（客户端或其他程序占用着它，或者",
         "区域里的图标，再运行一次 dbupgrade：它先用备份还原数据库，再升级",
         "--status：占用着它时同样是 7；窗口被关闭、注销或关机之后"),
        ("7  a database is left half upgraded and cannot be put back yet (the",
         "the notification area included, and run dbupgrade again: it puts the",
         "upgrade. --status: the same, 7, while another program has it open;"),
        LINUX, a_half_upgrade_left_while_the_client_holds_it),
    # --status
    "--status changes nothing": Claim(
        ("它什么都不改：不运行任何升级语句，不建任何文件，也不写 dbupgrade.log",),
        ("and how the last run ended and what it left. It changes nothing: it runs",
         "no upgrade statement, makes no file and writes nothing to dbupgrade.log"),
        EVERY, status_runs_no_statement_and_makes_no_file),
    "the --status example": Claim(
        ("显示客户端文件夹的完整路径、两个数据库各是", "什么版本、运行一次会做什么、保留着哪些备份"),
        ("says the client's folder by its full",
         "path, where both databases stand, what a run would do, the copies kept"),
        EVERY, the_status_example),
    "4: a database another program has open": Claim(
        ("有数据库正被其他程序（多半是客户端）占用",),
        ("(most often the client) has a database open",),
        EVERY, a_database_another_program_has_open),
    "4: a companion file beside a database": Claim(
        ("-journal、-wal 或 -shm 文件（客户端还在运行，或写到一半停下了）",),
        ("-shm file lies beside a database (the client is running, or stopped in",),
        EVERY, a_companion_file_beside_a_database),
    # The copies and --restore
    "the copies' folder": Claim(
        ("每次运行在升级步骤改动一个数据库之前，先把它备份到",
         "dbupgrade-data\\copies\\<UTC 日期>T<UTC 时间>Z-<PID>\\"),
        ("Before its steps change a database, each run copies it into",
         "dbupgrade-data\\copies\\<UTC date>T<UTC time>Z-<process id>\\"),
        EVERY, the_copies),
    "the copies of three runs are kept": Claim(
        ("保留最近三次退出码", "为 0 的运行所做的备份，更早的自动删除"),
        ("three runs that ended with exit status 0 are kept, older ones are",),
        EVERY, three_runs_keep_their_copies),
    "--restore": Claim(
        ("dbupgrade --restore（也可写 /restore）把数据库还原到最近一次留下备份的那次运行",
         "被替换下来的文件不会删除，而是移到那个备份文件夹的 replaced-by-restore 中",
         "升级之后客户端写入的内容只在这些文件里。备份用来还原之后就用掉了，再运行 --restore",
         "会被拒绝（退出码 8）"),
        ("dbupgrade --restore (also /restore) puts back the databases as they were",
         "The files it replaces are not deleted but moved into replaced-by-restore",
         "them. Once put back, the copies are used up: --restore again is refused"),
        EVERY, restore_puts_back_and_keeps_the_replaced),
    # The report
    "the report": Claim(
        ('"dbversion: 28, product version: 6.8.3.1201"（给出起始版本时没有这一行）',
         '- halvodb.dat 升级结束时的 "Execute Finished!"',
         "一条语句失败不会中止运行。退出码为 0 时，数据库已是新版本，列出的每条失败"),
        ("(not when a start version is given)",
         '- "Execute Finished!" when the upgrade of halvodb.dat ends',
         "A failed statement does not stop the run. With exit status 0 the"),
        EVERY, the_report),
    "the report's Chinese is GBK": Claim(
        ("报告中的中文是 GBK 编码",), ("Its Chinese is in GBK",), EVERY, the_report_is_gbk),
    # A start version
    "a start version": Claim(
        ("dbupgrade 31 从第 31 步起做 halvodb.dat 的升级", "版本；NewArbitrage.dat 照常升级",
         "31abc 当作 31；没有数字的参数（例如 abc）被拒绝，退出码为 2"),
        ("dbupgrade 31 runs the upgrade of halvodb.dat from step 31 on, whatever",
         "non-digit: 31abc is 31; an argument without a digit (such as abc) is"),
        EVERY, a_start_version),
    "what a start version skips or repeats": Claim(
        ("起始版本使 halvodb.dat 跳过或重做某些步骤时，dbupgrade 先显示一行，再照样",
         "跳过的步骤不会做：起始版本为 52 或更大时一步都不做，只把版本号写成 52",
         "数据库（已是最新的，或起始版本使它一步都不做的）不备份"),
        ("When a start version makes halvodb.dat skip steps or take them again,",
         "Skipped steps are not done: from 52 or above no step runs, and only the",
         "database that only gets its version written (one up to date, or one that a",
         "start version leaves no step for) is not copied"),
        EVERY, warnings_of_a_start_version),
    # Help, version, record, one at a time
    "the version text": Claim(
        ("dbupgrade --version  显示版本和位数",),
        ("dbupgrade --version  the version and bitness",), EVERY, the_version_text),
    "the record": Claim(
        ("每次升级和 --restore 都把记录追加到客户端文件夹中的 dbupgrade.log",
         "版本、位数、PID、开始时间和命令行；第二行写明电脑名、用户和文件夹；加载",
         "halvodb.dll 之后有一行写明它的路径、大小、文件版本和 SHA-256；然后是这次运行",
         "显示的全部内容；最后一行写明退出码、结束时间和用时",
         "--status、--help 和 --version 不写记录"),
        ("Each upgrade and each --restore appends its record to dbupgrade.log in the",
         "start time and command line; a second with the computer's name, the user",
         "and the folder; once halvodb.dll is loaded, a line with its path, size, file",
         "exit status, the time it ended and how long it took",
         "--status, --help and --version write no record"),
        EVERY, the_record),
    "one run at a time": Claim(
        ("同一个文件夹中同时只运行一个 dbupgrade。后启动的一个显示",
         "等前一个结束后照常运行（前一个已升级完成时，它只重写版本号）"),
        ("One dbupgrade runs at a time in a folder. One started while another runs",
         "and runs once the other has ended"),
        EVERY, one_run_at_a_time),
    "Ctrl+C stops the wait": Claim(
        ("按 Ctrl+C 停止等待，这时什么都没有改动，退出码也是 4",),
        ("Ctrl+C stops the wait, and", "nothing has been changed then (exit status 4 too)"),
        EVERY, ctrl_c_stops_the_wait),
}


def claim_cases():
    for name, claim in CLAIMS.items():
        for build_name in claim.builds:
            yield pytest.param(name, build_name, id=f"{name}-{build_name}")


@pytest.mark.parametrize("claim, build", claim_cases(), indirect=["build"])
def test_the_desk_text_says_it_and_the_program_does_it(claim, build, tmp_path):
    chinese, english = build.texts
    bits = {"bits": build.bits, "other": 96 - build.bits, "version": VERSION}
    for words, half in ((CLAIMS[claim].chinese, chinese), (CLAIMS[claim].english, english)):
        for word in words:
            assert word.format(**bits) in half, word
    CLAIMS[claim].check(build, tmp_path)
