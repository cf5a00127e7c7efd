"""The tool against a halvodb.dll laid out as Microsoft's compiler lays out the
client's: classes of its own, thiscall on x86, a one-byte bool. A tool whose
idea of the classes drifts calls the wrong slots there and crashes or records
other calls than it does through the recording library."""
import re
import subprocess
from pathlib import Path

import pytest

from harness import MAIN_QUERY, MSVC_ABI_LIB, OBJDUMP, Desk, console, gbk, stamp_failures

GOLDEN = Path(__file__).parent / "golden"
# The library's status when it stops on a script it cannot follow.
STOPPED = 3
# halvodb.dat at 28, below every step, as the samples are.
MAIN_AT_28 = "query 1 0 row 28 6.8.3.1201"
READ_28 = b"dbversion: 28, product version: 6.8.3.1201"
EVERY_STATEMENT_FAILS = ["exec-fail 1 all", "exec-fail 2 all", "open-fail 2", MAIN_AT_28,
                         "query 2 1 none"]
NO_VERINFO_REFUSED = ("dbupgrade: halvodb.dat has no verinfo table, so its version can never be"
                      " written: every run would upgrade it only to put it back; nothing was done."
                      " Contact support\n")


def golden(name):
    return GOLDEN.joinpath(name).read_bytes()


def golden_lines(name):
    return golden(name).split(b"\n")[:-1]


def run(tmp_path, library, rules, args=()):
    desk = Desk(tmp_path / library, library)
    desk.script(*rules)
    return desk.run(*args)


def ops(result):
    return [(c.target, c.op, c.args) for c in result.calls]


# A run whose stamps fail leaves the databases as they were (5); one without
# a version row, whose probe finds no verinfo, is refused (8).
SAME_RUNS = {
    "version row": (["query 1 0 row 30 6.8.3"], [], 0, ""),
    "every statement fails": (EVERY_STATEMENT_FAILS, [], 5, ""),
    "failed status with a null product text": (["query 1 7 row 44 -"], [], 0, ""),
    "new arbitrage database": ([MAIN_AT_28, "query 2 1 none"], [], 0, ""),
    "arbitrage at version 3": ([MAIN_AT_28, "query 2 0 row 3"], [], 0, ""),
    "first main open fails": ([MAIN_AT_28, "open-fail 1 2"], [], 0, ""),
    "start version argument": (["query 1 0 row 30 6.8.3"], ["45"], 0,
                               "dbupgrade: halvodb.dat is at 30; starting at 45 skips steps 30 to 44\n"),
    "no version row and no verinfo": (["query 1 0 eof"], [], 8, NO_VERINFO_REFUSED),
}


@pytest.mark.parametrize("rules, args, status, said", SAME_RUNS.values(), ids=SAME_RUNS.keys())
def test_run_makes_the_same_calls_and_prints_the_same_bytes_as_with_the_recording_library(
        tmp_path, rules, args, status, said):
    msvc = run(tmp_path, "msvc-abi", rules, args)
    recording = run(tmp_path, "recording", rules, args)
    assert msvc.status == status
    assert msvc.status == recording.status
    msvc_err, msvc_stamps = stamp_failures(msvc.err)
    recording_err, recording_stamps = stamp_failures(recording.err)
    assert msvc_err == recording_err == console(said)
    # A failed stamp is said alike, with the library's code; the room free
    # on the volume may differ between the runs.
    assert [stamp[:3] for stamp in msvc_stamps] == [stamp[:3] for stamp in recording_stamps]
    assert [(stamp[0], stamp[2]) for stamp in msvc_stamps] == (
        [("halvodb.dat", 1)] if rules == EVERY_STATEMENT_FAILS else [])
    assert msvc.calls, "the library recorded nothing"
    assert ops(msvc) == ops(recording)
    assert msvc.out == recording.out


def test_version_row_is_read_through_the_result_and_the_upgrade_starts_after_it(tmp_path):
    result = run(tmp_path, "msvc-abi", ["query 1 0 row 30 6.8.3"])
    assert ops(result)[:7] == [
        ("create", "1", []),
        ("1", "Open", [b"halvodb.dat", b"1", b"2", b"0", b"0", b"0"]),
        ("1", "Query", [MAIN_QUERY, b"0", b"r1"]),
        ("r1", "IsEof", [b"0"]),
        ("r1", "GetInt", [b"0", b"30"]),
        ("r1", "GetString", [b"1", b"6.8.3"]),
        ("r1", "Release", []),
    ]
    assert result.executed(1)[0] == gbk("update panesconfig set name='行情盘口' where id=17")
    assert result.on(2, "Open")[0].args == [b"NewArbitrage.dat", b"1", b"2", b"0", b"0", b"0"]
    assert result.out == console("dbversion: 30, product version: 6.8.3Execute Finished!")


def test_retried_main_open_passes_all_five_arguments(tmp_path):
    result = run(tmp_path, "msvc-abi", ["open-fail 1 2"])
    assert [c.args for c in result.on(1, "Open")] == [
        [b"halvodb.dat", b"1", b"2", b"0", b"0", b"1"],
        [b"halvodb.dat", b"1", b"6", b"0", b"0", b"0"],
    ]


def test_every_statement_failing_is_read_as_failed_and_printed_exactly(tmp_path):
    result = run(tmp_path, "msvc-abi", EVERY_STATEMENT_FAILS)
    assert result.status == 5
    assert {c.args[-1] for c in result.calls if c.op == "Execute"} == {b"1"}
    assert result.out == console(READ_28 + golden("output_every_statement_fails.gbk"))


def test_result_with_a_failed_status_and_a_null_text_is_read_and_released_once(tmp_path):
    result = run(tmp_path, "msvc-abi", ["query 1 7 row 44 -"])
    assert ops(result)[2:7] == [
        ("1", "Query", [MAIN_QUERY, b"7", b"r1"]),
        ("r1", "IsEof", [b"0"]),
        ("r1", "GetInt", [b"0", b"44"]),
        ("r1", "GetString", [b"1", b"NULL"]),
        ("r1", "Release", []),
    ]
    assert [c.op for c in result.on("r1")].count("Release") == 1
    assert result.out.startswith(console("dbversion: 44, product version: "))
    assert result.executed(1)[0] == gbk("delete from listcolumns where name = '账户开仓量' and listid=100;")


def test_whole_upgrade_and_arbitrage_bootstrap_hand_over_exactly_the_stored_statements(tmp_path):
    result = run(tmp_path, "msvc-abi", [MAIN_AT_28, "query 2 1 none"])
    assert result.status == 0
    assert result.executed(1) == golden_lines("main_statements.gbk")
    assert result.executed(2) == golden_lines("arbitrage_statements_new_database.gbk")
    assert result.on(2, "Query")[0].args[1:] == [b"1", b"none"]


@pytest.mark.parametrize("rule", [
    "exec-fail-text 1 insert",
    "exec-fail 1 3",
    "factory-null 1",
    "query 1 0 rows 30",
    "open-fail",
    "open-fail 1 2 6",
])
def test_rule_the_library_does_not_follow_stops_the_run_before_any_connection(tmp_path, rule):
    result = run(tmp_path, "msvc-abi", [rule])
    assert result.status == STOPPED
    assert result.calls == []
    assert result.out == b""
    assert result.err == b"halvodb (Microsoft-ABI test library): script rule not known here: " + \
        rule.encode() + b"\n"


@pytest.mark.parametrize("variable, value", [("DBUPGRADE_MSVC_ABI_LIB", MSVC_ABI_LIB),
                                             ("DBUPGRADE_OBJDUMP", OBJDUMP)])
def test_build_hands_over_the_library_and_its_objdump(variable, value):
    # A Windows build without them is broken, not a machine that cannot run them.
    assert value, f"{variable} is not set"


def test_library_imports_only_kernel32_and_exports_the_bare_factory_name():
    headers = subprocess.run([OBJDUMP, "-p", str(MSVC_ABI_LIB)], stdout=subprocess.PIPE,
                             check=True).stdout
    assert re.findall(rb"DLL Name: (\S+)", headers) == [b"kernel32.dll"]
    names = headers.split(b"[Ordinal/Name Pointer] Table", 1)[1].split(b"\n\n", 1)[0]
    assert re.findall(rb"\[\s*\d+\] (\S+)", names) == [b"CreateHalvoDB"]
