"""scripts/demo.sh on this build (DBUPGRADE_DEMO_BUILD), run in a copy of the
tree's scripts and samples: it says each phase before it, shows the tool's
report before its own lines (the summary among them) with the line that says
the report's format is the client's own, and ends with the run's exit status."""
import shutil
import subprocess
from pathlib import Path

from harness import NO_FACTORY_LIB, SAMPLES, SQLITE_LIB, TOOL, quiet_environment

DEMO = Path(__file__).resolve().parents[2] / "scripts" / "demo.sh"
REPORT = "dbversion: 28, product version: 6.8.3.1201Execute Finished!"
SUMMARY = "dbupgrade: halvodb.dat 28 -> 52; NewArbitrage.dat 2 -> 5; 0 failed statements;"
FORMAT_NOTE = "(This report is in the client's own format"


def run_demo(root, library):
    """The demo's exit status and its output, standard error and standard
    output in the one pipe as a terminal shows them, run in `root` on a build
    of the tool with `library` beside it."""
    shutil.copytree(SAMPLES, root / "samples")
    (root / "scripts").mkdir()
    shutil.copy(DEMO, root / "scripts")
    build = root / "build"
    (build / "bin").mkdir(parents=True)
    shutil.copy(TOOL, build / "bin" / "dbupgrade")
    shutil.copy(library, build / "bin" / "libhalvodb.so")
    done = subprocess.run(["bash", str(root / "scripts" / "demo.sh")], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, env=dict(quiet_environment(),
                                                             DBUPGRADE_DEMO_BUILD=str(build)),
                          timeout=300, check=False)
    return done.returncode, done.stdout.decode()


def first_index(lines, start):
    """The index of the first of `lines` that starts with `start`."""
    return next(index for index, line in enumerate(lines) if line.startswith(start))


def test_phases_then_the_report_then_the_tools_lines(tmp_path):
    status, output = run_demo(tmp_path, SQLITE_LIB)
    assert status == 0, output
    lines = output.splitlines()
    order = [first_index(lines, start) for start in (
        "demo: using the build in ", "demo: making fresh sample databases in demo/",
        REPORT, FORMAT_NOTE, SUMMARY, "Exit status: 0", "The run record demo/dbupgrade.log:")]
    assert order == sorted(order), output
    # The report's line stands whole, as the client prints it.
    assert REPORT in lines


def test_exit_status_is_the_runs_when_the_library_cannot_be_used(tmp_path):
    status, output = run_demo(tmp_path, NO_FACTORY_LIB)
    assert status == 1, output
    lines = output.splitlines()
    # The status checks after the run, which fail too, end nothing early.
    assert "Exit status: 1" in lines and "The run record demo/dbupgrade.log:" in lines, output
