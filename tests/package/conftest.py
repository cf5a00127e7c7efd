"""What every package check shares: one Wine server for each build's prefix, and
the default signals for every program the checks start."""
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import give_children_default_signals  # noqa: E402

give_children_default_signals()


@pytest.fixture(scope="session", autouse=True)
def wine_servers():
    """One server for the checks' prefix of each Windows build, from the first
    check to the last, as the builds' own tests run: a program that starts
    Wine while the server of an earlier one shuts down loses its start and
    ends with status 1, having run nothing."""
    started = []
    for preset in ("mingw64", "mingw32"):
        emulator = ROOT / "build" / preset / "packaging" / "emulator.txt"
        if not emulator.exists():
            continue
        *environment, loader = emulator.read_text().splitlines()
        # The checks' own prefix, which Wine makes in the folder.
        variables = dict(part.split("=", 1) for part in environment if "=" in part)
        Path(variables["WINEPREFIX"]).mkdir(exist_ok=True)
        subprocess.run([*environment, "/bin/sh", "-c",
                        "wineserver -k; wineserver -p </dev/null >/dev/null 2>&1 && "
                        f"{loader} wineboot --init </dev/null >/dev/null 2>&1"],
                       check=True, timeout=600)
        started.append(environment)
    yield
    for environment in started:
        subprocess.run([*environment, "wineserver", "-k"], check=False, timeout=120)
