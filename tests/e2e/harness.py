"""Runs the real dbupgrade in a fresh folder with a database library beside it.

The CTest entries pass the build's paths in DBUPGRADE_* variables. Texts that
the tool hands to the library or prints are GBK bytes; tests write them in
Chinese and encode them with gbk().
"""
import os
import shutil
import sqlite3
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

TOOL = Path(os.environ["DBUPGRADE_TOOL"])
RECORDING_LIB = Path(os.environ["DBUPGRADE_RECORDING_LIB"])
NO_FACTORY_LIB = Path(os.environ["DBUPGRADE_NO_FACTORY_LIB"])
SQLITE_LIB = Path(os.environ["DBUPGRADE_SQLITE_LIB"]) if os.environ.get("DBUPGRADE_SQLITE_LIB") else None
SAMPLES = Path(os.environ["DBUPGRADE_SAMPLES"])
# Windows builds only: the recording library of the other bitness, and the
# objdump that reads the tool's imports.
OTHER_BITNESS_LIB = Path(os.environ["DBUPGRADE_OTHER_BITNESS_LIB"]) if os.environ.get("DBUPGRADE_OTHER_BITNESS_LIB") else None
OBJDUMP = os.environ.get("DBUPGRADE_OBJDUMP") or None
# Windows builds only: the test library built for the Microsoft C++ ABI.
MSVC_ABI_LIB = Path(os.environ["DBUPGRADE_MSVC_ABI_LIB"]) if os.environ.get("DBUPGRADE_MSVC_ABI_LIB") else None
EMULATOR = [part for part in os.environ.get("DBUPGRADE_EMULATOR", "").split(";") if part]
ON_WINDOWS = TOOL.suffix.lower() == ".exe"
LIBRARY_NAME = "halvodb.dll" if ON_WINDOWS else "libhalvodb.so"

MAIN_QUERY = b"select dbversion,productver from verinfo;"
MAIN_STAMP = b"update verinfo set dbversion=52;"
ARB_QUERY = b"select dbversion from verinfo;"
ARB_STAMP = b"update verinfo set dbversion=5"
OPEN_ARB_FAILED = "\n打开 NewArbitrage.dat 失败"


def gbk(text):
    return text.encode("gbk")


def console(text):
    """The bytes that formatted printing of `text` puts on standard output."""
    data = gbk(text) if isinstance(text, str) else text
    return data.replace(b"\n", b"\r\n") if ON_WINDOWS else data


def _unescape(field_bytes):
    out = bytearray()
    i = 0
    while i < len(field_bytes):
        c = field_bytes[i]
        if c == 0x5C and i + 1 < len(field_bytes):
            out += {ord("\\"): b"\\", ord("t"): b"\t", ord("r"): b"\r", ord("n"): b"\n"}[field_bytes[i + 1]]
            i += 2
        else:
            out.append(c)
            i += 1
    return bytes(out)


@dataclass
class Call:
    """One call the tool made on the recording library."""
    target: str  # "create", a connection number, or a result such as "r1"
    op: str
    args: list = field(default_factory=list)  # bytes, unescaped


@dataclass
class Result:
    status: int
    out: bytes
    err: bytes
    calls: list

    def on(self, target, op=None):
        return [c for c in self.calls if c.target == str(target) and (op is None or c.op == op)]

    def executed(self, connection):
        return [c.args[0] for c in self.on(connection, "Execute")]


class Desk:
    """A fresh folder holding the tool, a library beside it and the databases."""

    def __init__(self, root, library="recording"):
        self.root = Path(root)
        self.bin = self.root / "bin"
        self.work = self.root / "work"
        self.bin.mkdir(parents=True)
        self.work.mkdir()
        self.tool = self.bin / TOOL.name
        shutil.copy2(TOOL, self.tool)
        self.log = self.root / "calls.log"
        self.script_file = self.root / "script.txt"
        if library == "recording":
            shutil.copy2(RECORDING_LIB, self.bin / LIBRARY_NAME)
        elif library == "sqlite":
            shutil.copy2(SQLITE_LIB, self.bin / LIBRARY_NAME)
        elif library == "no-factory":
            shutil.copy2(NO_FACTORY_LIB, self.bin / LIBRARY_NAME)
        elif library == "msvc-abi":
            shutil.copy2(MSVC_ABI_LIB, self.bin / LIBRARY_NAME)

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

    def run(self, *args, stdout=subprocess.PIPE, cwd=None, env=None, timeout=600):
        environment = dict(os.environ, HALVODB_LOG=str(self.log), WINEDEBUG="-all")
        if self.script_file.exists():
            environment["HALVODB_SCRIPT"] = str(self.script_file)
        environment.update(env or {})
        if self.log.exists():
            self.log.unlink()
        # Output goes through files, not pipes: under Wine, the server and
        # services that a program's start brings up inherit its standard
        # handles and would hold a pipe open for seconds after the tool ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.run(EMULATOR + [str(self.tool), *args], cwd=cwd or self.work,
                                     stdout=out if stdout is subprocess.PIPE else stdout,
                                     stderr=err, env=environment, timeout=timeout, check=False)
            out.seek(0)
            err.seek(0)
            printed = out.read() if stdout is subprocess.PIPE else None
            return Result(process.returncode, printed, err.read(), self.calls())

    def calls(self):
        if not self.log.exists():
            return []
        calls = []
        for line in self.log.read_bytes().split(b"\n"):
            if line:
                fields = [_unescape(f) for f in line.split(b"\t")]
                calls.append(Call(fields[0].decode(), fields[1].decode(), fields[2:]))
        return calls


def query_db(path, sql, params=()):
    with sqlite3.connect(path) as db:
        rows = db.execute(sql, params).fetchall()
    db.close()
    return rows


def columns(path, table):
    return [row[1] for row in query_db(path, f"pragma table_info({table})")]
