"""The desks' ZIPs that scripts/package.sh leaves in build/packages: what each
holds, that its dbupgrade.exe runs and refuses cleanly without halvodb.dll,
and that SHA256SUMS matches them."""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import pe_bits  # noqa: E402
PACKAGES = Path(os.environ.get("DBUPGRADE_PACKAGES", ROOT / "build" / "packages"))
VERSION = re.search(r"project\(dbupgrade VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)
# Each build's Wine loader (cmake/toolchains/) and the prefix its tests set up.
BUILDS = {
    64: ("/usr/lib/wine/wine64", ROOT / "build" / "mingw64" / "wineprefix"),
    32: ("/usr/bin/wine", ROOT / "build" / "mingw32" / "wineprefix"),
}


def package(bits):
    return PACKAGES / f"dbupgrade-{VERSION}-win{bits}.zip"


def test_packages_folder_holds_both_zips_and_their_sums():
    assert sorted(p.name for p in PACKAGES.iterdir()) == sorted(
        [package(64).name, package(32).name, "SHA256SUMS"])


def test_sums_match_the_zips():
    lines = (PACKAGES / "SHA256SUMS").read_text("ascii").splitlines(keepends=True)
    expected = [f"{hashlib.sha256(package(bits).read_bytes()).hexdigest()}  {package(bits).name}\n"
                for bits in (32, 64)]
    assert sorted(lines) == sorted(expected)


@pytest.mark.parametrize("bits", [64, 32], ids=["win64", "win32"])
def test_zip_holds_only_the_tool_and_the_desk_text(bits):
    with zipfile.ZipFile(package(bits)) as archive:
        assert sorted(archive.namelist()) == ["README.txt", "dbupgrade.exe"]
        assert pe_bits(archive.read("dbupgrade.exe")) == bits


@pytest.mark.parametrize("bits", [64, 32], ids=["win64", "win32"])
def test_desk_text_is_ascii_with_crlf_and_names_its_build(bits):
    with zipfile.ZipFile(package(bits)) as archive:
        data = archive.read("README.txt")
    text = data.decode("ascii")
    assert text.endswith("\r\n")
    assert text.count("\n") == text.count("\r\n") == text.count("\r")
    assert text.startswith(f"dbupgrade {VERSION}, {bits}-bit build for Windows\r\n")
    for words in ["halvodb.dat        to version 52", "NewArbitrage.dat   to version 5",
                  "dbupgrade --help", "dbupgrade --version", "Execute Finished!",
                  "dbupgrade: cannot use the database library halvodb.dll:"]:
        assert words in text


@pytest.mark.parametrize("bits", [64, 32], ids=["win64", "win32"])
def test_tool_from_the_zip_refuses_cleanly_without_its_library(bits, tmp_path):
    loader, prefix = BUILDS[bits]
    desk_bin = tmp_path / "bin"
    work = tmp_path / "work"
    work.mkdir()
    with zipfile.ZipFile(package(bits)) as archive:
        archive.extract("dbupgrade.exe", desk_bin)
    environment = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
    # Output through files: Wine's services would hold a pipe open after the
    # tool ends.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run([loader, str(desk_bin / "dbupgrade.exe")], cwd=work, stdout=out,
                                stderr=err, env=environment, timeout=600, check=False).returncode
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
    # Only the run record is made, which names the refusal.
    assert sorted(p.name for p in tmp_path.rglob("*")) == ["bin", "dbupgrade.exe", "dbupgrade.log",
                                                          "work"]
    assert complained in (work / "dbupgrade.log").read_bytes()
