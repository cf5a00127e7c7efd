"""The tool's own lines in the desk's language: Chinese where the desk's
interface is Chinese and its screen can show it, English otherwise; on the
screen in its character set, in the record always in GBK. The report on
standard output keeps its bytes whatever the desk.

On Linux the tool reads the locale's names (LC_ALL, LC_MESSAGES, LANG for the
language; LC_ALL, LC_CTYPE, LANG for the character set), whether or not the
locale is installed. Under Wine the tool asks Windows for the user's interface
language and the code page, which Wine takes from the Unix locale, so these
tests build the locales they name (localedef) and point Wine at them: a
Chinese locale gives code page 936, and output to a file is read in it.
"""
import os
import re
import subprocess
import unicodedata

import pytest

from harness import (DATA_FOLDER, LIBRARY_NAME, ON_WINDOWS, RECORD_NAME, SQLITE_LIB,
                     SQLITE_TESTING_LIB, TOOL, VERSION, Desk, Signals, desk_on_samples, guard_held,
                     build_locale, lock_held, pe_bits)

VERSION_ROW = "query 1 0 row 30 6.8.3"

# (name, locale variables, how the screen takes Chinese); under Wine both
# Chinese locales give code page 936.
if ON_WINDOWS:
    CHINESE_DESKS = [("zh_CN.UTF-8", {"LANG": "zh_CN.UTF-8"}, "gbk")]
    ENGLISH_DESKS = [
        ("C", {"LANG": "C"}),
        ("en_US.UTF-8", {"LANG": "en_US.UTF-8"}),
        # A Chinese interface under a Western code page, which cannot show Chinese.
        ("Chinese interface, code page 1252", {"LC_MESSAGES": "zh_CN.UTF-8",
                                                "LC_CTYPE": "en_US.UTF-8"}),
        ("English interface, code page 936", {"LC_MESSAGES": "en_US.UTF-8",
                                              "LC_CTYPE": "zh_CN.UTF-8"}),
    ]
else:
    CHINESE_DESKS = [
        ("zh_CN.UTF-8", {"LANG": "zh_CN.UTF-8"}, "utf-8"),
        ("zh_CN.GBK", {"LANG": "zh_CN.GBK"}, "gbk"),
        ("LC_ALL zh_CN.GB18030", {"LC_ALL": "zh_CN.GB18030", "LANG": "en_US.UTF-8"}, "gbk"),
        ("LC_MESSAGES zh_CN.utf8", {"LC_MESSAGES": "zh_CN.utf8", "LANG": "en_US.UTF-8"}, "utf-8"),
    ]
    ENGLISH_DESKS = [
        ("C", {"LANG": "C"}),
        ("en_US.UTF-8", {"LANG": "en_US.UTF-8"}),
        ("LC_ALL=C over zh_CN.UTF-8", {"LC_ALL": "C", "LANG": "zh_CN.UTF-8"}),
        # A character set that holds no simplified Chinese.
        ("zh_TW.BIG5", {"LANG": "zh_TW.BIG5"}),
        ("LC_CTYPE=C under zh_CN.UTF-8", {"LC_CTYPE": "C", "LANG": "zh_CN.UTF-8"}),
    ]

CHINESE = pytest.mark.parametrize("locale, variables, encoding", CHINESE_DESKS,
                                  ids=[name for name, _, _ in CHINESE_DESKS])
ENGLISH = pytest.mark.parametrize("locale, variables", ENGLISH_DESKS,
                                  ids=[name for name, _ in ENGLISH_DESKS])


@pytest.fixture(scope="module")
def locales(tmp_path_factory):
    """Under Wine, a folder with the locales that the desks name, built from
    the system's locale sources; None on Linux, where the tool needs none."""
    if not ON_WINDOWS:
        return None
    folder = tmp_path_factory.mktemp("locales")
    for name in ("zh_CN", "en_US"):
        build_locale(folder, name)
    return folder


def environment(variables, locales):
    return dict(variables, LOCPATH=str(locales)) if locales else dict(variables)


def shown(text, encoding):
    """`text` as the tool writes it: in `encoding`, with the Windows C
    runtime's line ends."""
    data = text.encode(encoding)
    return data.replace(b"\n", b"\r\n") if ON_WINDOWS else data


def tool_bits():
    data = TOOL.read_bytes()
    return pe_bits(data) if ON_WINDOWS else {1: 32, 2: 64}[data[4]]


@pytest.fixture(scope="module")
def english_usage(tmp_path_factory):
    result = Desk(tmp_path_factory.mktemp("usage"), None).run("--help")
    assert result.status == 0
    return result.out


CHINESE_USAGE_START = "用法：dbupgrade [起始版本]\n      dbupgrade --status\n"


@CHINESE
def test_help_is_chinese_on_a_chinese_desk_in_its_screens_bytes(tmp_path, locales, locale,
                                                                variables, encoding):
    result = Desk(tmp_path, None).run("--help", env=environment(variables, locales))
    assert (result.status, result.err) == (0, b"")
    assert result.out.startswith(shown(CHINESE_USAGE_START, encoding))
    usage = result.out.decode(encoding)
    for text in ["起始版本  唯一的参数：", "dbupgrade --status   （或 /status）",
                 "dbupgrade --help     （或 -h、--h、/h、-?、--?、/?、-help、/help）",
                 f"客户端的数据库组件 {LIBRARY_NAME}", "退出码（ERRORLEVEL）：0 每个数据库都已升级完成",
                 "退出码为 2", "dbupgrade.lock", "dbupgrade-data"]:
        assert text in usage, text


@ENGLISH
def test_help_is_english_elsewhere(tmp_path, locales, english_usage, locale, variables):
    result = Desk(tmp_path, None).run("--help", env=environment(variables, locales))
    assert (result.status, result.err, result.out) == (0, b"", english_usage)
    assert english_usage.startswith(b"Usage: dbupgrade [START_VERSION]")


def columns(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def test_chinese_help_fits_a_console_80_columns_wide(tmp_path, locales):
    locale, variables, encoding = CHINESE_DESKS[0]
    result = Desk(tmp_path, None).run("--help", env=environment(variables, locales))
    lines = result.out.decode(encoding).splitlines()
    assert len(lines) > 30
    assert [line for line in lines if columns(line) > 80] == []


@CHINESE
def test_version_is_chinese_on_a_chinese_desk(tmp_path, locales, locale, variables, encoding):
    result = Desk(tmp_path, None).run("--version", env=environment(variables, locales))
    assert (result.status, result.err) == (0, b"")
    assert result.out == shown(f"dbupgrade {VERSION}（{tool_bits()} 位）\n"
                               "把 halvodb.dat 升级到版本 52，把 NewArbitrage.dat 升级到版本 5\n",
                               encoding)


@CHINESE
@pytest.mark.parametrize("args, line", [
    (["abc"], 'dbupgrade："abc" 不是数字：唯一的参数是起始版本，比如 31；什么都没有运行\n'),
    (["--status", "now"],
     'dbupgrade："--status" "now"："--status" 是本工具的命令，只能单独使用；什么都没有运行\n'),
], ids=["not a number", "a word among others"])
def test_a_refusal_is_chinese_on_a_chinese_desk(tmp_path, locales, locale, variables, encoding,
                                               args, line):
    desk = Desk(tmp_path, None)
    result = desk.run(*args, env=environment(variables, locales))
    assert (result.status, result.out) == (2, b"")
    assert result.err.startswith(shown(line + CHINESE_USAGE_START, encoding))
    assert sorted(p.name for p in desk.work.iterdir()) == ["halvodb.dat"]


def warning(encoding_or_english):
    """What a run from 35 says on a halvodb.dat at 30."""
    if encoding_or_english == "english":
        return shown("dbupgrade: halvodb.dat is at 30; starting at 35 skips steps 30 to 34\n",
                     "ascii")
    return shown("dbupgrade：halvodb.dat 的版本是 30；从 35 开始会跳过第 30 到第 34 步\n",
                 encoding_or_english)


@pytest.fixture(scope="module")
def english_run(tmp_path_factory):
    """A run from 35 on a halvodb.dat at 30, in English: its output and record."""
    desk = Desk(tmp_path_factory.mktemp("english"), "recording")
    desk.script(VERSION_ROW)
    result = desk.run("35")
    assert result.status == 0
    return result, (desk.work / RECORD_NAME).read_bytes()


@CHINESE
def test_a_chinese_run_says_its_lines_in_chinese_and_keeps_the_reports_bytes(
        tmp_path, locales, english_run, locale, variables, encoding):
    english, english_record = english_run
    desk = Desk(tmp_path, "recording")
    desk.script(VERSION_ROW)
    result = desk.run("35", env=environment(variables, locales))
    assert result.status == 0
    # The same calls and the same report, byte for byte.
    assert result.calls == english.calls
    assert result.out == english.out
    assert english.err == warning("english")
    assert result.err == warning(encoding)
    # The record: the report's bytes as ever, the tool's own line in GBK.
    record = (desk.work / RECORD_NAME).read_bytes()
    assert english.out in record and english.out in english_record
    assert warning("gbk") in record
    assert warning("english") in english_record


@ENGLISH
def test_an_english_run_says_its_lines_in_english(tmp_path, locales, english_run, locale,
                                                  variables):
    english, _ = english_run
    desk = Desk(tmp_path, "recording")
    desk.script(VERSION_ROW)
    result = desk.run("35", env=environment(variables, locales))
    assert (result.status, result.out, result.err) == (0, english.out, warning("english"))
    assert warning("english") in (desk.work / RECORD_NAME).read_bytes()


def windows_folder(path):
    return "Z:" + str(path).replace("/", "\\")


@CHINESE
def test_the_library_line_is_chinese_on_screen_and_gbk_in_the_record(tmp_path, locales, locale,
                                                                     variables, encoding):
    desk = Desk(tmp_path, None)
    result = desk.run(env=environment(variables, locales))
    assert (result.status, result.out) == (1, b"")
    if ON_WINDOWS:
        line = (f"dbupgrade：无法使用数据库组件 halvodb.dll：它不在本工具的文件夹 "
                f"{windows_folder(desk.bin)} 里：请把 dbupgrade.exe 放到客户端的文件夹里，"
                "和它的 halvodb.dll 放在一起（错误 126）\n")
    else:
        line = (f"dbupgrade：无法使用数据库组件 libhalvodb.so：{desk.bin / LIBRARY_NAME}："
                "No such file or directory\n")
    assert result.err == shown(line, encoding)
    assert shown(line, "gbk") in (desk.work / RECORD_NAME).read_bytes()


@CHINESE
def test_the_waiting_line_is_chinese_on_a_chinese_desk(tmp_path, locales, locale, variables,
                                                       encoding):
    desk = Desk(tmp_path, "recording")
    desk.script("query 1 0 row 52 6.8")
    with guard_held(desk.work):
        copy = desk.start(env=environment(variables, locales), stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
        said = copy.stderr.readline()
    copy.wait(timeout=300)
    copy.stderr.close()
    assert copy.returncode == 0
    assert said.startswith(shown("dbupgrade：这个文件夹里另一个 dbupgrade 正在运行", encoding))
    assert said.endswith(shown("；等它结束后再继续（最多等 10 分钟；按 Ctrl+C 可停止等待；"
                               "本次尚未做任何改动）\n", encoding))



@CHINESE
def test_the_version_refusal_is_chinese_on_screen_and_gbk_in_the_record(tmp_path, locales, locale,
                                                                        variables, encoding):
    desk = Desk(tmp_path, "recording")
    # A verinfo table without a row: a run from 11 would insert every row again.
    desk.script("query 1 0 eof", "tables 1 0 row 1")
    result = desk.run(env=environment(variables, locales))
    line = ("dbupgrade：读不出 halvodb.dat 的版本号（它的 verinfo 表里没有任何一行），文件可能已损坏。"
            "为避免从版本 11 起把每一步的数据再插入一遍，未做任何改动，请联系技术支持。\n")
    assert (result.status, result.out, result.err) == (8, b"", shown(line, encoding))
    assert shown(line, "gbk") in (desk.work / RECORD_NAME).read_bytes()


# A folder where the tool's file goes: the line's start and end, around the
# system's reason.
@CHINESE
@pytest.mark.parametrize("name, starts, ends", [
    ("dbupgrade.lock", "dbupgrade：无法防止另一个 dbupgrade 同时在这个文件夹里运行（dbupgrade.lock：",
     "）；什么都没有做\n"),
    (RECORD_NAME, "dbupgrade：无法在这个文件夹里保存运行记录 dbupgrade.log（",
     "）；这次运行不留记录，照常继续\n"),
], ids=["guard", "record"])
def test_the_guard_and_record_lines_are_chinese(tmp_path, locales, locale, variables, encoding, name,
                                                starts, ends):
    desk = Desk(tmp_path, "recording")
    (desk.work / name).mkdir()
    result = desk.run(env=environment(variables, locales))
    said = result.err.split(shown("\n", encoding))[0] + shown("\n", encoding)
    assert said.startswith(shown(starts, encoding)), said
    assert said.endswith(shown(ends, encoding)), said


# ---------------------------------------------------------------- --status and the whole run

def folder_path(desk):
    return windows_folder(desk.work) if ON_WINDOWS else str(desk.work)


STATUS_ON_THE_SAMPLES = """\
halvodb.dat：版本 28，目标版本 52
  运行一次会执行第 29 到第 51 步，然后写入版本号 52
NewArbitrage.dat：版本 2，目标版本 5
  运行一次会执行第 2 到第 4 步，然后写入版本号 5
没有保存数据库的备份。
运行一次会有改动（退出码 3）。
"""


@CHINESE
def test_status_is_chinese_on_a_chinese_desk_in_its_screens_bytes(tmp_path, locales, locale,
                                                                  variables, encoding):
    desk = Desk(tmp_path, "recording")
    (desk.work / "NewArbitrage.dat").write_bytes(b"stands for the arbitrage database")
    desk.script("query 1 0 row 28 6.8", "query 2 0 row 2")
    result = desk.run("--status", env=environment(variables, locales))
    assert (result.status, result.err) == (3, b"")
    assert result.out == shown(f"文件夹：{folder_path(desk)}\n" + STATUS_ON_THE_SAMPLES, encoding)


def lines_of(data, encoding):
    return data.decode(encoding).replace("\r\n", "\n").splitlines()


SEP = re.escape("\\" if ON_WINDOWS else "/")
CHINESE_SUMMARY = re.compile(
    "dbupgrade：halvodb.dat 版本 30 → 52；NewArbitrage.dat 不在这个文件夹里；执行失败的语句 0 条；"
    f"备份在 {DATA_FOLDER}{SEP}copies{SEP}\\d{{8}}T\\d{{6}}Z-\\d+（\\d{{4}}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"
    " [+-]\\d\\d:\\d\\d）；用时 \\d+\\.\\d 秒")


@CHINESE
def test_the_summary_line_is_chinese_on_screen_and_gbk_in_the_record(tmp_path, locales, locale,
                                                                     variables, encoding):
    desk = Desk(tmp_path, "recording")
    desk.script(VERSION_ROW)
    result = desk.run(env=environment(variables, locales))
    assert (result.status, result.err) == (0, b"")
    [summary] = lines_of(result.summary, encoding)
    assert CHINESE_SUMMARY.fullmatch(summary), summary
    record = lines_of((desk.work / RECORD_NAME).read_bytes(), "gbk")
    assert [line for line in record if CHINESE_SUMMARY.fullmatch(line)] == [summary]


# The program that holds the file, as the line names it: Windows does not
# say which process holds a file.
HOLDER = "另一个程序" if ON_WINDOWS else r"python\S*（PID \d+）"


@CHINESE
def test_a_database_in_use_is_refused_in_chinese(tmp_path, locales, locale, variables, encoding):
    if SQLITE_LIB is None:
        pytest.skip("needs the SQLite-backed library")
    desk = desk_on_samples(tmp_path, SQLITE_LIB)
    with lock_held(desk.work / "halvodb.dat", "IMMEDIATE"):
        result = desk.run(env=environment(variables, locales))
    assert (result.status, result.out) == (4, b"")
    said = lines_of(result.err, encoding)
    assert re.fullmatch(f"dbupgrade：halvodb.dat 正被{HOLDER}占用；几秒钟内再检查几次……",
                        said[0]), said
    refusal = (f"dbupgrade：halvodb.dat 正被{HOLDER}占用，未做任何改动。请完全退出客户端"
               r"（包括任务栏右下角的图标）后重新运行 dbupgrade。")
    assert re.fullmatch(refusal, said[-1]), said
    record = lines_of((desk.work / RECORD_NAME).read_bytes(), "gbk")
    assert [line for line in record if re.fullmatch(refusal, line)] == [said[-1]]


@CHINESE
def test_the_put_back_of_a_cut_run_is_said_in_chinese(tmp_path, locales, locale, variables,
                                                      encoding):
    if SQLITE_TESTING_LIB is None:
        pytest.skip("needs the library's testing variant")
    desk = desk_on_samples(tmp_path, SQLITE_TESTING_LIB)
    signals = Signals()
    try:
        cut = signals.start(desk, {"HALVODB_TEST_PAUSE_AT": "40"})
        assert signals.lines.readline() == b"pause 40\n"
        cut.kill()
        cut.communicate(timeout=60)
    finally:
        signals.close()
    state = (desk.work / DATA_FOLDER / "state").read_text()
    started = re.search(r"^started (.*)$", state, re.M).group(1)
    result = desk.run(env=environment(variables, locales))
    assert result.status == 0, result.err
    line = (f"dbupgrade：{started} 开始的那次运行中断时 halvodb.dat 只升级了一半，现已用备份还原到"
            "升级前，接着重新升级。\n")
    assert result.err.startswith(shown(line, encoding))
    assert shown(line, "gbk") in (desk.work / RECORD_NAME).read_bytes()


# ---------------------------------------------------------------- a client folder named in Chinese

# Each desk with the character set in which its screen takes a path. Under
# Wine output to a file is read in the ANSI code page, which cannot hold
# Chinese on a Western desk: there a path shows with the system's "?" for
# each character it lacks. On Linux a path is the bytes of its name, which a
# desk names in its locale's character set.
if ON_WINDOWS:
    PATH_DESKS = [
        ("zh_CN.UTF-8", {"LANG": "zh_CN.UTF-8"}, "gbk"),
        ("en_US.UTF-8", {"LANG": "en_US.UTF-8"}, "cp1252"),
        ("Chinese interface, code page 1252", {"LC_MESSAGES": "zh_CN.UTF-8",
                                                "LC_CTYPE": "en_US.UTF-8"}, "cp1252"),
        ("English interface, code page 936", {"LC_MESSAGES": "en_US.UTF-8",
                                              "LC_CTYPE": "zh_CN.UTF-8"}, "gbk"),
    ]
else:
    PATH_DESKS = [
        ("zh_CN.UTF-8", {"LANG": "zh_CN.UTF-8"}, "utf-8"),
        ("zh_CN.GBK", {"LANG": "zh_CN.GBK"}, "gbk"),
        ("en_US.UTF-8", {"LANG": "en_US.UTF-8"}, "utf-8"),
        ("C", {"LANG": "C"}, "utf-8"),
    ]

PATH_DESK = pytest.mark.parametrize("locale, variables, encoding", PATH_DESKS,
                                    ids=[name for name, _, _ in PATH_DESKS])

# The tool's folder and the client's as a desk names them; and in ASCII, for
# the desk whose lines are the reference.
CHINESE_FOLDERS = ("交易工具", "交易客户端")
ASCII_FOLDERS = ("tool", "client")


class NamedDesk:
    """A desk whose two folders bear `names`, as each place writes their paths."""

    def __init__(self, root, names, encoding, library):
        on_disk = [name if ON_WINDOWS else os.fsdecode(name.encode(encoding)) for name in names]
        self.desk = Desk(root, library, bin_name=on_disk[0], work_name=on_disk[1])
        self.encoding = encoding
        # Each folder as the tool names it, in Unicode.
        self.folders = [self.system_path(root / name) for name in names]

    @staticmethod
    def system_path(path):
        return windows_folder(path) if ON_WINDOWS else str(path)

    def on_screen(self, path):
        if ON_WINDOWS:
            return path.encode(self.encoding, "replace")
        # The name's own bytes, in the locale's character set.
        return path.encode(self.encoding)

    def in_screens_bytes(self, reference, data):
        """`data` of the reference desk as this desk shows it, its folders named as here."""
        for theirs, ours in zip(reference.folders, self.folders):
            data = data.replace(reference.on_screen(theirs), self.on_screen(ours))
        return data


def desks_named_both_ways(tmp_path, encoding, library="recording"):
    return (NamedDesk(tmp_path / "ascii", ASCII_FOLDERS, encoding, library),
            NamedDesk(tmp_path / "chinese", CHINESE_FOLDERS, encoding, library))


def run_both(desks, *args, env):
    return [named.desk.run(*args, env=env) for named in desks]


@PATH_DESK
def test_a_client_folder_named_in_chinese_reads_right_in_the_refusal_and_in_status(
        tmp_path, locales, locale, variables, encoding):
    desks = desks_named_both_ways(tmp_path, encoding)
    env = environment(variables, locales)
    reference, chinese = desks
    for named in desks:
        (named.desk.work / "halvodb.dat").unlink()
    refused = run_both(desks, env=env)
    assert refused[0].status == refused[1].status == 8
    assert reference.on_screen(reference.folders[1]) in refused[0].err
    assert refused[1].err == chinese.in_screens_bytes(reference, refused[0].err)
    for named in desks:
        (named.desk.work / "halvodb.dat").touch()
        named.desk.script("query 1 0 row 28 6.8")
    status = run_both(desks, "--status", env=env)
    assert status[0].status == status[1].status == 3
    assert reference.on_screen(reference.folders[1]) in status[0].out
    assert status[1].out == chinese.in_screens_bytes(reference, status[0].out)
    assert status[1].err == status[0].err == b""


RECORD_FOLDER = re.compile(rb"^=== computer .*, folder (.*?)\r?$", re.M)
RECORD_LIBRARY = re.compile(rb"^=== library (.*?), \d+ bytes", re.M)


@PATH_DESK
def test_the_record_names_a_folder_named_in_chinese_in_gbk(tmp_path, locales, locale, variables,
                                                          encoding):
    _, chinese = desks_named_both_ways(tmp_path, encoding)
    chinese.desk.script(VERSION_ROW)
    result = chinese.desk.run(env=environment(variables, locales))
    assert result.status == 0, result.err
    record = (chinese.desk.work / RECORD_NAME).read_bytes()
    tool_folder, client_folder = chinese.folders
    assert RECORD_FOLDER.findall(record) == [client_folder.encode("gbk")]
    library = tool_folder + ("\\" if ON_WINDOWS else "/") + LIBRARY_NAME
    assert RECORD_LIBRARY.findall(record) == [library.encode("gbk")]


@PATH_DESK
def test_the_tools_folder_named_in_chinese_reads_right_when_the_library_is_missing(
        tmp_path, locales, locale, variables, encoding):
    desks = desks_named_both_ways(tmp_path, encoding, library=None)
    reference, chinese = desks
    results = run_both(desks, env=environment(variables, locales))
    assert results[0].status == results[1].status == 1
    assert reference.on_screen(reference.folders[0]) in results[0].err
    assert results[1].err == chinese.in_screens_bytes(reference, results[0].err)
    if ON_WINDOWS:
        # The tool's own line names the folder; on Linux the system's words do,
        # which the record keeps as they came.
        [line] = results[0].err.decode(encoding).splitlines()
        chinese_line = line.replace(reference.folders[0], chinese.folders[0])
        record = (chinese.desk.work / RECORD_NAME).read_bytes()
        assert chinese_line.encode("gbk") in record
