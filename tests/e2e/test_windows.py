"""What only the Windows builds have: the imports of dbupgrade.exe, and where
LoadLibraryExA takes halvodb.dll from and how its failures are reported."""
import re
import shutil
import subprocess

import pytest

from harness import (NO_FACTORY_LIB, OBJDUMP, OTHER_BITNESS_LIB, RECORDING_LIB, TOOL, ON_WINDOWS,
                     Desk, console)

pytestmark = pytest.mark.skipif(not ON_WINDOWS, reason="the tool is not a Windows build")

MESSAGE = b"dbupgrade: cannot use the database library halvodb.dll: "
# The system's own DLLs that a desk always has; the C and C++ runtimes are
# linked into the tool.
SYSTEM_DLLS = re.compile(rb"(?i)(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll")


def refused(result, error_code):
    """Asserts one clean line on stderr naming the library and the system's reason."""
    assert result.status == 1
    assert result.out == b""
    assert result.calls == []
    assert result.err.startswith(MESSAGE)
    assert result.err.endswith(console(f" (error {error_code})\n"))
    assert result.err.count(b"\n") == 1
    reason = result.err[len(MESSAGE):-len(console(f" (error {error_code})\n"))]
    assert reason.strip() and b"%1" not in reason
    return reason


def test_tool_imports_only_system_dlls():
    if OBJDUMP is None:
        pytest.skip("no objdump for this build")
    headers = subprocess.run([OBJDUMP, "-p", str(TOOL)], stdout=subprocess.PIPE, check=True).stdout
    imports = re.findall(rb"DLL Name: (\S+)", headers)
    assert imports, "objdump showed no imports"
    assert [name for name in imports if not SYSTEM_DLLS.fullmatch(name)] == []


def test_missing_library_names_it_with_the_system_reason(tmp_path):
    refused(Desk(tmp_path, None).run(), 126)


def test_library_without_factory_names_the_missing_export(tmp_path):
    reason = refused(Desk(tmp_path, "no-factory").run(), 127)
    assert reason.startswith(b"no export CreateHalvoDB: ")


def test_library_only_in_the_current_folder_is_not_loaded(tmp_path):
    desk = Desk(tmp_path, None)
    shutil.copy2(RECORDING_LIB, desk.work / "halvodb.dll")
    refused(desk.run(), 126)


def test_library_beside_the_tool_wins_over_one_in_the_current_folder(tmp_path):
    desk = Desk(tmp_path, "recording")
    shutil.copy2(NO_FACTORY_LIB, desk.work / "halvodb.dll")
    result = desk.run("52")
    assert result.status == 0
    assert result.err == b""
    assert result.on("create") != []


def test_library_of_the_other_bitness_is_refused_cleanly(tmp_path):
    if OTHER_BITNESS_LIB is None:
        pytest.skip("no library of the other bitness was built")
    desk = Desk(tmp_path, None)
    shutil.copy2(OTHER_BITNESS_LIB, desk.bin / "halvodb.dll")
    reason = refused(desk.run(), 193)
    assert b"halvodb.dll" in reason
