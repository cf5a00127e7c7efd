"""One clock for every time a person reads: the record's header and closing
line, the summary, --status and --restore give local times with their offset
from UTC, in the zone the tool is given (TZ; under Wine, the zone Wine takes
from it), and name a run by the one time its record's header gives it. A copy
folder's name is that start on the UTC clock, marked Z."""
import datetime
import re
import time
import zoneinfo

import pytest

from harness import DATA_FOLDER, ON_WINDOWS, RECORD_NAME, console, copy_folder_time, shown_time

SEP = "\\" if ON_WINDOWS else "/"
TIME = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d"


def in_zone(seconds, zone):
    """The local time of `seconds` from 1970 in `zone`, as the tool shows it."""
    text = datetime.datetime.fromtimestamp(seconds, zoneinfo.ZoneInfo(zone)).strftime(
        "%Y-%m-%d %H:%M:%S %z")
    return text[:-2] + ":" + text[-2:]


def offset_of(shown):
    return shown[-6:]


def record_of(desk):
    return (desk.work / RECORD_NAME).read_bytes().decode("gbk").replace("\r\n", "\n")


# East, west (with its summer time) and half an hour off the hour.
@pytest.mark.parametrize("zone", ["Asia/Shanghai", "America/New_York", "Asia/Kolkata"])
def test_the_record_status_and_restore_name_a_run_by_one_local_time(sample_desk, zone):
    desk = sample_desk
    env = {"TZ": zone}
    ran = desk.run(env=env)
    assert ran.status == 0, ran.err
    [folder] = [p.name for p in (desk.work / DATA_FOLDER / "copies").iterdir()]
    assert re.fullmatch(r"\d{8}T\d{6}Z-\d+", folder), folder
    pid = folder.rsplit("-", 1)[1]
    started = in_zone(copy_folder_time(folder), zone)
    header = re.search(rf"=== dbupgrade \S+ \d+-bit, process {pid}, started ({TIME}), ",
                       record_of(desk))
    assert header and header[1] == started, record_of(desk)
    closing = re.search(rf"=== process {pid} ended with exit status 0 at ({TIME}) after ",
                        record_of(desk))
    assert closing and offset_of(closing[1]) == offset_of(in_zone(copy_folder_time(folder), zone))
    path = f"{DATA_FOLDER}{SEP}copies{SEP}{folder}"
    assert f"; copies in {path} ({started}); ".encode() in ran.summary, ran.summary

    looked = desk.run("--status", env=env)
    assert looked.status == 0, looked.out
    assert console(f"  {path} ({started}): halvodb.dat, NewArbitrage.dat\n") in looked.out
    assert console(f"The last run (process {pid}, started {started}) finished with exit"
                   " status 0\n") in looked.out

    restored = desk.run("--restore", env=env)
    assert restored.status == 0, restored.err
    assert restored.err.startswith(f"dbupgrade: halvodb.dat put back from its copy made by the"
                                   f" run of {started}, at version 28 as it was then; ".encode()), restored.err
    # The --restore's own lines in the record are on the same clock.
    restore_header = re.findall(rf"=== dbupgrade \S+ \d+-bit, process \d+, started ({TIME}), "
                                r"command line: \S+ --restore", record_of(desk))
    assert [offset_of(shown) for shown in restore_header] == [offset_of(started)]


def moment_of(shown):
    """The seconds from 1970 that a time shown with its offset stands for."""
    return datetime.datetime.strptime(shown, "%Y-%m-%d %H:%M:%S %z").timestamp()


# The same run read in another zone: every time shown, whichever zone it is
# given in, stands with its offset for the same moment.
def test_a_run_read_in_another_zone_lines_up_by_the_offsets(sample_desk):
    desk = sample_desk
    assert desk.run(env={"TZ": "Asia/Shanghai"}).status == 0
    [folder] = [p.name for p in (desk.work / DATA_FOLDER / "copies").iterdir()]
    looked = desk.run("--status", env={"TZ": "America/New_York"}).out.decode().replace("\r\n", "\n")
    copy = re.search(rf"{folder} \(({TIME})\): halvodb.dat, NewArbitrage.dat\n", looked)
    last = re.search(rf"The last run \(process \d+, started ({TIME})\) finished", looked)
    assert copy and last, looked
    assert offset_of(copy[1]) == offset_of(in_zone(copy_folder_time(folder), "America/New_York"))
    assert moment_of(copy[1]) == moment_of(last[1]) == copy_folder_time(folder)


# A desk on which an earlier copy of the tool left its copies, named
# "<UTC yyyymmdd-hhmmss>-<pid>": --status names them with their local time,
# --restore puts them back naming that time, and the runs after keep and
# prune them among the new ones by their times.
def test_copies_named_by_an_earlier_copy_of_the_tool_are_restored_kept_and_pruned(sample_desk):
    desk = sample_desk
    originals = {name: (desk.work / name).read_bytes()
                 for name in ("halvodb.dat", "NewArbitrage.dat")}
    assert desk.run().status == 0
    copies = desk.work / DATA_FOLDER / "copies"
    [made] = [p.name for p in copies.iterdir()]
    # As the earlier copy of the tool would have named it, an hour before.
    earlier = time.strftime("%Y%m%d-%H%M%S", time.gmtime(copy_folder_time(made) - 3600)) + "-17"
    (copies / made).rename(copies / earlier)
    state = desk.work / DATA_FOLDER / "state"
    state.write_text(state.read_text().replace(made, earlier))
    shown = shown_time(copy_folder_time(earlier))
    looked = desk.run("--status").out.decode().replace("\r\n", "\n")
    assert f"{earlier} ({shown}): halvodb.dat, NewArbitrage.dat\n" in looked, looked
    restored = desk.run("--restore")
    assert restored.status == 0, restored.err
    assert restored.err.startswith(f"dbupgrade: halvodb.dat put back from its copy made by the"
                                   f" run of {shown}, at version 28 as it was then; ".encode()), restored.err
    assert {name: (desk.work / name).read_bytes() for name in originals} == originals
    # Three runs that end with 0 keep their copies: the earlier folder goes
    # once three newer ones are kept, whatever the form of their names.
    # Step 51 runs again after the first: each run copies halvodb.dat.
    for args, kept in (((), True), (("51",), True), (("51",), False)):
        assert desk.run(*args).status == 0
        assert (copies / earlier).exists() == kept, sorted(p.name for p in copies.iterdir())
    assert len([p for p in copies.iterdir() if re.fullmatch(r"\d{8}T\d{6}Z-\d+", p.name)]) == 3
