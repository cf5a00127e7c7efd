"""Times dbupgrade against the sqlite3 shell doing the same statements, after
the same copy of the databases made by cp and synced.

Every run starts from fresh, synced copies of the same databases, and no copy
a run before made. The tool and the shell take turns, one round at a time, so
the machine's noise falls on both alike. The tool copies each database that
its run writes before the first write, in its tool's folder, checked and
synced; the shell's side makes the same copy first, with cp, and syncs the
files and their folders with sync, then runs the statements. Wall time is
taken around each command; user and system CPU and peak resident memory come
from the kernel's account of the command's own process and those it waited
for (wait4). setsid forks the command from its own small process and leaves
it to this one: a process forked from this interpreter would carry the
interpreter's peak memory into its own, which survives exec.

Beside the timed rounds, a few runs of each side under strace show what each
part of the tool's run takes: the parts the shell does not have (the guard,
the checks before the first write, the library's SHA-256, the record, the
state) and those it shares (phases.py). Those runs are not timed.
"""
import argparse
import ctypes
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import capture  # also puts the tests' harness on the path
import harness  # noqa: E402
import phases

ROOT = Path(__file__).resolve().parent.parent
DATABASES = ("halvodb.dat", "NewArbitrage.dat")

# Rows in unrelated lists, with identifiers above those that the steps give,
# so that every step finds what it finds on the sample and only the size of
# the table changes.
EXTRA_COLUMNS = """
INSERT INTO listcolumns
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {count})
SELECT 10000000 + i, 5000 + i % 100, '附加列' || i, 3289650, 6579300, '黑体', 20, 71, i / 100,
       1, 0, 0, 0 FROM n;
"""


PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """Makes this process the parent of the commands that setsid leaves
    behind, so that it waits for them itself."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl.argtypes = [ctypes.c_int] + [ctypes.c_ulong] * 4
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit(f"prctl: {os.strerror(ctypes.get_errno())}")


def wait_for_command(launcher):
    """Waits for setsid and the command it forked; returns the command's wait
    status and resource usage."""
    command = None
    while launcher.returncode is None or command is None:
        pid, status, usage = os.wait4(-1, 0)
        if pid != launcher.pid:
            command = status, usage
            continue
        launcher.returncode = os.waitstatus_to_exitcode(status)
        if launcher.returncode != 0:
            sys.exit(f"setsid exited with status {launcher.returncode}")
    return command


def sh(*argv, **kwargs):
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE, text=True, **kwargs).stdout


def listcolumns_rows(folder):
    return harness.query_db(folder / DATABASES[0], "select count(*) from listcolumns")[0][0]


def make_samples(folder, extra_rows=0):
    """The sample databases in `folder`, with `extra_rows` more rows in
    listcolumns."""
    folder.mkdir(parents=True)
    for name in DATABASES:
        sql = (ROOT / "samples" / (Path(name).stem + ".sql")).read_text("utf-8")
        if name == DATABASES[0] and extra_rows:
            sql += EXTRA_COLUMNS.format(count=extra_rows)
        sh("sqlite3", "-batch", "-init", "/dev/null", str(folder / name), input=sql)


# Where the tool keeps the copies it makes before a run's first write; the
# shell's side makes its own at the same place.
COPIES = Path(harness.DATA_FOLDER) / "copies"


def fresh_copy(base, folder):
    """Copies the databases of `base` into `folder`, on disk before the run
    starts, so that no run pays for writing out the copy, and removes the
    copies that a run before made, so that every run makes its copy as a
    desk's first run does and removes none."""
    shutil.rmtree(folder / COPIES, ignore_errors=True)
    for name in DATABASES:
        for leftover in (folder / name, folder / (name + "-journal")):
            leftover.unlink(missing_ok=True)
        shutil.copyfile(base / name, folder / name)
        with open(folder / name, "rb+") as copied:
            os.fsync(copied.fileno())
    directory = os.open(folder, os.O_RDONLY)
    os.fsync(directory)
    os.close(directory)


# The records beside the copies, of what they are and how far the run went:
# not copies themselves.
OWN_RECORDS = ("manifest", "progress")


def copied_files(desk):
    """The names of the files that the tool's last run on `desk` copied."""
    made = sorted((desk / COPIES).iterdir()) if (desk / COPIES).exists() else []
    return sorted(p.name for p in made[-1].iterdir()
                  if p.is_file() and p.name not in OWN_RECORDS) if made else []


def copy_command(names):
    """The shell's side of the tool's copy of the files `names`: cp into a
    copy folder of the tool's folder, then sync, which fsyncs each file it is
    given, the copies and the three folders above them, as the tool syncs
    the folders it makes."""
    folder = str(COPIES / "run")
    return ["sh", "-c", 'mkdir -p "$0" && cp -- "$@" "$0"/ && cd "$0" && sync -- "$@" . .. ../..',
            folder, *names]


class Side:
    """One way of doing the work: the tool on its desk, or the copy and the
    shell, each a command of `steps` ((part, argv, stdin) each) run in turn."""

    def __init__(self, name, folder, steps):
        self.name, self.folder, self.steps = name, folder, steps
        self.runs = []

    def run(self):
        """One run: the figures of the whole, and of each part in "parts"."""
        parts = {}
        for part, argv, stdin_path in self.steps:
            # The tool's summary line goes there, and what a failure says.
            with open(stdin_path, "rb") as stdin, open(self.folder.parent / f"{part}.err", "wb") as err:
                start = time.perf_counter_ns()
                # As the leader of its own process group, setsid forks.
                launcher = subprocess.Popen(["setsid", *argv], cwd=self.folder, stdin=stdin,
                                            stdout=subprocess.DEVNULL, stderr=err, process_group=0)
                status, usage = wait_for_command(launcher)
                wall = time.perf_counter_ns() - start
            returncode = os.waitstatus_to_exitcode(status)
            if returncode != 0:
                # The shell ends with 1 when a statement failed. The samples
                # are built so that none does: a failed statement leaves less
                # work.
                said = (self.folder.parent / f"{part}.err").read_text(errors="replace")
                sys.exit(f"{self.name}: {part} exited with status {returncode} in {self.folder}: "
                         f"{said}")
            parts[part] = {"wall": wall / 1e6, "user": usage.ru_utime * 1e3,
                           "sys": usage.ru_stime * 1e3, "rss": usage.ru_maxrss}
        whole = {figure: sum(p[figure] for p in parts.values()) for figure in ("wall", "user", "sys")}
        whole["rss"] = max(p["rss"] for p in parts.values())
        return {**whole, "parts": parts}

    def syncs(self):
        """fsync and fdatasync calls in one run, when strace is at hand."""
        if shutil.which("strace") is None:
            return None
        out = self.folder / "syncs.txt"
        total = 0
        for _, argv, stdin_path in self.steps:
            with open(stdin_path, "rb") as stdin:
                subprocess.run(["strace", "-f", "-c", "-e", "trace=fsync,fdatasync", "-o", str(out),
                                *argv], cwd=self.folder, stdin=stdin,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            total += sum(int(m.group(1)) for m in re.finditer(
                r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?f(?:data)?sync$",
                out.read_text(), re.M))
        return total

    def traced_costs(self):
        """One run under strace: each part's calls, syncs and ms (see
        phases.py), over all its commands."""
        whole = {name: {figure: 0 for figure in phases.FIGURES} for name, _ in phases.PARTS}
        for part_name, argv, stdin_path in self.steps:
            text = phases.trace_run(argv, self.folder, stdin_path,
                                    self.folder.parent / f"{part_name}.trace")
            # The copy by cp and sync is the copy alone, whatever it reads.
            only = "copies" if part_name == "copy" else None
            for name, figures in phases.costs(text, self.folder, self.name == "tool",
                                              only).items():
                for figure, value in figures.items():
                    whole[name][figure] += value
        return whole


def dump(folder):
    return [harness.dump(folder / name) for name in DATABASES]


def compare(label, name, base, args, work, build, options, goal, trace_rounds=0):
    """Times one case in work/`name`, in as many rounds as fit in about
    `options.seconds` (at least `options.least_runs`, at most `options.runs`),
    traces `trace_rounds` more runs of each side for the parts of the run, and
    returns its figures with the wall-time ratio `goal` it is held to."""
    case = work / name
    calls = capture.record_calls(build / "bin" / "dbupgrade",
                                 build / "testlib" / "libhalvodb_recording.so",
                                 [base / db for db in DATABASES], args, case / "capture")
    script = case / "replay.sql"
    script.write_bytes(capture.shell_script(calls))

    desk = case / "tool"
    desk.mkdir()
    shutil.copy2(build / "bin" / "dbupgrade", desk / "dbupgrade")
    shutil.copy2(build / "bin" / "libhalvodb.so", desk / "libhalvodb.so")
    shell = case / "shell"
    shell.mkdir()
    tool = Side("tool", desk, [("tool", [str(desk / "dbupgrade"), *args], os.devnull)])
    # A first run of the tool, untimed, warms the caches and shows which
    # files it copies: the shell's side copies the same.
    fresh_copy(base, desk)
    warm = tool.run()["wall"] / 1e3
    copied = copied_files(desk)
    steps = [("copy", copy_command(copied), os.devnull)] if copied else []
    sides = [tool, Side("shell", shell, steps + [("shell", capture.SHELL, script)])]

    # A first run of the shell's side, untimed likewise, shows that both leave
    # the very same databases and copies.
    fresh_copy(base, shell)
    warm += sides[1].run()["wall"] / 1e3
    if dump(desk) != dump(shell):
        sys.exit(f"{label}: the shell's replay of the tool's statements gives other databases")
    if copied and copied_files(shell) != copied:
        sys.exit(f"{label}: the shell's side copies {copied_files(shell)}, the tool {copied}")
    syncs = []
    for side in sides:
        fresh_copy(base, side.folder)
        syncs.append(side.syncs())

    runs = max(options.least_runs, min(options.runs, int(options.seconds / warm)))
    for round_number in range(runs):
        for side in sides if round_number % 2 == 0 else reversed(sides):
            fresh_copy(base, side.folder)
            side.runs.append(side.run())
    traced = {side.name: [] for side in sides}
    for _ in range(trace_rounds):
        for side in sides:
            fresh_copy(base, side.folder)
            traced[side.name].append(side.traced_costs())
    return {"label": label, "rows": listcolumns_rows(base), "statements": capture.statements(calls),
            "copied": copied, "copied_bytes": sum((base / name).stat().st_size for name in copied),
            "syncs": syncs, "runs": runs, "goal": goal, "tool": sides[0].runs,
            "shell": sides[1].runs, "traced": traced}


FIGURES = (("wall", "wall time, ms"), ("user", "user CPU, ms"), ("sys", "system CPU, ms"),
           ("rss", "peak resident memory, KiB"))


def spread(values, digits):
    return (f"{statistics.median(values):.{digits}f} "
            f"[{min(values):.{digits}f}, {max(values):.{digits}f}]")


def part(run, name, figure):
    """`figure` of the part `name` of a run of the shell's side (0 without it)."""
    found = run["parts"].get(name)
    return found[figure] if found else 0.0


def ratios(result, figure, shell=lambda run, figure: run[figure]):
    """Tool over the shell's side (the copy and the shell, or as `shell`
    takes it from each run), round by round."""
    each = [(t[figure], shell(s, figure)) for t, s in zip(result["tool"], result["shell"])]
    return [t / s if s else float("nan") for t, s in each]


def median_ratio(result, figure, shell=lambda run, figure: run[figure]):
    """The median of the round-by-round ratios: the two runs of a round are
    close in time, so the load of a shared machine weighs on both alike."""
    each = [r for r in ratios(result, figure, shell) if r == r]
    return statistics.median(each) if each else float("nan")


def shell_alone(run, figure):
    return part(run, "shell", figure)


def copy_share(result):
    """The copy's wall time over the tool's, round by round: its median."""
    each = [part(s, "copy", "wall") / t["wall"] for t, s in zip(result["tool"], result["shell"])]
    return statistics.median(each)


def rounds_text(result, options):
    """How many rounds a case had, and why when fewer than --runs."""
    if result["runs"] >= options.runs:
        return f"{result['runs']} runs each"
    return (f"{result['runs']} runs each (fewer than --runs {options.runs}: as many as fit in "
            f"about --seconds {options.seconds:g} s, at least --least-runs {options.least_runs})")


def print_case(result, options):
    syncs = result["syncs"]
    sync_text = "" if syncs[0] is None else f", {syncs[0]} syncs a run (copy and shell: {syncs[1]})"
    print(f"\n{result['label']}: listcolumns {result['rows']:,} rows, "
          f"{result['statements']} statements{sync_text}, {rounds_text(result, options)}\n")
    print("| figure | tool: median [min, max] | copy and shell: median [min, max] "
          "| tool / (copy and shell), round by round: median [min, max] |")
    print("|---|---|---|---|")
    for figure, title in FIGURES:
        digits = 0 if figure == "rss" else 1
        tool = [r[figure] for r in result["tool"]]
        shell = [r[figure] for r in result["shell"]]
        each = [r for r in ratios(result, figure) if r == r]
        ratio_range = f" [{min(each):.2f}, {max(each):.2f}]" if each else ""
        print(f"| {title} | {spread(tool, digits)} | {spread(shell, digits)} "
              f"| {median_ratio(result, figure):.3f}{ratio_range} |")
    if result["copied"]:
        copies = [part(r, "copy", "wall") for r in result["shell"]]
        print(f"\nthe copy by cp and sync of {', '.join(result['copied'])} "
              f"({result['copied_bytes'] / 2**20:.1f} MiB): wall {spread(copies, 1)} ms; "
              f"its share of the tool's run {100 * copy_share(result):.1f} %; "
              f"tool / shell alone {median_ratio(result, 'wall', shell_alone):.3f}")
    else:
        print("\nno copy: the tool copies no database for this run, nor does the shell's side")


def excess(result):
    """The tool's wall time over that of the copy and the shell, in ms: the
    median of the round-by-round differences."""
    return statistics.median(t["wall"] - s["wall"] for t, s in zip(result["tool"], result["shell"]))


def print_parts(result):
    """The table of the parts of a run, from the traced runs of each side."""
    traced = result["traced"]
    if not traced["tool"]:
        return
    tool, shell = phases.medians(traced["tool"]), phases.medians(traced["shell"])
    print(f"\nThe parts of a run, {result['label']}: medians of {len(traced['tool'])} runs of "
          "each side under strace, strace's own time taken off each call (bench/phases.py)\n")
    print("| part | tool: calls | tool: writes, renames, syncs | tool, ms: median [min, max] "
          "| copy and shell: calls | copy and shell, ms |")
    print("|---|---|---|---|---|---|")

    def ms(runs, name):
        return [run[name]["ms"] for run in runs]

    for name, title in phases.PARTS:
        t, s = tool[name], shell[name]
        if not (t["calls"] or s["calls"]):
            continue
        print(f"| {title} | {t['calls']:.0f} | {t['writes']:.0f}, {t['renames']:.0f}, "
              f"{t['syncs']:.0f} | {spread(ms(traced['tool'], name), 2)} | {s['calls']:.0f} "
              f"| {statistics.median(ms(traced['shell'], name)):.2f} |")
    beyond = [sum(run[name]["ms"] for name in phases.BEYOND) for run in traced["tool"]]
    whole = [sum(run[name]["ms"] for name, _ in phases.PARTS) for run in traced["tool"]]
    shell_whole = [sum(run[name]["ms"] for name, _ in phases.PARTS) for run in traced["shell"]]
    print(f"\nthe parts the shell does not have add up to {spread(beyond, 1)} ms a run; the "
          f"tool's wall time over the copy's and the shell's in the timed runs above: "
          f"{excess(result):.1f} ms (median of the round-by-round differences)")
    print(f"all parts of the tool's traced run: {statistics.median(whole):.1f} ms, its untraced "
          f"median {statistics.median(r['wall'] for r in result['tool']):.1f} ms; the copy and "
          f"the shell traced: {statistics.median(shell_whole):.1f} ms, untraced "
          f"{statistics.median(r['wall'] for r in result['shell']):.1f} ms")


def print_growth(results):
    print("\nGrowth with the size of listcolumns (medians; ratios round by round)\n")
    print("| extra rows | listcolumns rows | copied, MiB | tool wall, ms | copy wall, ms "
          "| shell wall, ms | wall tool / (copy and shell) | wall tool / shell alone "
          "| copy's share of the tool's wall | tool peak, KiB | shell peak, KiB | peak tool / shell |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    sample_rows = results[0]["rows"]
    for r in results:
        def median(side, figure, which=lambda run, figure: run[figure]):
            return statistics.median(which(run, figure) for run in r[side])
        print(f"| {r['rows'] - sample_rows:,} | {r['rows']:,} | {r['copied_bytes'] / 2**20:.1f} "
              f"| {median('tool', 'wall'):.1f} "
              f"| {median('shell', 'wall', lambda run, f: part(run, 'copy', f)):.1f} "
              f"| {median('shell', 'wall', shell_alone):.1f} | {median_ratio(r, 'wall'):.3f} "
              f"| {median_ratio(r, 'wall', shell_alone):.3f} | {100 * copy_share(r):.1f} % "
              f"| {median('tool', 'rss'):.0f} | {median('shell', 'rss', shell_alone):.0f} "
              f"| {median_ratio(r, 'rss', shell_alone):.3f} |")


def sqlite_library(path):
    """The SQLite library that `path` loads."""
    found = re.search(r"libsqlite3\.so\S*\s+=>\s+(\S+)", sh("ldd", str(path)))
    return os.path.realpath(found.group(1)) if found else None


def print_machine(work, build):
    cpu = re.search(r"^model name\s*:\s*(.*)$", Path("/proc/cpuinfo").read_text(), re.M)
    memory = re.search(r"^MemTotal:\s*(\d+) kB", Path("/proc/meminfo").read_text(), re.M)
    disk = sh("df", "--output=source,fstype,size", "-h", str(work)).split("\n")[1]
    source, fstype, size = disk.split()
    block = Path("/sys/class/block") / Path(source).name / "queue" / "rotational"
    kind = ""
    if block.exists():
        kind = ", rotating" if block.read_text().strip() == "1" else ", not rotating"
    settings = sh("sqlite3", "-batch", "-init", "/dev/null", ":memory:",
                  "select sqlite_version(); pragma synchronous;").split()
    print(f"machine: {os.cpu_count()} cores ({sh('nproc').strip()} usable), "
          f"{cpu.group(1) if cpu else 'unknown CPU'}, "
          f"{int(memory.group(1)) / 1024 / 1024:.0f} GiB memory, "
          f"disk {source} ({fstype}, {size}{kind})")
    tool_sqlite = sqlite_library(build / "bin" / "libhalvodb.so")
    shell_sqlite = sqlite_library(shutil.which("sqlite3"))
    if tool_sqlite != shell_sqlite:
        sys.exit(f"the library runs {tool_sqlite}, the shell {shell_sqlite}: not the same engine")
    print(f"both run SQLite {settings[0]} from {tool_sqlite}, with its defaults: "
          f"journal_mode=delete, synchronous={settings[1]} (2 is FULL), one commit a statement")


# The goals, the tool's median wall time over that of the copy and the shell:
# for a big list table, and for the samples and an upgraded desk, where the
# tool's fixed costs weigh most. Its peak memory against the shell's alone.
GROWN_GOAL, SMALL_GOAL, PEAK_GOAL = 1.02, 1.10, 1.25
# From this many extra rows a case is held to the big tables' goal.
GROWN_FROM = 100000


def print_verdicts(every):
    print(f"\ngoals: the tool's median wall time at most {GROWN_GOAL:.2f} of the same copy by cp "
          f"and sync and the shell's statements with {GROWN_FROM:,} extra rows or more, "
          f"{SMALL_GOAL:.2f} on the samples and an upgraded desk; its peak memory at most "
          f"{PEAK_GOAL:.2f} of the shell's")
    for r in every:
        wall, rss = median_ratio(r, "wall"), median_ratio(r, "rss", shell_alone)
        verdict = "met" if wall <= r["goal"] and rss <= PEAK_GOAL else "NOT met"
        print(f"  {r['label']}: wall {wall:.3f} (goal {r['goal']:.2f}), peak {rss:.3f} "
              f"(goal {PEAK_GOAL:.2f}), the copy {100 * copy_share(r):.1f} % of the tool's run, "
              f"the tool {excess(r):.1f} ms over the copy and the shell: {verdict}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build" / "release")
    parser.add_argument("--runs", type=int, default=61, help="most runs of each side in a case")
    parser.add_argument("--least-runs", type=int, default=7,
                        help="fewest runs of each side in a case, however long they take")
    parser.add_argument("--seconds", type=float, default=25,
                        help="about how long the timed runs of each case may take")
    parser.add_argument("--sizes", type=int, nargs="*", default=[100000, 1000000],
                        help="extra rows in listcolumns, a case each, for the growth table")
    parser.add_argument("--trace-runs", type=int, default=11,
                        help="runs of each side under strace, on the samples and the upgraded "
                             "desk, for the table of the parts of a run (0: none)")
    parser.add_argument("--trace-grown-runs", type=int, default=3,
                        help="the same with extra rows, where a traced run takes seconds")
    options = parser.parse_args()
    build = options.build.resolve()
    adopt_orphans()

    work_root = build / "bench"
    work_root.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory(dir=work_root) as folder:
        work = Path(folder)
        print_machine(work, build)

        samples = work / "samples"
        make_samples(samples)
        results = [compare("sample databases", "samples-run", samples, [], work, build, options,
                           SMALL_GOAL, options.trace_runs)]
        print_case(results[0], options)

        for rows in options.sizes:
            base = work / f"rows-{rows}"
            make_samples(base, rows)
            results.append(compare(f"listcolumns with {rows:,} extra rows", f"rows-{rows}-run",
                                   base, [], work, build, options,
                                   GROWN_GOAL if rows >= GROWN_FROM else SMALL_GOAL,
                                   options.trace_grown_runs))
            print_case(results[-1], options)
        print_growth(results)

        # A desk that the tool has upgraded: a plain run finds both databases
        # at their versions, copies nothing and runs only the two version
        # stamps, which leave the versions as they are, so SQLite has nothing
        # to commit.
        current = work / "current"
        current.mkdir()
        fresh_copy(samples, current)
        for name in ("dbupgrade", "libhalvodb.so"):
            shutil.copy2(build / "bin" / name, current / name)
        subprocess.run([str(current / "dbupgrade")], cwd=current, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        upgraded_options = argparse.Namespace(**{**vars(options), "runs": options.runs * 2})
        upgraded = compare("upgraded desk: both databases at their versions, a plain run",
                           "upgraded-run", current, [], work, build, upgraded_options, SMALL_GOAL,
                           options.trace_runs)
        print_case(upgraded, upgraded_options)

        every = results + [upgraded]
        for result in every:
            print_parts(result)
        # Kept with the code, beside the tables printed from it, so the tables of
        # docs/performance.md can be traced to the run they come from.
        kept = ROOT / "bench" / "results.json"
        kept.write_text(json.dumps(every, indent=1) + "\n")
        print(f"\nevery run's figures: {kept.relative_to(ROOT)}")
        print_verdicts(every)


if __name__ == "__main__":
    main()
