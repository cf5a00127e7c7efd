"""The run order of the tool, through the recording library."""
import pytest

from harness import (ARB_QUERY, LIBRARY_NAME, MAIN_QUERY, MAIN_STAMP, ON_WINDOWS, OPEN_ARB_FAILED,
                     TOOL, VERSION, Desk, console, desk_files, gbk, pe_bits, query_db)

FIRST_OF_STEP_29 = gbk("insert into listcolumns values(NULL,114,'买价', 3289650,6579300,'黑体',20,71, 9,1,0,0,0)")
FIRST_OF_STEP_31 = gbk("insert into listcolumns values(NULL, 100, '现买价', 3289650, 6579300, '黑体', 20, 59, 27, 1, 0, 0, 0);")
FIRST_OF_STEP_35 = gbk("delete from listcolumns where listid=102 and name='成交量';")
FIRST_OF_STEP_40 = gbk("delete from listcolumns where listid=117 and name='单腿量';")
VERSION_ROW = "query 1 0 row 30 6.8.3"
VERSION_READ = "dbversion: 30, product version: 6.8.3"


def ops(result):
    """The calls as (target, op, first argument) for order checks."""
    return [(c.target, c.op, c.args[0] if c.args else None) for c in result.calls]


def test_run_without_argument_reads_the_version_upgrades_both_databases_in_order(desk):
    desk.script(VERSION_ROW)
    result = desk.run()
    assert result.status == 0
    assert result.err == b""
    calls = ops(result)
    assert calls[:7] == [
        ("create", "1", None),
        ("1", "Open", b"halvodb.dat"),
        ("1", "Query", MAIN_QUERY),
        ("r1", "IsEof", b"0"),
        ("r1", "GetInt", b"0"),
        ("r1", "GetString", b"1"),
        ("r1", "Release", None),
    ]
    assert result.on(1, "Open")[0].args == [b"halvodb.dat", b"1", b"2", b"0", b"0", b"0"]
    # Step 30 on, then the stamp, then the close; then the arbitrage half.
    main_executes = result.executed(1)
    assert main_executes[0] == gbk("update panesconfig set name='行情盘口' where id=17")
    assert main_executes[-1] == MAIN_STAMP
    close = calls.index(("1", "Close", b"0"))
    assert calls[close - 1] == ("1", "Execute", MAIN_STAMP)
    assert calls[close + 1:close + 4] == [("create", "2", None), ("2", "Open", b"NewArbitrage.dat"),
                                         ("2", "Query", ARB_QUERY)]
    assert result.on(2, "Open")[0].args == [b"NewArbitrage.dat", b"1", b"2", b"0", b"0", b"0"]
    assert result.on(2, "Close") == []
    assert result.out == console("dbversion: 30, product version: 6.8.3Execute Finished!")


def skips(start, steps):
    return f"dbupgrade: halvodb.dat is at 30; starting at {start} skips {steps}\n"


def repeats(start):
    return (f"dbupgrade: halvodb.dat is at 30; starting at {start} runs step 29 again, so its rows "
            "may be inserted twice\n")


# The version row says 30: each start version skips or repeats steps against it.
@pytest.mark.parametrize("argument, first, said", [
    ("35", FIRST_OF_STEP_35, skips(35, "steps 30 to 34")),
    ("  +40", FIRST_OF_STEP_40, skips(40, "steps 30 to 39")),
    ("31abc", FIRST_OF_STEP_31, skips(31, "step 30")),
    ("0x20", FIRST_OF_STEP_29, repeats(0)),
    ("0", FIRST_OF_STEP_29, repeats(0)),
    ("-3", FIRST_OF_STEP_29, repeats(-3)),
    ("-99999999999", FIRST_OF_STEP_29, repeats(-2147483648)),
    ("99999999999", MAIN_STAMP, skips(2147483647, "steps 30 to 51")),
    ("30", gbk("update panesconfig set name='行情盘口' where id=17"), ""),
])
def test_one_argument_with_a_digit_is_the_start_version_and_the_version_read_prints_nothing(
        desk, argument, first, said):
    desk.script(VERSION_ROW)
    result = desk.run(argument)
    assert result.status == 0
    assert result.err == console(said)
    # The plain run's query, right after the open and before the first step.
    assert ops(result)[1:8] == [
        ("1", "Open", b"halvodb.dat"),
        ("1", "Query", MAIN_QUERY),
        ("r1", "IsEof", b"0"),
        ("r1", "GetInt", b"0"),
        ("r1", "GetString", b"1"),
        ("r1", "Release", None),
        ("1", "Execute", first),
    ]
    assert result.out == console("Execute Finished!")


@pytest.mark.parametrize("answer", ["query 1 0 none", "query 1 1 none", "query 1 0 eof"])
def test_start_version_on_a_database_without_a_version_row_is_taken_in_silence(desk, answer):
    desk.script(answer)
    result = desk.run("31")
    assert result.status == 0
    assert result.err == b""
    assert [c.args[0] for c in result.on(1, "Query")] == [MAIN_QUERY]
    assert result.executed(1)[0] == FIRST_OF_STEP_31
    assert result.out == console("Execute Finished!")


@pytest.mark.parametrize("args", [["35", "40"], ["1", "2", "3"], ["-status", "now"],
                                  ["--help=x", "help", "-vv"]])
def test_two_or_more_arguments_without_a_word_of_the_tools_are_ignored(desk, args):
    desk.script(VERSION_ROW)
    result = desk.run(*args)
    assert result.status == 0
    assert [c.args[0] for c in result.on(1, "Query")] == [MAIN_QUERY]
    assert result.executed(1)[0] == gbk("update panesconfig set name='行情盘口' where id=17")
    assert result.out.startswith(console("dbversion: 30, product version: 6.8.3"))


def test_both_main_opens_failing_print_nothing_and_the_run_goes_on(desk):
    desk.script("open-fail 1", VERSION_ROW)
    result = desk.run()
    assert result.status == 0
    assert [c.args[2] for c in result.on(1, "Open")] == [b"2", b"6"]
    assert result.on(1, "Query") and result.on(1, "Close") and result.on(2, "Open")
    assert result.out == console("dbversion: 30, product version: 6.8.3Execute Finished!")


def test_second_main_open_happens_only_after_a_failed_first(desk):
    desk.script("open-fail 1 2")
    result = desk.run()
    assert [(c.args[2], c.args[5]) for c in result.on(1, "Open")] == [(b"2", b"1"), (b"6", b"0")]
    desk.script()
    assert [c.args[2] for c in desk.run().on(1, "Open")] == [b"2"]


def test_failed_arbitrage_open_is_reported_and_its_upgrade_still_runs(desk):
    desk.script(VERSION_ROW, "open-fail 2")
    result = desk.run()
    assert result.status == 0
    assert result.out == console(VERSION_READ + "Execute Finished!" + OPEN_ARB_FAILED)
    assert [c.args[0] for c in result.on(2, "Query")] == [ARB_QUERY]
    assert result.executed(2)[-1] == b"update verinfo set dbversion=5"


def test_failed_arbitrage_open_message_reaches_the_console_as_gbk(desk):
    desk.script(VERSION_ROW, "open-fail 2")
    out = desk.run().out
    message = console(bytes.fromhex("0a b4 f2 bf aa 20") + b"NewArbitrage.dat " + bytes.fromhex("ca a7 b0 dc"))
    assert out == console(VERSION_READ + "Execute Finished!") + message


NO_VERINFO_REFUSED = (b"dbupgrade: halvodb.dat has no verinfo table, so its version can never be"
                      b" written: every run would upgrade it only to put it back; nothing was"
                      b" done. Contact support\n")


# No version row, and the probe finds no verinfo, for which the version read
# gives 11: the stamp would have no table to write, so the run refuses
# before any statement, in silence on standard output.
@pytest.mark.parametrize("answer", ["query 1 0 none", "query 1 1 none", "query 1 0 eof", "query 1 1 eof"])
def test_no_version_row_and_no_verinfo_refuse_the_run_before_any_statement(desk, answer):
    desk.script(answer)
    result = desk.run()
    assert (result.status, result.out, result.err) == (8, b"", console(NO_VERINFO_REFUSED))
    assert [c.args[0] for c in result.on(1, "Query")][1:] == [
        b"select count(*) from sqlite_master where type='table' and name='verinfo';"]
    assert result.executed(1) == []
    assert result.on(2) == []


# Without a version row, the verinfo probe on halvodb.dat hands out one more,
# and the run is refused before the arbitrage half.
@pytest.mark.parametrize("answer, handed_out", [
    ("query 1 0 none", 1), ("query 1 3 none", 1),
    ("query 1 0 eof", 2), ("query 1 3 eof", 2),
    ("query 1 0 row 28 v", 2), ("query 1 3 row 28 v", 2),
])
def test_every_result_handed_out_is_released_exactly_once(desk, answer, handed_out):
    desk.script(answer, answer.replace("query 1", "query 2"))
    result = desk.run()
    handed = {c.args[2].decode() for c in result.calls if c.op == "Query" and c.args[2] != b"none"}
    released = [c.target for c in result.calls if c.op == "Release"]
    assert len(handed) == handed_out
    assert sorted(released) == sorted(handed)
    for target in handed:  # nothing touches a result after its release
        assert [c.op for c in result.on(target)][-1] == "Release"


def test_result_with_a_failed_status_is_read_and_a_null_text_prints_empty(desk):
    desk.script("query 1 7 row 44 -")
    result = desk.run()
    assert result.out.startswith(console("dbversion: 44, product version: "))
    assert result.executed(1)[0] == gbk("delete from listcolumns where name = '账户开仓量' and listid=100;")


def test_all_output_arrives_through_a_file(desk, tmp_path):
    desk.script(VERSION_ROW, "open-fail 2", "exec-fail 2 all")
    piped = desk.run()
    with open(tmp_path / "out.txt", "wb") as out:
        filed = desk.run(stdout=out)
    assert piped.status == filed.status == 0
    assert (tmp_path / "out.txt").read_bytes() == piped.out
    assert piped.out.startswith(console(VERSION_READ + "Execute Finished!" + OPEN_ARB_FAILED +
                                        "\n 更新 ArDB 更新号失败"))


@pytest.mark.parametrize("library, reason", [
    (None, b"it is not in the tool's folder " if ON_WINDOWS
     else b"/bin/libhalvodb.so: No such file or directory"),
    ("no-factory", b"no export CreateHalvoDB: " if ON_WINDOWS
     else b"/bin/libhalvodb.so: undefined symbol: CreateHalvoDB"),
])
def test_unusable_library_is_reported_on_stderr_with_status_one(tmp_path, library, reason):
    desk = Desk(tmp_path, library)
    result = desk.run()
    assert result.status == 1
    assert result.out == b""
    assert result.calls == []
    assert result.err.count(b"\n") == 1
    assert result.err.startswith(b"dbupgrade: cannot use the database library " + LIBRARY_NAME.encode() + b": ")
    assert reason in result.err


def test_factory_giving_no_connection_stops_the_run(desk):
    desk.script("factory-null 1")
    result = desk.run()
    assert result.status == 1
    assert ops(result) == [("create", "null", None)]
    assert b"CreateHalvoDB returned no connection" in result.err


def test_factory_giving_no_arbitrage_connection_stops_after_the_main_upgrade(desk):
    desk.script(VERSION_ROW, "factory-null 2")
    result = desk.run()
    assert result.status == 1
    assert result.out == console(VERSION_READ + "Execute Finished!")
    assert result.executed(1)[-1] == MAIN_STAMP
    assert ops(result)[-1] == ("create", "null", None)


def test_version_comes_from_the_first_row_of_a_real_verinfo(sqlite_desk):
    sqlite_desk.sample("halvodb.dat", "create table verinfo(dbversion integer, productver text);"
                                      "insert into verinfo values(51, '6.9');"
                                      "insert into verinfo values(30, '6.1');")
    result = sqlite_desk.run()
    assert result.status == 0
    # Only step 51 runs from 51; both of its statements fail without listcolumns.
    assert result.out.startswith(console("dbversion: 51, product version: 6.9\n Execute Sql fail:[delete"))
    assert result.out.count(console("\n Execute Sql fail:[")) == 2


def upgraded_desk(root, library):
    """The sample databases, stamped as a run leaves them: a start version of
    0 there would insert every step's rows a second time."""
    desk = Desk(root, library)
    for name, target in [("halvodb.dat", 52), ("NewArbitrage.dat", 5)]:
        path = desk.sample(name)
        query_db(path, "update verinfo set dbversion=?", (target,))
    return desk


@pytest.fixture(scope="module")
def usage(tmp_path_factory):
    result = Desk(tmp_path_factory.mktemp("usage"), None).run("--help")
    assert result.status == 0
    return result.out


HELP_WORDS = ["-h", "--h", "/h", "-?", "--?", "/?", "-help", "--help", "/help",
              "/H", "/HELP", "-H", "--H", "--HELP", "--Help", "-HeLp", "/Help"]
VERSION_WORDS = ["-v", "--v", "/v", "-version", "--version", "/version",
                 "-V", "--V", "/V", "--VERSION", "-Version", "/Version"]
# Full-width forms as a Chinese input method types them. Under a Western code
# page (Wine's, here) Windows hands the program their ASCII look-alikes, so
# they ask for help there; their UTF-8 bytes, or GBK ones on a Chinese desk,
# hold no digit and are refused.
FULL_WIDTH = ["／？", "－？"]
REFUSED = ["--help=x", "-vv", "--ver", "help", "?", " --help", "--", "-", "x", "abc", "", " ",
           "- 5", "\t", "—help", "-status", "--stat", "/status=1", "-restore", "--restore=1"]
PATH_OF_THE_DATABASE = "the path of halvodb.dat"


@pytest.mark.parametrize("argument", HELP_WORDS + VERSION_WORDS + FULL_WIDTH + REFUSED
                         + [PATH_OF_THE_DATABASE])
def test_an_argument_without_a_digit_never_starts_a_run(tmp_path, usage, argument):
    desk = upgraded_desk(tmp_path, "recording")
    if argument == PATH_OF_THE_DATABASE:
        # What dragging the file onto the tool passes.
        path = desk.work / "halvodb.dat"
        argument = "Z:" + str(path).replace("/", "\\") if ON_WINDOWS else str(path)
    before = desk_files(desk)
    result = desk.run(argument)
    assert result.calls == []
    assert desk_files(desk) == before
    if argument in HELP_WORDS or (argument in FULL_WIDTH and ON_WINDOWS):
        assert (result.status, result.err, result.out) == (0, b"", usage)
    elif argument in VERSION_WORDS:
        assert (result.status, result.err) == (0, b"")
        assert result.out == console(f"dbupgrade {VERSION} ({tool_bits()}-bit)\n"
                                     "brings halvodb.dat to version 52 and NewArbitrage.dat to version 5\n")
    else:
        # The argument as the program received it: Wine's code page is 1252.
        given = argument.encode("cp1252" if ON_WINDOWS else "utf-8").replace(b"\t", b"\\x09")
        assert result.status == 2
        assert result.out == b""
        assert result.err == console(b'dbupgrade: "' + given + b'" is not a number: the only argument is'
                                     b" a start version, such as 31; nothing was run\n") + usage


def tool_bits():
    """The bitness of the tool's machine, from its PE or ELF header."""
    data = TOOL.read_bytes()
    return pe_bits(data) if ON_WINDOWS else {1: 32, 2: 64}[data[4]]


# Two or more arguments among which is a word of the tool's, and the word the
# refusal names: the first one.
WORD_AMONG_OTHERS = [
    (["--status", "now"], "--status"),
    (["--help", "me"], "--help"),
    (["now", "/STATUS"], "/STATUS"),
    (["31", "-v"], "-v"),
    (["-V", "--h"], "-V"),
    (["x", "y", "/?"], "/?"),
    (["--restore", "31"], "--restore"),
    (["a\tb", "/Restore"], "/Restore"),
    (["--version", ""], "--version"),
]


@pytest.mark.parametrize("args, word", WORD_AMONG_OTHERS,
                         ids=[" ".join(args) for args, word in WORD_AMONG_OTHERS])
def test_a_word_of_the_tools_among_other_arguments_is_refused(tmp_path, usage, args, word):
    desk = upgraded_desk(tmp_path, "recording")
    before = desk_files(desk)
    result = desk.run(*args)
    assert result.calls == []
    assert desk_files(desk) == before
    assert result.status == 2
    assert result.out == b""
    named = " ".join(f'"{argument}"' for argument in args).replace("\t", "\\x09")
    assert result.err == console(f'dbupgrade: {named}: "{word}" is one of the tool\'s words, which '
                                 "come alone; nothing was run\n") + usage


@pytest.mark.parametrize("args", [["--help"], ["/version"], ["-v"], ["abc"], ["--status", "now"]])
def test_words_and_refusals_do_not_load_the_library(tmp_path, args):
    # No library beside the tool: a run that tried to load it would fail with 1.
    desk = Desk(tmp_path, None)
    assert desk.run(*args).status in (0, 2)


@pytest.mark.parametrize("argument", ["--help", "--version"])
def test_help_or_version_whose_text_cannot_be_written_ends_with_4(tmp_path, argument):
    # The text is all that these words do: a full disk leaves them nothing done.
    with open("/dev/full", "wb") as full:
        result = Desk(tmp_path, None).run(argument, stdout=full)
    assert (result.status, result.err) == (4, b"")


def test_usage_says_what_the_argument_does_and_lists_status_and_its_exit_statuses(usage):
    for text in [LIBRARY_NAME, "halvodb.dat to version 52", "NewArbitrage.dat to version 5",
                 "START_VERSION  the only argument", "whatever version halvodb.dat records",
                 '"dbupgrade 0" on an upgraded desk inserts the rows again',
                 "refused with exit status 2", "dbupgrade --status   (or /status)",
                 "0 both are at their versions, 3 a run would change",
                 "4 try again later (a companion file", "8 needs a person (a database",
                 "dbupgrade --help     (or -h, --h, /h, -?, --?, /?, -help, /help)",
                 "dbupgrade --version  (or -v, --v, /v, -version, /version)",
                 "appends its record to dbupgrade.log", "4 refused, nothing changed, try again later (a database in use,",
                 "8 refused, nothing changed, needs a person (not a",
                 "dbupgrade --restore  (or /restore)", "0 put back, 4 try again later (in use),",
                 "8 needs a person (no copy)",
                 "(the lock file of the guard is dbupgrade.lock)",
                 "state in the tool's own folder dbupgrade-data"]:
        assert console(text) in usage, text


def test_error_line_comes_after_what_the_main_upgrade_printed(desk, tmp_path):
    desk.script(VERSION_ROW, "factory-null 2", "exec-fail 1 1")
    with open(tmp_path / "both.txt", "wb") as both:
        status = desk.run(stdout=both, stderr=both).status
    assert status == 1
    printed = (tmp_path / "both.txt").read_bytes()
    assert printed.startswith(console(VERSION_READ + "Execute Sql fail -["))
    assert printed.endswith(console("Execute Finished!\ndbupgrade: cannot use the database library "
                                    f"{LIBRARY_NAME} for NewArbitrage.dat: CreateHalvoDB returned no "
                                    "connection; the main upgrade above is done, NewArbitrage.dat "
                                    "was not touched\n"))
