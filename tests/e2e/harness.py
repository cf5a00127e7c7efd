"""Runs the real dbupgrade in a fresh folder with a database library beside
it, reads back the calls it made on the recording library, and reads the
databases it left: the one harness of the end-to-end tests and the benchmark.

The CTest entries pass the build's paths in DBUPGRADE_* variables; the
benchmark, which runs outside CTest, names its own paths. Texts that the tool
hands to the library or prints are GBK bytes; tests write them in Chinese and
encode them with gbk().
"""
import contextlib
import hashlib
import os
import re
import select
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import zlib
from dataclasses import dataclass, field
from pathlib import Path


def _path(name):
    value = os.environ.get(name)
    return Path(value) if value else None


TOOL = _path("DBUPGRADE_TOOL")
# The tool's testing variant, which a desk runs: the tool but for its
# patience, which it reads from IN_USE_PATIENCE and GUARD_PATIENCE.
TESTING_TOOL = _path("DBUPGRADE_TESTING_TOOL")
RECORDING_LIB = _path("DBUPGRADE_RECORDING_LIB")
NO_FACTORY_LIB = _path("DBUPGRADE_NO_FACTORY_LIB")
SQLITE_LIB = _path("DBUPGRADE_SQLITE_LIB")
# The SQLite-backed library with the switches that bring about faults.
SQLITE_TESTING_LIB = _path("DBUPGRADE_SQLITE_TESTING_LIB")
SAMPLES = _path("DBUPGRADE_SAMPLES") or Path(__file__).resolve().parents[2] / "samples"
GOLDEN = Path(__file__).parent / "golden"
# Every main statement in run order from step 29, the stamp last; the nth is the nth Execute.
MAIN_STATEMENTS = GOLDEN.joinpath("main_statements.gbk").read_bytes().split(b"\n")[:-1]
MAIN_STAMP_AT = len(MAIN_STATEMENTS)
# The arbitrage sample is at version 2: its Executes are the columns of 3 to 5, then the stamp.
ARB_COLUMN_STATEMENTS = [
    b"alter table arorder add detail varchar(500) default '-';",
    b"ALTER TABLE ArLegOrder ADD  ValidDate INTEGER DEFAULT 0;",
    b"alter table ArLegOrder add cancelpos integer default 0;",
    b"alter table ArLegOrder add TotalPirce double default 0.00;",
    b"alter table ArLegOrder add TotalVolume integer default 0;",
    b"alter table ArOrder add TradeSpread double default 0.00;",
]
# Windows builds only: the recording library of the other bitness, and the
# objdump that reads the tool's imports.
OTHER_BITNESS_LIB = _path("DBUPGRADE_OTHER_BITNESS_LIB")
OBJDUMP = os.environ.get("DBUPGRADE_OBJDUMP") or None
# Holds the tool's run guard of its current folder until its input ends.
GUARD_HOLDER = _path("DBUPGRADE_GUARD_HOLDER")
# Windows builds only: a halvodb.dll that needs a DLL no desk has, and one
# that needs a DLL of the Microsoft C++ runtime.
MISSING_DEPENDENCY_LIB = _path("DBUPGRADE_MISSING_DEPENDENCY_LIB")
MISSING_RUNTIME_LIB = _path("DBUPGRADE_MISSING_RUNTIME_LIB")
# Windows builds only: the test library built for the Microsoft C++ ABI.
MSVC_ABI_LIB = _path("DBUPGRADE_MSVC_ABI_LIB")
# Windows builds only: a program that holds a database open or locked through
# the engine of halvodb.dll, and the relay of the testing library's pipe.
DATABASE_HOLDER = _path("DBUPGRADE_DATABASE_HOLDER")
SIGNAL_RELAY = _path("DBUPGRADE_SIGNAL_RELAY")
# Windows builds only: sends a process the console's close, logoff or shutdown.
CONSOLE_EVENT_SENDER = _path("DBUPGRADE_CONSOLE_EVENT_SENDER")
# The project's version, which --version prints.
VERSION = os.environ.get("DBUPGRADE_VERSION")
EMULATOR = [part for part in os.environ.get("DBUPGRADE_EMULATOR", "").split(";") if part]
ON_WINDOWS = TOOL is not None and TOOL.suffix.lower() == ".exe"
LIBRARY_NAME = "halvodb.dll" if ON_WINDOWS else "libhalvodb.so"


def give_children_default_signals():
    """Every program that this process starts from now on begins with the
    default dispositions of SIGINT, SIGTERM, SIGHUP and SIGPIPE and no signal
    blocked, whatever this process was given: a test run started with SIGINT
    ignored (a background job of a script is) would pass that on, and a
    program that had no handler of its own yet would never be stopped. SIGINT
    gets Python's own handler here, which a started program sees as the
    default; SIGPIPE, which Python ignores, subprocess sets back in each child."""
    signal.signal(signal.SIGINT, signal.default_int_handler)
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


MAIN_QUERY = b"select dbversion,productver from verinfo;"
MAIN_STAMP = b"update verinfo set dbversion=52;"
ARB_QUERY = b"select dbversion from verinfo;"
ARB_STAMP = b"update verinfo set dbversion=5"
OPEN_ARB_FAILED = "\n打开 NewArbitrage.dat 失败"
# How the waiting line ends, after the holder when it is named.
WAITING_END = (b"; waiting for it to finish (waits at most 10 minutes; Ctrl+C stops waiting;"
               b" nothing has been touched)\n")
RUN_GUARD_WAITING = b"dbupgrade: another dbupgrade is running in this folder" + WAITING_END
# The run record each run keeps beside the databases.
RECORD_NAME = "dbupgrade.log"
# The lock file of the folder's guard, which every run makes.
LOCK_NAME = "dbupgrade.lock"
# The tool's own folder, which holds the run's state.
DATA_FOLDER = "dbupgrade-data"
# What a run leaves beside the databases.
RUN_FILES = [RECORD_NAME, LOCK_NAME, DATA_FOLDER]
# How long, in milliseconds, the testing variant looks again at a database in
# use: briefly, once, on a desk unless its test says otherwise; a test of the
# patience itself passes REAL_PATIENCE, the tool's own seconds.
IN_USE_PATIENCE = "DBUPGRADE_TEST_IN_USE_PATIENCE_MS"
SHORT_PATIENCE = {IN_USE_PATIENCE: "200"}
REAL_PATIENCE = {IN_USE_PATIENCE: ""}
# How long, in milliseconds, the testing variant waits for another run to let
# go of the folder's guard: the tool's 10 minutes unless a test sets it.
GUARD_PATIENCE = "DBUPGRADE_TEST_GUARD_PATIENCE_MS"
# A test preset that runs a loop over every statement on a fixed sample of
# them sets the sample's step here; one that sets none tries every statement.
STATEMENT_STEP = int(os.environ.get("DBUPGRADE_STATEMENT_STEP") or 1)


def statements_to_try(count, boundaries=()):
    """The statements, counted from 1 to `count`, that a loop over every
    statement tries: all of them, or with STATEMENT_STEP at N the first, every
    Nth after it, `boundaries` and the last."""
    return sorted(set(range(1, count + 1, STATEMENT_STEP)) | set(boundaries) | {count})


def shown_time(seconds):
    """The local time of `seconds` from 1970 as the tool shows every time,
    with its offset from UTC, in this process's zone (TZ), which the tool is
    given, and Wine with it."""
    import datetime
    text = datetime.datetime.fromtimestamp(seconds).astimezone().strftime("%Y-%m-%d %H:%M:%S %z")
    return text[:-2] + ":" + text[-2:]


def copy_folder_time(name):
    """The seconds from 1970 that a copy folder's name holds, UTC, in the
    form that the tool gives ("20261218T110000Z-4242") or the one that earlier
    copies of it gave ("20261218-110000-4242")."""
    import calendar
    stamp = name.rsplit("-", 1)[0]
    return calendar.timegm(time.strptime(stamp, "%Y%m%dT%H%M%SZ" if "T" in stamp
                                         else "%Y%m%d-%H%M%S"))


def started_in_record(desk, pid):
    """The local time at which the record's header says that process `pid`
    (text) started."""
    record = (desk.work / RECORD_NAME).read_bytes()
    return re.search(rb"=== dbupgrade \S+ \d+-bit, process " + pid.encode() +
                     rb", started ([^,]*), command line: ", record)[1].decode()


def put_back_line(started, database):
    """What a run says when it puts back `database`, left half upgraded by a
    cut run that started at `started` (bytes)."""
    return (b"dbupgrade: " + database.encode() + b", left half upgraded by the run of " + started +
            b", was put back as it was before that run; this run upgrades it\n")


def no_guard_line(reason):
    """What a copy says on standard error when it cannot take the folder's guard."""
    return (f"dbupgrade: cannot guard this folder against a second copy ({reason}); "
            "nothing was done\n").encode()


def no_record_line(reason):
    """What a run says on standard error when it can keep no record."""
    return (f"dbupgrade: cannot keep the run record {RECORD_NAME} in this folder ({reason}); "
            "the run goes on without it\n").encode()


def record_failed_line(reason):
    """What a run says on standard error, once, when its record cannot be written."""
    return (f"dbupgrade: cannot write the run record {RECORD_NAME} ({reason}); "
            "the run goes on without it\n").encode()


def gbk(text):
    return text.encode("gbk")


def console(text):
    """The bytes that formatted printing of `text` puts on standard output."""
    data = gbk(text) if isinstance(text, str) else text
    return data.replace(b"\n", b"\r\n") if ON_WINDOWS else data


def pe_bits(data):
    """The bitness of the machine that a PE file's header names, or None."""
    if data[:2] != b"MZ":
        return None
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0":
        return None
    return {0x14C: 32, 0x8664: 64}.get(struct.unpack_from("<H", data, offset + 4)[0])


# The locale's variables, which choose the language of the tool's own lines
# (and, under Wine, the desk's language and code page).
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG")


def quiet_environment():
    """This process's environment, with Wine's own messages turned off, in
    English whatever the test machine's own locale: LANG=C.UTF-8 and no other
    locale variable. Its UTF-8 is how Wine reads the arguments that Python
    passes, as UTF-8 bytes. A test that runs the tool in Chinese sets its own."""
    environment = {name: value for name, value in os.environ.items()
                   if name not in LOCALE_VARIABLES}
    return dict(environment, LANG="C.UTF-8", WINEDEBUG="-all")


_ESCAPES = {ord("\\"): b"\\", ord("t"): b"\t", ord("r"): b"\r", ord("n"): b"\n"}


def _unescape(field_bytes):
    out = bytearray()
    i = 0
    while i < len(field_bytes):
        if field_bytes[i] == 0x5C and i + 1 < len(field_bytes):
            out += _ESCAPES[field_bytes[i + 1]]
            i += 2
        else:
            out.append(field_bytes[i])
            i += 1
    return bytes(out)


@dataclass
class Call:
    """One call the tool made on the recording library."""
    target: str  # "create", a connection number, or a result such as "r1"
    op: str
    args: list = field(default_factory=list)  # bytes, unescaped


def parse_calls(log):
    """The calls of a recording library's log, in order."""
    calls = []
    for line in log.split(b"\n"):
        if line:
            fields = [_unescape(f) for f in line.split(b"\t")]
            calls.append(Call(fields[0].decode(), fields[1].decode(), fields[2:]))
    return calls


# The summary line that ends a run that went past its checked start, on
# standard error and in the record, after a line feed of its own: in English,
# or in Chinese in UTF-8 or GBK.
def _either(*texts):
    return b"(?:" + b"|".join(re.escape(t) for t in texts) + b")"


SUMMARY = re.compile(rb"\r?\ndbupgrade" + _either(b": ", "：".encode(), "：".encode("gbk")) +
                     rb"halvodb\.dat [^\n]*" + _either(b" s", "秒".encode(), "秒".encode("gbk")) +
                     rb"\r?\n\Z")


# The record's line, at its end, for each statement that failed: the
# database, the step, the statement's number in that database's upgrade and
# what the library's Execute returned.
FAILED_STATEMENT = re.compile(rb"=== failed: (\S+), step (-?\d+), statement (\d+) of its upgrade, "
                              rb"Execute returned (-?\d+)\r?\n")


def failed_statements(record):
    """The failed statements that the record `record` (bytes) lists, as
    (database, step, statement, code), in its order."""
    return [(m[1].decode(), int(m[2]), int(m[3]), int(m[4]))
            for m in FAILED_STATEMENT.finditer(record)]


# What a run says, on standard error and in the record, when a database's
# stamp fails: the statement, the code the library's Execute returned,
# whether the database is read-only and the room left on the folder's
# volume, in English.
STAMP_FAILED = re.compile(rb"\r?\ndbupgrade: the version stamp of (\S+), statement (\d+) of its "
                          rb"upgrade, failed: the library's Execute returned (-?\d+), so \1 does "
                          rb"not count as upgraded(; \1 is read-only)?; (\d+) bytes are free on "
                          rb"the volume of this folder\r?\n")


def stamp_failures(err):
    """`err` without the lines that say a stamp failed, and for each such
    line (database, statement, code, free bytes, whether it is read-only)."""
    found = [(m[1].decode(), int(m[2]), int(m[3]), int(m[5]), m[4] is not None)
             for m in STAMP_FAILED.finditer(err)]
    return STAMP_FAILED.sub(b"", err), found


# What a run says when it cannot look at every process's open files (those of
# other users, when it is not root's) and goes on.
UNSEEN = re.compile(rb"dbupgrade: cannot see every program that may have \S+ open \([^\n]*\); "
                    rb"going on\r?\n")


def without_unseen(err):
    """`err` without the line that says some processes could not be looked at."""
    return UNSEEN.sub(b"", err)


def split_summary(text):
    """`text` without the summary line that ends it, and that line (b"" for none)."""
    found = SUMMARY.search(text or b"")
    return (text, b"") if found is None else (text[:found.start()], found.group().strip())


# The result line that ends --status's output: the marker, then words of
# [A-Za-z0-9._:-] alone.
RESULT_LINE = re.compile(rb"(?:\A|(?<=\n))dbupgrade-result(?: [a-z_]+=[A-Za-z0-9._:-]+)+"
                         rb"\r?\n\Z")


def split_result(out):
    """--status's output without the result line that ends it, and that line
    without its line end (b"" for none)."""
    found = RESULT_LINE.search(out or b"")
    return (out, b"") if found is None else (out[:found.start()], found.group().rstrip())


@dataclass
class Result:
    status: int
    out: bytes  # --status's, without its result line
    err: bytes  # without the summary line
    calls: list
    summary: bytes = b""
    result: bytes = b""  # --status's result line

    def on(self, target, op=None):
        return [c for c in self.calls if c.target == str(target) and (op is None or c.op == op)]

    def executed(self, connection):
        return [c.args[0] for c in self.on(connection, "Execute")]


class Desk:
    """A fresh folder holding the tool, a library beside it and the databases."""

    def __init__(self, root, library="recording", tool=None, bin_name="bin", work_name="work"):
        """`library` is "recording", "sqlite", "no-factory", "msvc-abi", a library's path,
        or None for none; `tool` is the build's testing variant of the tool (or,
        without one, the tool) unless given; the tool's folder and the client's
        are `bin_name` and `work_name` in `root`."""
        tool = Path(tool or TESTING_TOOL or TOOL)
        self.root = Path(root)
        self.bin = self.root / bin_name
        self.work = self.root / work_name
        self.bin.mkdir(parents=True)
        self.work.mkdir()
        self.tool = self.bin / tool.name
        shutil.copy2(tool, self.tool)
        self.log = self.root / "calls.log"
        self.script_file = self.root / "script.txt"
        libraries = {"recording": RECORDING_LIB, "sqlite": SQLITE_LIB, "no-factory": NO_FACTORY_LIB,
                     "msvc-abi": MSVC_ABI_LIB}
        if isinstance(library, str):
            if libraries.get(library) is None:
                raise ValueError(f"no library {library!r} in this build")
            library = libraries[library]
        if library is not None:
            shutil.copy2(library, self.bin / LIBRARY_NAME)
        # A library that keeps no files still runs in a client's folder,
        # which the tool checks by its halvodb.dat.
        if library is None or library not in (SQLITE_LIB, SQLITE_TESTING_LIB):
            (self.work / "halvodb.dat").touch()

    def script(self, *rules):
        """Rules for the recording library, as str or GBK bytes."""
        data = b"".join((r.encode() if isinstance(r, str) else r) + b"\n" for r in rules)
        self.script_file.write_bytes(data)

    def sample(self, name, sql=None):
        """Builds work/<name> from samples/<name minus .dat>.sql, or from `sql`."""
        path = self.work / name
        source = sql if sql is not None else (SAMPLES / (Path(name).stem + ".sql")).read_text("utf-8")
        with sqlite3.connect(path) as db:
            db.executescript(source)
        db.close()
        return path

    def environment(self, env=None):
        environment = dict(quiet_environment(), HALVODB_LOG=str(self.log), **SHORT_PATIENCE)
        if self.script_file.exists():
            environment["HALVODB_SCRIPT"] = str(self.script_file)
        environment.update(env or {})
        return environment

    def start(self, *args, cwd=None, env=None, prefix=(), **popen):
        """Starts the tool in work/ (or `cwd`), behind `prefix` (setpriv,
        valgrind); `popen` goes to subprocess.Popen."""
        environment = self.environment(env)
        if prefix and Path(prefix[0]).name == "strace":
            # The leak checker cannot run under ptrace, and says so with its exit status.
            environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        return subprocess.Popen([*prefix, *EMULATOR, str(self.tool), *args], cwd=cwd or self.work,
                                env=environment, **popen)

    def run(self, *args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600, **start):
        """Runs the tool to its end; output is captured unless given a file."""
        if self.log.exists():
            self.log.unlink()
        # Output goes through files, not pipes: under Wine, the server and
        # services that a program's start brings up inherit its standard
        # handles and would hold a pipe open for seconds after the tool ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = self.start(*args, stdout=out if stdout is subprocess.PIPE else stdout,
                                 stderr=err if stderr is subprocess.PIPE else stderr, **start)
            try:
                process.wait(timeout=timeout)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            out.seek(0)
            err.seek(0)
            printed = out.read() if stdout is subprocess.PIPE else None
            complained, summary = split_summary(err.read() if stderr is subprocess.PIPE else None)
            printed, result = split_result(printed) if "--status" in args else (printed, b"")
            return Result(process.returncode, printed, complained, self.calls(), summary, result)

    def calls(self):
        return parse_calls(self.log.read_bytes()) if self.log.exists() else []


def query_db(path, sql, params=()):
    with sqlite3.connect(path) as db:
        rows = db.execute(sql, params).fetchall()
    db.close()
    return rows


def columns(path, table):
    return [row[1] for row in query_db(path, f"pragma table_info({table})")]


def version(path):
    """The dbversion of the first row of verinfo."""
    return query_db(path, "select dbversion from verinfo")[0][0]


def integrity(path):
    return query_db(path, "pragma integrity_check")


def caption_count(path, list_id, name):
    """How many rows of list `list_id` in listcolumns carry the caption `name`."""
    return query_db(path, "select count(*) from listcolumns where listid=? and name=?",
                    (list_id, name))[0][0]


def dump(path):
    """Every table's schema and rows, in a stable order."""
    tables = query_db(path, "select name, sql from sqlite_master where type='table' order by name")
    return {name: (sql, sorted(query_db(path, f"select * from [{name}]"), key=repr))
            for name, sql in tables}


def desk_on_samples(root, library="sqlite"):
    """A desk whose library is `library` (as for Desk) and whose databases are
    built from the samples: halvodb.dat at version 28, NewArbitrage.dat at 2."""
    desk = Desk(root, library)
    desk.sample("halvodb.dat")
    desk.sample("NewArbitrage.dat")
    return desk


def desk_files(desk):
    """Every file of the desk with its bytes: the tool's, the databases, any log."""
    return {p.relative_to(desk.root): p.read_bytes() for p in desk.root.rglob("*") if p.is_file()}


# Holds a lock on a database until its standard input closes.
# "DEFERRED READING" holds a shared lock: a transaction that has read.
LOCK_HOLDER = r"""
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
kind, _, reading = sys.argv[2].partition(" ")
db.execute("BEGIN " + kind)
if reading:
    db.execute("select count(*) from verinfo").fetchall()
print("locked", flush=True)
sys.stdin.read()
db.execute("ROLLBACK")
"""


def change_counter(path):
    """The change counter in the header of the database at `path`."""
    return struct.unpack(">I", Path(path).read_bytes()[24:28])[0]


def write_progress(folder, database, next_statement, step, counter, size=0):
    """The progress file that the tool keeps in a copy folder, for a folder
    made by hand: its first slot, the second left empty."""
    text = (f"dbupgrade-progress 1\nsequence 1\ndatabase {database}\nnext {next_statement}\n"
            f"step {step}\ncounter {'none' if counter is None else counter}\nsize {size}\n")
    text += f"~{zlib.crc32(text.encode()):08x}\n"
    slot = text.encode().ljust(4096, b"\0")
    # Sequence 1 goes to the second block.
    (Path(folder) / "progress").write_bytes(bytes(4096) + slot)


def write_as_the_client(path):
    """Two writes to the database at `path`, as the client makes them. One
    write alone after a cut cannot be told from the cut run's own last
    statement, which committed before its progress was written."""
    query_db(path, "create table written_by_the_client(x)")
    query_db(path, "insert into written_by_the_client values(1)")


def write_manifest(folder, closed=()):
    """The manifest that the tool writes in a copy folder, for a folder made
    by hand: a copy record for each file in it, and a closing record (stamped)
    for each database named in `closed`."""
    def sealed(payload):
        return f"{payload} ~{zlib.crc32(payload.encode()):08x}\n"
    text = sealed("dbupgrade-copies 1 4242 1767346200")
    for path in sorted(p for p in Path(folder).iterdir()
                       if p.is_file() and p.name not in ("manifest", "progress")):
        data = path.read_bytes()
        text += sealed(f"copy {path.name} {len(data)} {hashlib.sha256(data).hexdigest()}")
    for name in closed:
        text += sealed(f"closed {name} stamped")
    (Path(folder) / "manifest").write_text(text)


@contextlib.contextmanager
def lock_held(path, kind):
    """A lock of `kind` on the database at `path`, held until the block ends:
    by Python's sqlite3, or in the Windows builds by a Windows program through
    the engine of halvodb.dll, with SQLite's share modes and locks as a client
    on the desk takes them (there `kind` may also be "OPEN", the file open and
    no lock kept, or "UNSHARED", the file open and shared with nobody)."""
    if ON_WINDOWS:
        command = [*EMULATOR, str(DATABASE_HOLDER), path.name, kind]
    else:
        command = [sys.executable, "-c", LOCK_HOLDER, str(path), kind]
    holder = subprocess.Popen(command, cwd=path.parent, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, env=quiet_environment())
    try:
        assert holder.stdout.readline().rstrip() == b"locked"
        yield holder
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)


class _RelayLines:
    """The relay's standard output, read with a deadline like the socket's."""

    def __init__(self, relay, timeout):
        self.relay = relay
        self.stream = relay.stdout
        self.timeout = timeout
        self.buffer = b""

    def _more(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([self.stream], [], [], left)[0]:
            raise TimeoutError("no word from the testing library")
        data = os.read(self.stream.fileno(), 4096)
        self.buffer += data
        return data != b""

    def readline(self):
        deadline = time.monotonic() + self.timeout
        while b"\n" not in self.buffer and self._more(deadline):
            pass
        line, found, self.buffer = self.buffer.partition(b"\n")
        return line + found

    def read(self):
        """All the lines to the end. A library that never opened the pipe (no
        line to write) leaves the relay waiting for it, until its input ends."""
        self.relay.stdin.close()
        deadline = time.monotonic() + self.timeout
        while self._more(deadline):
            pass
        data, self.buffer = self.buffer, b""
        return data


class Signals:
    """The testing library's channel to the test: the lines it writes (busy,
    pause N, query N) come from `lines`, and go() lets a paused run on. On
    Linux a socket whose other end the tool inherits (HALVODB_TEST_SIGNAL_FD);
    in the Windows builds a named pipe (HALVODB_TEST_SIGNAL_PIPE) served by the
    relay under the tests' Wine server."""

    TIMEOUT = 120

    def __init__(self):
        if ON_WINDOWS:
            self.name = rf"\\.\pipe\halvodb-test-{uuid.uuid4().hex}"
            self.relay = subprocess.Popen([*EMULATOR, str(SIGNAL_RELAY), self.name],
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          env=quiet_environment())
            self.lines = _RelayLines(self.relay, self.TIMEOUT)
            assert self.lines.readline() == b"ready\n"
            self.pass_fds = ()
            self.variables = {"HALVODB_TEST_SIGNAL_PIPE": self.name}
        else:
            self.ours, self.theirs = socket.socketpair()
            self.ours.settimeout(self.TIMEOUT)
            self.lines = self.ours.makefile("rb")
            self.pass_fds = (self.theirs.fileno(),)
            self.variables = {"HALVODB_TEST_SIGNAL_FD": str(self.theirs.fileno())}

    def start(self, desk, env=None, **popen):
        """Starts the tool on `desk` with the channel and `env`, its output in
        pipes unless `popen` says otherwise."""
        popen = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **popen}
        process = desk.start(env={**self.variables, **(env or {})}, pass_fds=self.pass_fds, **popen)
        if not ON_WINDOWS:
            self.theirs.close()
        return process

    def go(self):
        if ON_WINDOWS:
            self.relay.stdin.write(b"\n")
            self.relay.stdin.flush()
        else:
            self.ours.sendall(b"\n")

    def close(self):
        if ON_WINDOWS:
            if not self.relay.stdin.closed:
                self.relay.stdin.close()
            self.relay.wait(timeout=60)
            self.relay.stdout.close()
        else:
            self.lines.close()
            self.ours.close()


@contextlib.contextmanager
def guard_held(folder, *args, prefix=()):
    """The run guard of `folder`, held by the holder program until the block ends."""
    holder = subprocess.Popen([*prefix, *EMULATOR, str(GUARD_HOLDER), *args], cwd=folder,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              env=quiet_environment())
    try:
        assert holder.stdout.readline().rstrip() == b"held"
        yield holder
    finally:
        if holder.poll() is None:
            holder.stdin.close()
        holder.wait(timeout=120)


def build_locale(folder, name, charmap="UTF-8"):
    """Builds the Unix locale `name`.`charmap` in `folder` from the system's
    locale sources: Wine takes a desk's interface language and code page from
    it."""
    built = subprocess.run(["localedef", "-i", name, "-f", charmap,
                            str(folder / f"{name}.{charmap}")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    assert (folder / f"{name}.{charmap}").is_dir(), (
        f"localedef could not build {name}.{charmap} (the locales package gives its "
        f"sources): {built.stdout.decode(errors='replace')}")


def chinese_wine_desk(place):
    """The locale variables of a Chinese desk under Wine, interface language
    and code page 936, from a Chinese Unix locale built under `place`."""
    locales = place / "locales"
    locales.mkdir()
    build_locale(locales, "zh_CN")
    return {"LANG": "zh_CN.UTF-8", "LOCPATH": str(locales)}


def line_said(process, timeout=300):
    """The next line `process` writes on its standard output, read with a
    deadline: under Wine the pipe may stay open after the program ends."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        assert left > 0 and select.select([process.stdout], [], [], left)[0], line
        part = os.read(process.stdout.fileno(), 1)
        assert part, line
        line += part
    return line.decode("utf-8").rstrip("\r\n")


def screen_of_a_double_click(emulator, place, explorer, program, folder):
    """What `program`'s window shows, its words on one line, when the
    explorer.exe test program `explorer` starts it in `folder` as a double
    click does, in a console window of its own, and answers its prompt with
    a key once it waits for one; the window's program must end with 0."""
    with wine_on_a_display(emulator, place) as wine:
        process = subprocess.Popen([*wine, str(explorer), "own", str(program)], cwd=folder,
                                   env=quiet_environment(), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
        try:
            assert line_said(process) == "started"
            process.stdin.write(b"watch\n")
            process.stdin.flush()
            assert line_said(process) == "waiting"
            screen = " ".join(line_said(process).split())
            process.stdin.write(b"key\nend\n")
            process.stdin.flush()
            assert line_said(process) == "exit 0"
        finally:
            process.stdin.close()
            process.wait(timeout=120)
            process.stdout.close()
    return screen


@contextlib.contextmanager
def wine_on_a_display(emulator, place):
    """The Wine command `emulator` run on a virtual display of its own, in a
    prefix of its own under `place`: Wine gives a console a window only on a
    display. One server for the whole block, started with no pipe of a test's
    to hold open, then the prefix made."""
    told, tell = os.pipe()
    display = subprocess.Popen(["Xvfb", "-displayfd", str(tell), "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp"], pass_fds=[tell], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(tell)
    (place / "prefix").mkdir()
    prefix = [f"WINEPREFIX={place / 'prefix'}"]
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL, "env": quiet_environment(), "timeout": 300}
    try:
        number = b""
        while not number.endswith(b"\n"):
            assert select.select([told], [], [], 60)[0], "Xvfb gave no display"
            part = os.read(told, 64)
            assert part, "Xvfb ended"
            number += part
        prefix.append(f"DISPLAY=:{number.decode().strip()}")
        wine = [*emulator[:-1], *prefix, emulator[-1]]
        subprocess.run(["/usr/bin/env", *prefix, "wineserver", "-p"], check=True, **quiet)
        subprocess.run([*wine, "wineboot", "--init"], check=True, **quiet)
        yield wine
    finally:
        os.close(told)
        subprocess.run(["/usr/bin/env", *prefix, "wineserver", "-k"], check=False, **quiet)
        display.terminate()
        display.wait(timeout=60)
