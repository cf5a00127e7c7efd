"""What only the Windows builds have: the imports of dbupgrade.exe, and where
LoadLibraryExA takes halvodb.dll from and how its failures are reported."""
import re
import shutil
import subprocess

import pytest

from harness import (MISSING_DEPENDENCY_LIB, MISSING_RUNTIME_LIB, NO_FACTORY_LIB, OBJDUMP,
                     OTHER_BITNESS_LIB, RECORDING_LIB, TOOL, Desk, console, pe_bits)

TOOL_BITS = pe_bits(TOOL.read_bytes())

MESSAGE = b"dbupgrade: cannot use the database library halvodb.dll: "
# The system's own DLLs that a desk always has (ADVAPI32 for the folder guard's
# security descriptor and the user's name, BCRYPT for the SHA-256 of the copies
# and the library, VERSION for the library's file version, SHELL32 and OLE32
# for the known folder of the virtual store); the C and C++ runtimes are
# linked into the tool.
SYSTEM_DLLS = re.compile(
    rb"(?i)(kernel32|advapi32|bcrypt|version|shell32|ole32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)"
    rb"\.dll")
# The artefacts of a Windows build that these tests take: a build without
# one is broken, not a machine that cannot run them.
ARTEFACTS = {"DBUPGRADE_OBJDUMP": OBJDUMP, "DBUPGRADE_OTHER_BITNESS_LIB": OTHER_BITNESS_LIB,
             "DBUPGRADE_MISSING_DEPENDENCY_LIB": MISSING_DEPENDENCY_LIB,
             "DBUPGRADE_MISSING_RUNTIME_LIB": MISSING_RUNTIME_LIB}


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


def error_code(result):
    """The system's error number at the end of the tool's line."""
    found = re.search(rb"\(error (\d+)\)\r?\n$", result.err)
    assert found, result.err
    return int(found.group(1))


@pytest.mark.parametrize("variable", ARTEFACTS)
def test_build_hands_over_its_artefacts(variable):
    assert ARTEFACTS[variable], f"{variable} is not set"


def test_tool_imports_only_system_dlls():
    headers = subprocess.run([OBJDUMP, "-p", str(TOOL)], stdout=subprocess.PIPE, check=True).stdout
    imports = re.findall(rb"DLL Name: (\S+)", headers)
    assert imports, "objdump showed no imports"
    assert [name for name in imports if not SYSTEM_DLLS.fullmatch(name)] == []


def windows_folder(path):
    """A folder as the tool under Wine names it: Wine shows the Unix root as drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


def deep(tmp_path):
    """A folder whose Windows path is longer than MAX_PATH (260 characters); the
    tool is run from a shorter one, as Wine cannot start in so deep a folder."""
    root = tmp_path
    while len(windows_folder(root / "bin")) <= 300:
        root = root / "a-folder-of-the-client-desk"
    return root


ABSENT = ("it is not in the tool's folder {}: put dbupgrade.exe in the client's folder, "
          "beside its halvodb.dll (error 126)\n")
WITH_ITS_DLLS = "put dbupgrade.exe in the client's own folder, with the DLLs that came with halvodb.dll"
NEEDS = ("it is in the tool's folder {} but needs {}, which is neither there nor in the system "
         "folder: {} (error 126)\n")
REDISTRIBUTABLE = ("install the 64-bit (x64) Microsoft Visual C++ Redistributable" if TOOL_BITS == 64
                   else "install the 32-bit (x86) Microsoft Visual C++ Redistributable")


@pytest.mark.parametrize("depth", ["short", "past MAX_PATH"])
def test_missing_library_names_the_tools_folder(tmp_path, depth):
    desk = Desk(tmp_path if depth == "short" else deep(tmp_path), None)
    (tmp_path / "halvodb.dat").touch()  # a client folder
    result = desk.run(cwd=tmp_path)
    refused(result, 126)
    assert result.err == MESSAGE + console(ABSENT.format(windows_folder(desk.bin)))


def test_library_without_factory_names_the_missing_export_and_the_folder_to_use(tmp_path):
    reason = refused(Desk(tmp_path, "no-factory").run(), 127)
    assert reason.startswith(b"no export CreateHalvoDB: ")
    assert reason.endswith(b"; this is not the client's halvodb.dll: put dbupgrade.exe in the "
                           b"client's own folder")


def test_library_only_in_the_current_folder_is_not_loaded(tmp_path):
    desk = Desk(tmp_path, None)
    shutil.copy2(RECORDING_LIB, desk.work / "halvodb.dll")
    result = desk.run()
    refused(result, 126)
    assert result.err == MESSAGE + console(ABSENT.format(windows_folder(desk.bin)))


@pytest.mark.parametrize("depth", ["short", "past MAX_PATH"])
def test_library_that_needs_a_missing_dll_names_it(tmp_path, depth):
    desk = Desk(tmp_path if depth == "short" else deep(tmp_path), None)
    shutil.copy2(MISSING_DEPENDENCY_LIB, desk.bin / "halvodb.dll")
    (tmp_path / "halvodb.dat").touch()  # a client folder
    result = desk.run(cwd=tmp_path)
    refused(result, 126)
    assert result.err == MESSAGE + console(
        NEEDS.format(windows_folder(desk.bin), "halvodb_companion.dll", WITH_ITS_DLLS))


def test_library_that_needs_the_microsoft_runtime_names_the_redistributable(tmp_path):
    desk = Desk(tmp_path, None)
    shutil.copy2(MISSING_RUNTIME_LIB, desk.bin / "halvodb.dll")
    result = desk.run()
    refused(result, 126)
    assert result.err == MESSAGE + console(
        NEEDS.format(windows_folder(desk.bin), "MSVCP140_CODECVT_IDS.dll", REDISTRIBUTABLE))


def test_library_whose_dependency_needs_a_missing_dll_is_told_from_a_missing_library(tmp_path):
    desk = Desk(tmp_path, None)
    shutil.copy2(MISSING_DEPENDENCY_LIB, desk.bin / "halvodb.dll")
    # Present itself, but it needs MSVCP140_CODECVT_IDS.dll in its turn.
    shutil.copy2(MISSING_RUNTIME_LIB, desk.bin / "halvodb_companion.dll")
    result = desk.run()
    refused(result, 126)
    assert result.err == MESSAGE + console(
        f"it is in the tool's folder {windows_folder(desk.bin)} but needs another DLL that cannot "
        f"be found: {WITH_ITS_DLLS} (error 126)\n")


@pytest.mark.parametrize("companion", ["other bitness", "text file"])
def test_library_whose_dependency_is_no_dll_of_its_bitness_names_it(tmp_path, companion):
    desk = Desk(tmp_path, None)
    shutil.copy2(MISSING_DEPENDENCY_LIB, desk.bin / "halvodb.dll")
    if companion == "other bitness":
        shutil.copy2(OTHER_BITNESS_LIB, desk.bin / "halvodb_companion.dll")
    else:
        (desk.bin / "halvodb_companion.dll").write_bytes(b"not a library\r\n")
    result = desk.run()
    # Windows gives 193 here, Wine 126; the line is the same.
    code = error_code(result)
    assert code in (126, 193)
    refused(result, code)
    assert result.err == MESSAGE + console(
        f"it is a {TOOL_BITS}-bit library like this dbupgrade.exe, but halvodb_companion.dll, which "
        f"it needs, is of the other bitness or not a DLL: {WITH_ITS_DLLS} (error {code})\n")


def test_damaged_library_of_the_tools_bitness_is_not_blamed_on_its_bitness(tmp_path):
    desk = Desk(tmp_path, None)
    # The headers whole, the sections cut off.
    (desk.bin / "halvodb.dll").write_bytes(RECORDING_LIB.read_bytes()[:2048])
    result = desk.run()
    refused(result, 193)
    assert result.err == MESSAGE + console(
        f"it is a {TOOL_BITS}-bit library like this dbupgrade.exe, so a DLL it needs is of the other "
        f"bitness or not a DLL, or halvodb.dll is damaged: {WITH_ITS_DLLS} (error 193)\n")


def test_folder_named_like_the_library_is_said_to_be_a_folder(tmp_path):
    desk = Desk(tmp_path, None)
    (desk.bin / "halvodb.dll").mkdir()
    result = desk.run()
    code = error_code(result)
    refused(result, code)
    assert result.err == MESSAGE + console(
        f"it is a folder in the tool's folder {windows_folder(desk.bin)}, not a library: put "
        f"dbupgrade.exe in the client's folder, beside its halvodb.dll (error {code})\n")
    assert b"denied" not in result.err


def test_library_beside_the_tool_wins_over_one_in_the_current_folder(tmp_path):
    desk = Desk(tmp_path, "recording")
    shutil.copy2(NO_FACTORY_LIB, desk.work / "halvodb.dll")
    result = desk.run("52")
    assert result.status == 0
    assert result.err == b""
    assert result.on("create") != []


def test_library_of_the_other_bitness_names_the_build_to_use(tmp_path):
    desk = Desk(tmp_path, None)
    shutil.copy2(OTHER_BITNESS_LIB, desk.bin / "halvodb.dll")
    result = desk.run()
    refused(result, 193)
    tool, library = ("64-bit", "32-bit") if TOOL_BITS == 64 else ("32-bit", "64-bit")
    assert result.err == MESSAGE + console(
        f"halvodb.dll is a {library} library and this dbupgrade.exe is {tool}: "
        f"use the {library} build (error 193)\n")


@pytest.mark.parametrize("content", [b"", b"not a library\r\n", b"MZ" + bytes(62)],
                         ids=["empty file", "text file", "DOS header only"])
def test_file_that_is_no_library_keeps_the_systems_reason_and_says_to_reinstall(tmp_path, content):
    desk = Desk(tmp_path, None)
    (desk.bin / "halvodb.dll").write_bytes(content)
    reason = refused(desk.run(), 193)
    assert reason.endswith(b", or halvodb.dll is damaged: reinstall the client")
    assert b"-bit" not in reason
