"""What each of the tool's own costs takes in a run, from its system calls.

The tool runs under `strace -f -ttt -T -y`, which gives each call its start,
its time in the kernel and the path of every descriptor it names. Each call
goes to one part of the run by the files it touches (the lock file, the
state, the record, the copies, the databases), and so does the time the
tool spent computing before it (the gap since the call before): the SHA-256
of the library is computed between its reads, a statement's parse before its
first lock. strace adds its own stops to every call, and so to every time it
gives: the median call of a trace does almost nothing (a stat, a lock), so
the median call time and the median gap are strace's, and are taken off each
call and each gap. The parts then add up to about the untraced wall time,
which the benchmark prints beside them. A call that waits for a child process
counts no time: the child's calls hold it. The shell's side has none of the
tool's own parts: its calls are the statements' or the rest.

The tool's binary, its output and its calls on the library are as shipped:
only the trace is added, in runs that are not timed.
"""
import re
import statistics
import subprocess
from dataclasses import dataclass, field
from pathlib import PurePosixPath

# The parts, in the order of the table: first those that the shell does not
# have, then the rest.
BEYOND_THE_SHELL = (
    ("guard", "the guard: the folder's lock and dbupgrade.lock, and its check before each write"),
    ("in-use", "the in-use look: the write lease on each database, /proc/<pid>/fd"),
    ("links", "link checks: the databases and their companions looked at without following links"),
    ("room", "room: the free space of the file system"),
    ("library-sha", "the library's SHA-256 for the record: its reads and the hashing"),
    ("record", "the record dbupgrade.log, with its facts (user, computer, time zone)"),
    ("state", "the state: the files of dbupgrade-data but the copies, and the folder"),
    ("library-load", "loading the library beside the tool (the shell has SQLite linked in)"),
)
SHARED = (
    ("copies", "the copies (set against cp and sync in the tables above)"),
    ("statements", "the statements: SQLite on the databases and journals, as in the shell"),
    ("rest", "start-up, memory, output and the rest"),
)
PARTS = BEYOND_THE_SHELL + SHARED
BEYOND = tuple(name for name, _ in BEYOND_THE_SHELL)

SYNCS = {"fsync", "fdatasync"}
WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2"}
RENAMES = {"rename", "renameat", "renameat2"}
FIGURES = ("calls", "writes", "renames", "syncs", "ms")
_LINE = re.compile(r"^(?P<pid>\d+)\s+(?P<time>\d+\.\d+)\s+(?P<rest>.*)$")
_CALL = re.compile(r"^(?P<name>\w+)\((?P<args>.*)\)\s+=\s+(?P<ret>.*?)(?:\s+<(?P<dur>\d+\.\d+)>)?$")
_FD_PATH = re.compile(r"(?:\b\d+|AT_FDCWD)<([^>]*)>")
_RET_PATH = re.compile(r"^-?\d+<([^>]*)>")
_QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
# Calls whose first quoted argument is a path, and where it stands among the
# arguments: after a descriptor for the *at calls.
_PATH_CALLS = {"openat", "newfstatat", "mkdirat", "unlinkat", "renameat", "renameat2", "open",
               "stat", "lstat", "mkdir", "unlink", "rename", "access", "readlink", "statfs",
               "execve", "faccessat", "faccessat2", "readlinkat", "statx"}
LIBRARIES = {"libhalvodb.so", "halvodb.dll"}
DATABASES = {"halvodb.dat", "NewArbitrage.dat"}
COMPANIONS = {name + end for name in DATABASES for end in ("-journal", "-wal", "-shm")}


@dataclass
class Call:
    pid: int
    start: float
    name: str
    args: str
    ret: str
    seconds: float
    paths: list = field(default_factory=list)
    # The path as the call names it (not the descriptor's), when it names one.
    named: str = None
    gap: float = 0.0


def _unfinished_parts(text):
    """The lines of `text` with each call cut by another process's joined
    into one."""
    pending, lines = {}, []
    for line in text.splitlines():
        found = _LINE.match(line)
        if not found:
            continue
        pid, time, rest = found.group("pid"), found.group("time"), found.group("rest")
        if rest.endswith("<unfinished ...>"):
            pending[pid] = (time, rest[: -len("<unfinished ...>")].rstrip())
            continue
        resumed = re.match(r"^<\.\.\. \w+ resumed>\s*(.*)$", rest)
        if resumed:
            if pid not in pending:
                continue
            time, head = pending.pop(pid)
            rest = head + resumed.group(1)
        lines.append((int(pid), float(time), rest))
    return lines


def parse_trace(text):
    """The calls of an `strace -f -ttt -T -y` trace, in order, each with its
    gap: the time since the end of the same process's call before."""
    calls, ended = [], {}
    for pid, start, rest in _unfinished_parts(text):
        found = _CALL.match(rest)
        if not found:
            continue
        seconds = float(found.group("dur") or 0.0)
        args, ret = found.group("args"), found.group("ret")
        call = Call(pid, start, found.group("name"), args, ret, seconds)
        call.paths = _FD_PATH.findall(args) + _RET_PATH.findall(ret)
        if call.name in _PATH_CALLS:
            quoted = _QUOTED.search(args)
            if quoted and quoted.group(1):
                named = quoted.group(1)
                base = _FD_PATH.match(args)
                call.named = named
                if not named.startswith("/") and base:
                    call.paths.append(str(PurePosixPath(base.group(1)) / named))
                else:
                    call.paths.append(named)
        if pid in ended:
            call.gap = max(0.0, start - ended[pid])
        ended[pid] = start + seconds
        calls.append(call)
    return calls


def _fd_opened(call):
    """The descriptor number that `call` returns with a path, if any."""
    found = re.match(r"^(\d+)<", call.ret)
    return int(found.group(1)) if found else None


def _lifetimes(calls):
    """For each call, the index of the open that gave the descriptor it works
    on (the first descriptor it names), or None."""
    opened, owner = {}, []
    for index, call in enumerate(calls):
        first = re.match(r"^(\d+)<", call.args)
        fd = int(first.group(1)) if first else None
        owner.append(opened.get((call.pid, fd)) if fd is not None else None)
        if call.name == "close" and fd is not None:
            opened.pop((call.pid, fd), None)
        made = _fd_opened(call)
        if made is not None and call.name in ("openat", "open", "dup", "dup2", "dup3", "fcntl"):
            opened[(call.pid, made)] = index
    return owner


def classify(calls, desk, tool=True):
    """The part of the run that each of `calls` belongs to, for a run in the
    folder `desk` of the tool, or of another program (the shell), which has
    none of the tool's own parts."""
    desk = str(desk)
    data = desk + "/dbupgrade-data"
    owner = _lifetimes(calls)
    # What the calls on one descriptor show of what it is for.
    held = {}
    for index, call in enumerate(calls):
        if owner[index] is None:
            continue
        kind = held.setdefault(owner[index], set())
        if call.name == "fcntl" and "F_SETLEASE" in call.args:
            kind.add("lease")
        if call.name == "fstatfs":
            kind.add("room")

    def part(index, call):
        paths = call.paths
        names = [PurePosixPath(p).name for p in paths]
        opener = calls[owner[index]] if owner[index] is not None and call.named is None else call
        kind = held.get(owner[index], set()) | held.get(index, set())
        by_name = opener.named is not None and not opener.named.startswith("/")
        if call.name == "execve":
            return "rest"
        if not tool:
            return shared(call, paths)
        if "dbupgrade.lock" in names or call.name == "flock" or (
                desk in paths and opener.named == "."):
            return "guard"
        if {"dbupgrade.log", "record.new"} & set(names) or any(
                p in ("/etc/passwd", "/etc/nsswitch.conf", "/etc/localtime") for p in paths) or (
                call.name == "uname") or (
                call.name in ("socket", "connect") and "nscd" in call.args):
            return "record"
        if "room" in kind or call.name in ("fstatfs", "statfs"):
            return "room"
        if any(p.startswith(data + "/copies") for p in paths) or (
                call.name in ("fsync", "fdatasync") and data in paths):
            return "copies"
        # The rest of the tool's folder is its state, whatever its files are
        # called.
        if any(p == data or p.startswith(data + "/") for p in paths):
            return "state"
        if "lease" in kind or any(re.match(r"^/proc/(?:self|\d+)/fd$", p) for p in paths):
            return "in-use"
        # The tool names the databases relative to the folder, SQLite by their
        # whole paths; the copy reads through the tool's own descriptor.
        if by_name and DATABASES & set(names):
            return "copies" if call.name in ("pread64", "read") else "links"
        if by_name and COMPANIONS & set(names):
            return "links"
        if LIBRARIES & set(names):
            if call.name in ("pread64", "read") and _count(call) >= 4096:
                return "library-sha"
            return "library-load"
        # The tool's own path, to find the library beside it; the loader's
        # opening of the library by its descriptor.
        if call.named and (call.named == "/proc/self/exe"
                           or call.named.startswith("/proc/self/fd/")):
            return "library-load"
        return shared(call, paths)

    def shared(call, paths):
        # SQLite's calls: on the folder's files, and its look at the folder's
        # path and for randomness.
        if any(p.startswith(desk + "/") or p == desk for p in paths) or call.name == "getcwd" or (
                "/dev/urandom" in paths) or (
                call.named and desk.startswith(call.named.rstrip("/") + "/")):
            return "statements"
        return "rest"

    return [part(index, call) for index, call in enumerate(calls)]


def _count(call):
    """The byte count that a read asks for."""
    found = re.search(r",\s*(\d+)(?:,\s*\d+)?$", call.args)
    return int(found.group(1)) if found else 0


def overhead(calls):
    """strace's own share of each call's time and of each gap: their medians,
    as the median call does almost nothing (a stat, a lock)."""
    def middle(values):
        return statistics.median(values) if values else 0.0
    return middle([c.seconds for c in calls]), middle([c.gap for c in calls[1:]])


# Calls whose time is that of the processes they wait for, already counted
# in those processes' own calls.
WAITS = {"wait4", "waitid", "waitpid"}


def costs(text, desk, tool=True, only=None):
    """Per part of the run traced in `text` on `desk`, of the tool or another
    program (or all in the part `only`): its calls, writes, renames and
    syncs, and its time in ms, strace's overhead taken off."""
    calls = parse_trace(text)
    parts = [only] * len(calls) if only else classify(calls, desk, tool)
    call_floor, gap_floor = overhead(calls)
    result = {name: {figure: 0 for figure in FIGURES} for name, _ in PARTS}
    for call, name in zip(calls, parts):
        entry = result[name]
        entry["calls"] += 1
        entry["writes"] += call.name in WRITES
        entry["renames"] += call.name in RENAMES
        entry["syncs"] += call.name in SYNCS
        if call.name not in WAITS:
            spent = max(0.0, call.seconds - call_floor) + max(0.0, call.gap - gap_floor)
            entry["ms"] += spent * 1e3
    return result


def trace_run(argv, cwd, stdin_path, out):
    """Runs `argv` in `cwd` under strace, reading `stdin_path`, its trace
    written to `out`; returns the trace."""
    with open(stdin_path, "rb") as stdin:
        subprocess.run(["strace", "-f", "-ttt", "-T", "-y", "-o", str(out), *argv], cwd=cwd,
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
    return out.read_text(errors="replace")


def medians(runs):
    """The median of each part's figures over `runs` (lists of costs())."""
    return {name: {figure: statistics.median(run[name][figure] for run in runs)
                   for figure in FIGURES} for name, _ in PARTS}
