"""The desks' ZIPs that scripts/package.sh leaves in build/packages: what each
holds, what its dbupgrade.exe says of itself to Windows (manifest, version,
imports), that it runs and refuses cleanly without halvodb.dll, the desk
text, SHA256SUMS, and the packages the script signs when given a
certificate."""
import hashlib
import os
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import zipfile
from pathlib import Path

import pefile
import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import pe_bits, quiet_environment  # noqa: E402
PACKAGES = Path(os.environ.get("DBUPGRADE_PACKAGES", ROOT / "build" / "packages"))
VERSION = re.search(r"project\(dbupgrade VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)
PRESETS = {64: "mingw64", 32: "mingw32"}
BITS = pytest.mark.parametrize("bits", [64, 32], ids=["win64", "win32"])
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
# The system's own DLLs, which every desk has.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "bcrypt.dll", "version.dll", "shell32.dll",
               "ole32.dll"}


def emulator(bits):
    """How this build runs its programs under Wine: the loader, the prefix of
    the package checks, and Wine's settings, as the build wrote them."""
    path = ROOT / "build" / PRESETS[bits] / "packaging" / "emulator.txt"
    return path.read_text().splitlines()


def package(bits, folder=PACKAGES):
    return folder / f"dbupgrade-{VERSION}-win{bits}.zip"


def one_package(folder=PACKAGES):
    """The one package of both builds."""
    return folder / f"dbupgrade-{VERSION}-windows.zip"


def packed(bits, name, folder=PACKAGES):
    with zipfile.ZipFile(package(bits, folder)) as archive:
        return archive.read(name)


def sums_are_right(folder):
    lines = (folder / "SHA256SUMS").read_text("ascii").splitlines(keepends=True)
    expected = [f"{hashlib.sha256(zip_file.read_bytes()).hexdigest()}  {zip_file.name}\n"
                for zip_file in (package(32, folder), package(64, folder), one_package(folder))]
    return sorted(lines) == sorted(expected)


def holds_only_the_tool_and_the_desk_text(bits, folder=PACKAGES):
    with zipfile.ZipFile(package(bits, folder)) as archive:
        return sorted(archive.namelist()) == ["README.txt", "dbupgrade.exe"]


def test_packages_folder_holds_the_three_zips_and_their_sums():
    assert sorted(p.name for p in PACKAGES.iterdir()) == sorted(
        [package(64).name, package(32).name, one_package().name, "SHA256SUMS"])


def test_sums_match_the_zips():
    assert sums_are_right(PACKAGES)


@BITS
def test_zip_holds_only_the_tool_and_the_desk_text(bits):
    assert holds_only_the_tool_and_the_desk_text(bits)
    assert pe_bits(packed(bits, "dbupgrade.exe")) == bits


# The variables from which the tool's testing variant, built beside it for
# the tests, reads its patience: with a database in use, and with the
# folder's guard held.
TESTING_PATIENCE = [b"DBUPGRADE_TEST_IN_USE_PATIENCE_MS", b"DBUPGRADE_TEST_GUARD_PATIENCE_MS"]


@BITS
@pytest.mark.parametrize("variable", TESTING_PATIENCE)
def test_packed_tool_is_not_the_testing_variant_and_never_reads_its_patience(bits, variable):
    testing = ROOT / "build" / PRESETS[bits] / "testlib" / "tool" / "dbupgrade.exe"
    assert variable in testing.read_bytes()
    assert variable not in packed(bits, "dbupgrade.exe")


@BITS
def test_tool_imports_only_the_systems_own_dlls(bits):
    program = pefile.PE(data=packed(bits, "dbupgrade.exe"))
    imports = {entry.dll.decode().lower() for entry in program.DIRECTORY_ENTRY_IMPORT}
    assert imports and imports <= SYSTEM_DLLS


def manifest(program):
    """The program's manifest: its resource of type RT_MANIFEST, id 1."""
    kind = next(e for e in program.DIRECTORY_ENTRY_RESOURCE.entries
                if e.id == pefile.RESOURCE_TYPE["RT_MANIFEST"])
    assert [e.id for e in kind.directory.entries] == [1]
    entry = kind.directory.entries[0].directory.entries[0].data.struct
    return program.get_data(entry.OffsetToData, entry.Size).decode("utf-8")


@BITS
def test_manifest_runs_the_tool_as_its_invoker_on_every_supported_windows(bits):
    text = manifest(pefile.PE(data=packed(bits, "dbupgrade.exe")))
    assert re.search(r'<requestedExecutionLevel level="asInvoker" uiAccess="false"\s*/>', text)
    assert WINDOWS_10 in re.findall(r'<supportedOS Id="(\{[0-9a-f-]+\})"\s*/>', text)
    assert len(re.findall(r"<supportedOS ", text)) == 5
    # The tool writes GBK bytes, as the client's console expects.
    assert "activeCodePage" not in text and "<dpiAware" not in text


@BITS
def test_version_resource_carries_the_projects_version(bits):
    program = pefile.PE(data=packed(bits, "dbupgrade.exe"))
    strings = {}
    for info in program.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    assert strings["FileVersion"] == strings["ProductVersion"] == VERSION
    assert strings["OriginalFilename"] == "dbupgrade.exe"
    assert strings["InternalName"] == strings["ProductName"] == "dbupgrade"
    assert f"{bits}-bit" in strings["FileDescription"]
    fixed = program.VS_FIXEDFILEINFO[0]
    numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
    assert numbers == ([int(part) for part in VERSION.split(".")] + [0, 0, 0])[:4]
    assert (fixed.ProductVersionMS, fixed.ProductVersionLS) == (fixed.FileVersionMS,
                                                                fixed.FileVersionLS)


@BITS
def test_desk_text_is_utf8_with_its_mark_and_crlf_chinese_first(bits):
    data = packed(bits, "README.txt")
    assert data.startswith(b"\xef\xbb\xbf")
    text = data.decode("utf-8-sig")
    assert text.endswith("\r\n")
    assert text.count("\n") == text.count("\r\n") == text.count("\r")
    title = f"dbupgrade {VERSION}, {bits}-bit build for Windows"
    lines = text.split("\r\n")
    assert lines[0] == f"dbupgrade {VERSION} 数据库升级工具，{bits} 位 Windows 版"
    assert lines[1:3] == [title, "=" * len(title)]
    chinese, english = text.split("\r\n" + "=" * 72 + "\r\n")
    for words in ["halvodb.dat        升级到版本 52", "NewArbitrage.dat   升级到版本 5",
                  "dbupgrade --status", "dbupgrade.log", "退出码", "dbupgrade64.exe（64 位）",
                  f"dbupgrade-{VERSION}-win{bits}.zip", "dbupgrade --restore", "批处理"]:
        assert words in chinese
    for words in ["halvodb.dat        to version 52", "NewArbitrage.dat   to version 5",
                  "dbupgrade --help", "dbupgrade --version", "dbupgrade --status",
                  "Execute Finished!", "dbupgrade.log", "dbupgrade64.exe (64-bit)",
                  f"dbupgrade-{VERSION}-win{bits}.zip", "dbupgrade --restore", "batch file"]:
        assert words in english
    # The English half quotes only the program's own Chinese, and Task
    # Manager's words on a Chinese Windows.
    quoted = ["打开 NewArbitrage.dat 失败", "更新 ArDB 更新号失败", "sql 执行失败!", "(32 位)",
              "按任意键关闭此窗口"]
    assert not re.search(r"[\u4e00-\u9fff]", re.sub("|".join(map(re.escape, quoted)), "", english))


def on_screen(line):
    """How many columns a line takes in Notepad's fixed-width font: Chinese
    characters take two."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


@BITS
def test_desk_text_headings_are_ruled_as_wide_as_they_are(bits):
    lines = packed(bits, "README.txt").decode("utf-8-sig").split("\r\n")
    ruled = [(lines[i - 1], rule) for i, rule in enumerate(lines)
             if re.fullmatch(r"[-=]{3,}", rule) and lines[i - 1]]
    assert ruled[0][0] == f"dbupgrade {VERSION}, {bits}-bit build for Windows"
    assert "一、用途" in dict(ruled) and "What it does" in dict(ruled)
    assert [(heading, on_screen(heading)) for heading, rule in ruled] == [
        (heading, len(rule)) for heading, rule in ruled]


def refuses_cleanly_without_its_library(bits, program, tmp_path):
    """Runs `program` alone in a client's folder under Wine: one line naming
    the missing library, status 1, nothing made."""
    desk_bin = tmp_path / "bin"
    work = tmp_path / "work"
    desk_bin.mkdir()
    work.mkdir()
    (work / "halvodb.dat").write_bytes(b"")
    (desk_bin / "dbupgrade.exe").write_bytes(program)
    # Output through files: Wine's services would hold a pipe open after the
    # tool ends.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        # In English, the words checked below, whatever this machine's locale.
        status = subprocess.run([*emulator(bits), str(desk_bin / "dbupgrade.exe")], cwd=work,
                                stdout=out, stderr=err, env=quiet_environment(), timeout=600,
                                check=False).returncode
        out.seek(0)
        err.seek(0)
        printed, complained = out.read(), err.read()
    folder = "Z:" + str(desk_bin).replace("/", "\\")
    assert status == 1
    assert printed == b""
    assert complained == (
        "dbupgrade: cannot use the database library halvodb.dll: it is not in the tool's folder "
        f"{folder}: put dbupgrade.exe in the client's folder, beside its halvodb.dll (error 126)\r\n"
    ).encode()
    # Only the guard's lock file, the tool's own folder with the run's state
    # and result, and the run record are made; the record names the refusal.
    assert sorted(p.name for p in tmp_path.rglob("*")) == [
        "bin", "dbupgrade-data", "dbupgrade.exe", "dbupgrade.lock", "dbupgrade.log", "halvodb.dat",
        "result", "state", "work"]
    assert complained in (work / "dbupgrade.log").read_bytes()


@BITS
def test_tool_from_the_zip_refuses_cleanly_without_its_library(bits, tmp_path):
    refuses_cleanly_without_its_library(bits, packed(bits, "dbupgrade.exe"), tmp_path)


def is_signed(program):
    security = pefile.PE(data=program, fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    return security.Size != 0


@pytest.fixture(scope="module")
def signed(tmp_path_factory):
    """Packages made by the script with a throw-away self-signed certificate,
    kept outside the repository with its password."""
    keys = tmp_path_factory.mktemp("certificate")
    password = secrets.token_hex(16)
    (keys / "password").write_text(password)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=dbupgrade package test", "-keyout", str(keys / "key.pem"),
                    "-out", str(keys / "certificate.pem")], check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(keys / "key.pem"),
                    "-in", str(keys / "certificate.pem"), "-out", str(keys / "certificate.pfx"),
                    "-passout", f"file:{keys / 'password'}"], check=True, capture_output=True)
    folder = tmp_path_factory.mktemp("signed-packages")
    environment = dict(os.environ, DBUPGRADE_PACKAGES=str(folder),
                       DBUPGRADE_SIGN_PFX=str(keys / "certificate.pfx"),
                       DBUPGRADE_SIGN_PASSWORD_FILE=str(keys / "password"))
    environment.pop("DBUPGRADE_SIGN_TIMESTAMP_URL", None)
    run = subprocess.run(["bash", str(ROOT / "scripts" / "package.sh")], env=environment,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=3000,
                         check=False)
    log = run.stdout.decode(errors="replace")
    assert run.returncode == 0, log
    return folder, keys, password, log


def test_signing_keeps_the_password_out_of_the_log_and_the_repository(signed):
    folder, keys, password, log = signed
    assert password not in log
    assert "unsigned" not in log
    assert "the programs of every package signed with" in log
    tracked = subprocess.run(["git", "-C", str(ROOT), "ls-files", "--others", "--cached",
                              "--exclude-standard"], stdout=subprocess.PIPE, check=True).stdout
    assert not re.search(rb"\.(pfx|p12|pem|key)\n", tracked)


def test_signed_packages_hold_the_two_files_and_their_sums(signed):
    folder = signed[0]
    assert sorted(p.name for p in folder.iterdir()) == sorted(
        [package(64).name, package(32).name, one_package(folder).name, "SHA256SUMS"])
    assert sums_are_right(folder)
    for bits in (64, 32):
        assert holds_only_the_tool_and_the_desk_text(bits, folder)
    with zipfile.ZipFile(one_package(folder)) as archive:
        assert sorted(archive.namelist()) == ["README.txt", "dbupgrade.exe", "dbupgrade64.exe"]


@BITS
def test_signed_tool_verifies_against_the_certificate(signed, bits, tmp_path):
    folder, keys = signed[:2]
    program = tmp_path / "dbupgrade.exe"
    program.write_bytes(packed(bits, "dbupgrade.exe", folder))
    verify = subprocess.run(["osslsigncode", "verify", "-CAfile", str(keys / "certificate.pem"),
                             "-in", str(program)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, check=False)
    output = verify.stdout.decode(errors="replace")
    assert verify.returncode == 0, output
    assert "Signature verification: ok" in output
    assert "Subject: /CN=dbupgrade package test" in output
    # Only the packed copy is signed: the build's own program stays as linked.
    built = ROOT / "build" / PRESETS[bits] / "bin" / "dbupgrade.exe"
    assert not is_signed(built.read_bytes())


@BITS
def test_signed_tool_still_refuses_cleanly_without_its_library(signed, bits, tmp_path):
    program = packed(bits, "dbupgrade.exe", signed[0])
    assert is_signed(program)
    refuses_cleanly_without_its_library(bits, program, tmp_path)


PAIRED = {"dbupgrade.exe": 32, "dbupgrade64.exe": 64}


@pytest.mark.parametrize("name", PAIRED)
def test_signed_paired_program_verifies_and_still_hands_over(signed, name, tmp_path):
    folder, keys = signed[:2]
    with zipfile.ZipFile(one_package(folder)) as archive:
        for program in PAIRED:
            (tmp_path / program).write_bytes(archive.read(program))
    verify = subprocess.run(["osslsigncode", "verify", "-CAfile", str(keys / "certificate.pem"),
                             "-in", str(tmp_path / name)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, check=False)
    assert verify.returncode == 0, verify.stdout.decode(errors="replace")
    # Signing leaves the pairing whole: beside a library of the other
    # bitness, the other signed program runs in its place.
    other = 96 - PAIRED[name]
    shutil.copy2(ROOT / "build" / PRESETS[other] / "bin" / "halvodb.dll", tmp_path / "halvodb.dll")
    with tempfile.TemporaryFile() as out:
        status = subprocess.run([*emulator(64), str(tmp_path / name), "--version"], cwd=tmp_path,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                env=quiet_environment(), timeout=600, check=False).returncode
        out.seek(0)
        version_line = out.read().splitlines()[0]
    assert (status, version_line) == (0, f"dbupgrade {VERSION} ({other}-bit)".encode())


@pytest.mark.parametrize("given", ["certificate only", "password file only", "wrong password"])
def test_signing_that_cannot_be_done_makes_no_packages(signed, given, tmp_path):
    keys, password = signed[1], signed[2]
    wrong = tmp_path / "wrong-password"
    wrong.write_text(password[::-1])
    variables = {
        "certificate only": {"DBUPGRADE_SIGN_PFX": str(keys / "certificate.pfx")},
        "password file only": {"DBUPGRADE_SIGN_PASSWORD_FILE": str(keys / "password")},
        "wrong password": {"DBUPGRADE_SIGN_PFX": str(keys / "certificate.pfx"),
                           "DBUPGRADE_SIGN_PASSWORD_FILE": str(wrong)},
    }[given]
    folder = tmp_path / "packages"
    environment = {k: v for k, v in os.environ.items() if not k.startswith("DBUPGRADE_SIGN_")}
    environment.update(variables, DBUPGRADE_PACKAGES=str(folder))
    run = subprocess.run(["bash", str(ROOT / "scripts" / "package.sh")], env=environment,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=3000,
                         check=False)
    log = run.stdout.decode(errors="replace")
    assert run.returncode != 0, log
    assert "unsigned" not in log
    assert password not in log and password[::-1] not in log
    assert not folder.exists() or list(folder.iterdir()) == []
