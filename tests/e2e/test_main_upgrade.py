"""The main database upgrade, steps 29 to 51 and the version stamp, run by the
real tool: the statements it hands the library, what it prints when they fail,
and what a run does to a client database built from the sample."""
import sqlite3
from dataclasses import dataclass
from pathlib import Path

import pytest

from harness import (MAIN_STAMP, OPEN_ARB_FAILED, caption_count, console, columns, dump, gbk,
                     query_db, stamp_failures, version)

# Each step reports failures in its own format.
ENDS_LINE = b"Execute Sql fail -[%s].\n"
ENDS_LINE_AFTER_BLANK = b"Execute Sql fail -[%s]. \n"
STARTS_LINE = b"\n Execute Sql fail: [%s]"
STARTS_LINE_TIGHT = b"\n Execute Sql fail:[%s]"
STARTS_LINE_LOWER_SQL = b"\n Execute sql fail: [%s]"

FINISHED = b"Execute Finished!"


@dataclass(frozen=True)
class Step:
    number: int
    failure_format: bytes
    count: int
    first: bytes
    last: bytes


def step(number, failure_format, count, first, last=None):
    return Step(number, failure_format, count, gbk(first), gbk(last if last is not None else first))


STEPS = [
    step(29, ENDS_LINE, 10,
         "insert into listcolumns values(NULL,114,'买价', 3289650,6579300,'黑体',20,71, 9,1,0,0,0)",
         "insert into listcolumns values(NULL,114,'总卖量', 3289650,6579300,'黑体',20,71, 18,1,0,0,0)"),
    step(30, ENDS_LINE, 1,
         "update panesconfig set name='行情盘口' where id=17"),
    step(31, STARTS_LINE, 56,
         "insert into listcolumns values(NULL, 100, '现买价', 3289650, 6579300, '黑体', 20, 59, 27, 1, 0, 0, 0);",
         "insert into EnsureOrderStrategy values(3,5);"),
    step(32, STARTS_LINE, 2,
         "insert into panesconfig values(20,'V1下单板',0,0,0,' ');",
         "insert into listcolumns values(NULL,109,'开盘自动发送',3289650,13099747,'黑体',20,100,10,1,0,0,0);"),
    step(33, STARTS_LINE, 3,
         "insert into listcolumns values(1110, 100, '撤单次数', 3289650, 6579300, '黑体', 20, 88, 26, 1, 1, 1, 0);",
         "insert into configitems values(12, '撤单限制');"),
    step(34, STARTS_LINE, 2,
         "delete from panesconfig where id=15;",
         "delete from panesconfig where id=16;"),
    step(35, STARTS_LINE, 2,
         "delete from listcolumns where listid=102 and name='成交量';",
         "insert into listcolumns values(NULL, 102, '成交量', 3289650, 6579300, '黑体', 20, 88, 12, 1, 1, 1, 0);"),
    step(36, STARTS_LINE, 1,
         "update LISTS set NAME ='本地组合' where ID = 117 ;"),
    step(37, STARTS_LINE, 1,
         "update PANESCONFIG set NAME ='本地组合' where ID = 18 ;"),
    step(38, STARTS_LINE, 2,
         "delete from listcolumns where listid=117 and name='委托类型';",
         "insert into listcolumns values(NULL, 117, '委托类型', 3289650, 6579300, '黑体', 20, 88, 15, 1, 1, 1, 0);"),
    step(39, STARTS_LINE, 2,
         "delete from listcolumns where listid=117 and name='详细状态';",
         "insert into listcolumns values(NULL,117,'详细状态',3289650,6579300,'Arial',20,96,16,1,0,400,0);"),
    step(40, STARTS_LINE, 2,
         "delete from listcolumns where listid=117 and name='单腿量';",
         "insert into listcolumns values(NULL,117,'单腿量',3289650,6579300,'Arial',20,96,17,1,0,400,0);"),
    step(41, STARTS_LINE, 1,
         "create table instrumentKey(key INTEGER PRIMARY KEY,instrument varchar(100));"),
    step(42, STARTS_LINE, 1,
         "insert into panesconfig values(21, 'V2下单板', 1, 0, 0, ' ');"),
    step(43, STARTS_LINE, 2,
         "delete from listcolumns where name = '账户开仓量' and listid=100;",
         "insert into listcolumns values(NULL,100,'账户开仓量',3289650,6579300,'黑体',20,100,24,1,0,0,0);"),
    step(44, STARTS_LINE, 1,
         "delete from listcolumns where name = '账户开仓量' and listid=100;"),
    step(45, ENDS_LINE_AFTER_BLANK, 4,
         "delete from listcolumns where listid=100 and name='开仓量';",
         "insert into listcolumns values(NULL,100,'平仓量',3289650,6579300,'黑体',20,59,32,1,0,0,0);"),
    step(46, STARTS_LINE_TIGHT, 3,
         "delete from listcolumns where listid=1000 and name='报单来源';",
         "create table OrderSource(AccountID varchar(50),ordersysid varchar(50),TradingDay int,OrderSource default -1)"),
    step(47, STARTS_LINE_LOWER_SQL, 2,
         "update PANESCONFIG set NAME='条件单' where id=14",
         "update lists set NAME='条件单' where id=114"),
    step(48, STARTS_LINE_TIGHT, 1,
         "alter table LOSSPROFITORDER add TrigerPriceType integer default -1;"),
    step(49, STARTS_LINE_TIGHT, 4,
         "update listcolumns set name='委托价' where name='执行价格' and listid=110;",
         "update listcolumns set name='委托超价' where name='超价' and listid=113;"),
    step(50, STARTS_LINE, 10,
         "delete from listcolumns where listid=121;",
         "insert into lists values(121,13823727,13099747,'持仓总计',462,421,1440,642,16777215,0,'Arial',-14,1,0,400,9868950,9868950,9868950,0,16777215,'',0,0);"),
    step(51, STARTS_LINE_TIGHT, 2,
         "delete from listcolumns where name='成交价差' and listid=117;",
         "insert into listcolumns values(NULL,117,'成交价差',3289650,6579300,'黑体',20,64,18,1,0,0,0);"),
]
STEP = {s.number: s for s in STEPS}

SECOND_DELETE_OF_STEP_45 = gbk("delete from listcolumns where listid=100 and name='平仓量';")


def report(failure_format, statement):
    return console(failure_format % statement)


def steps_from(first_step):
    return [s for s in STEPS if first_step is not None and s.number >= first_step]


def statement_count_from(first_step):
    return sum(s.count for s in steps_from(first_step))


# Start version given on the command line, and the first step that it runs
# (None: no step, only the stamp).
@pytest.mark.parametrize("start, first_step", [
    ("-2147483648", 29), ("-1", 29), ("0", 29), ("11", 29), ("28", 29), ("29", 29),
    ("30", 30), ("31", 31), ("32", 32), ("43", 43), ("44", 44), ("45", 45), ("51", 51),
    ("52", None), ("53", None), ("2147483647", None),
])
def test_steps_from_the_start_version_run_in_order_then_the_stamp(desk, start, first_step):
    result = desk.run(start)
    assert result.status == 0
    executed = result.executed(1)
    expected_steps = steps_from(first_step)
    assert len(executed) == statement_count_from(first_step) + 1
    at = 0
    for s in expected_steps:
        ran = executed[at:at + s.count]
        assert (ran[0], ran[-1]) == (s.first, s.last), f"step {s.number}"
        at += s.count
    assert executed[at:] == [MAIN_STAMP]
    assert result.out == console(FINISHED)


@pytest.mark.parametrize("s", STEPS, ids=lambda s: f"step{s.number}")
def test_each_step_reports_its_failed_statement_in_its_own_format(desk, s):
    desk.script(b"exec-fail-text 1 " + s.last)
    result = desk.run(str(s.number))
    assert result.out == report(s.failure_format, s.last) + console(FINISHED)
    assert len(result.executed(1)) == statement_count_from(s.number) + 1


def test_a_failed_stamp_is_reported_and_the_closing_line_follows_on_the_same_line(desk):
    desk.script(b"exec-fail-text 1 " + MAIN_STAMP)
    result = desk.run("52")
    assert result.executed(1) == [MAIN_STAMP]
    assert result.out == console(b"Save db version fail.Execute Finished!")


# Failing statements (by start version) and the exact output; each case also
# checks that a failure skips nothing.
@pytest.mark.parametrize("start, failing, expected", [
    pytest.param("30", [STEP[30].first, STEP[31].first],
                 b"Execute Sql fail -[" + STEP[30].first + b"].\n\n Execute Sql fail: [" + STEP[31].first
                 + b"]" + FINISHED, id="empty-line-between-step-30-and-step-31"),
    pytest.param("29", [STEP[29].first, STEP[29].last],
                 b"Execute Sql fail -[" + STEP[29].first + b"].\nExecute Sql fail -[" + STEP[29].last
                 + b"].\n" + FINISHED, id="step-29-one-to-a-line"),
    pytest.param("31", [STEP[31].first, STEP[31].last],
                 b"\n Execute Sql fail: [" + STEP[31].first + b"]\n Execute Sql fail: [" + STEP[31].last
                 + b"]" + FINISHED, id="step-31-each-on-its-own-line"),
    pytest.param("45", [SECOND_DELETE_OF_STEP_45, STEP[46].first],
                 b"Execute Sql fail -[" + SECOND_DELETE_OF_STEP_45 + b"]. \n\n Execute Sql fail:["
                 + STEP[46].first + b"]" + FINISHED, id="step-45-ends-its-line"),
    pytest.param("45", [STEP[45].last],
                 b"Execute Sql fail -[" + STEP[45].last + b"]. \n" + FINISHED,
                 id="closing-line-after-step-45-on-a-new-line"),
    pytest.param("44", [STEP[44].first, STEP[45].first],
                 b"\n Execute Sql fail: [" + STEP[44].first + b"]Execute Sql fail -[" + STEP[45].first
                 + b"]. \n" + FINISHED, id="step-45-runs-on-behind-step-44"),
    pytest.param("47", [STEP[47].last, STEP[51].last, MAIN_STAMP],
                 b"\n Execute sql fail: [" + STEP[47].last + b"]\n Execute Sql fail:[" + STEP[51].last
                 + b"]Save db version fail.Execute Finished!", id="stamp-failure-runs-on-behind-step-51"),
])
def test_failure_messages_keep_their_line_feeds_where_the_formats_have_them(desk, start, failing, expected):
    desk.script(*(b"exec-fail-text 1 " + text for text in failing))
    result = desk.run(start)
    # A failed stamp leaves halvodb.dat as it was.
    assert result.status == (5 if MAIN_STAMP in failing else 0)
    assert result.out == console(expected)
    assert len(result.executed(1)) == statement_count_from(int(start)) + 1


def test_version_line_runs_on_into_the_first_failure_of_step_29(desk):
    desk.script("query 1 0 row 28 6.8.3", b"exec-fail-text 1 " + STEP[29].first)
    result = desk.run()
    assert result.out == console(b"dbversion: 28, product version: 6.8.3Execute Sql fail -["
                                 + STEP[29].first + b"].\n" + FINISHED)


# On real databases built from the samples, through the SQLite-backed library.

STEP_31_TABLES = {
    "ArbitrageInstrumentInfo": ["CombInstrumentIdentify", "InstrumentID", "InstrumentName", "ExchangeID",
                                "ProductID", "InstrumentType", "TradeContractCount", "QuoteContractCount",
                                "PriceTick", "PriceFormat", "nVolumeMultiple", "IsDeleted"],
    "CombInstrumentList": ["ID", "ShowIndex"],
    "QuoteContract": ["ID", "ParentId", "LegIndex", "Rate", "Direct"],
    "TradeContract": ["ID", "ParentId", "LegIndex", "Rate", "Direct", "Priority"],
    "ArbitrageAddTick": ["LegIndex", "AddTick"],
    "EnsureOrder": ["UseSetup", "PriceChg", "TimeChg", "NotifyUser", "MaxTimes"],
    "EnsureOrderStrategy": ["BatchIndex", "AddTick"],
}
LATER_TABLES = {
    "PRODUCTCANCELCONFIG": ["ID", "PRODUCTID", "CANCELTIMES"],
    "instrumentKey": ["key", "instrument"],
    "OrderSource": ["AccountID", "ordersysid", "TradingDay", "OrderSource"],
}
LIST_117 = ["编号1", "编号2", "委托状态", "合约1", "合约2", "买卖方向", "开平方向", "委托价格", "委托数量1",
            "触发数量1", "成交数量1", "委托数量2", "触发数量2", "成交数量2", "委托时间",
            "委托类型", "详细状态", "单腿量", "成交价差"]
LIST_118 = ["第一腿", "第二腿", "买价", "买量", "卖价", "卖量", "现买价", "现买量", "现卖价", "现卖量", "组合类型"]
LIST_121 = ["合约", "总持买", "总持卖", "买均价", "卖均价", "今持买", "今持卖"]
# Captions that a step deletes before it inserts them again.
REPLACED_CAPTIONS = [(102, "成交量"), (117, "委托类型"), (117, "详细状态"), (117, "单腿量"),
                     (100, "开仓量"), (100, "平仓量"), (1000, "报单来源"), (117, "成交价差")]

# What the sample's tables refuse when the steps run a second time: the
# tables and the column that exist, and rows whose key is taken.
REFUSED_ON_SECOND_RUN = [(STARTS_LINE, text) for text in [
    "CREATE TABLE ArbitrageInstrumentInfo ( CombInstrumentIdentify INTEGER  NOT NULL PRIMARY KEY, InstrumentID VARCHAR(31)  NULL,InstrumentName VARCHAR(31)  NULL, ExchangeID VARCHAR(9)  NULL, ProductID VARCHAR(31)  NULL, InstrumentType INTEGER  NULL,TradeContractCount INTEGER  NULL, QuoteContractCount INTEGER  NULL, PriceTick FLOAT  NULL, PriceFormat VARCHAR(8)  NULL,nVolumeMultiple INTEGER  NULL, IsDeleted INTEGER DEFAULT 0 NOT NULL);",
    "CREATE TABLE CombInstrumentList ( ID INTEGER  NOT NULL PRIMARY KEY);",
    "CREATE TABLE QuoteContract ( ID INTEGER  NOT NULL, ParentId INTEGER  NULL, LegIndex INTEGER  NULL, Rate FLOAT  NULL, Direct INTEGER  NULL);",
    "CREATE TABLE TradeContract ( ID INTEGER  NOT NULL, ParentId INTEGER  NULL, LegIndex INTEGER  NULL, Rate FLOAT  NULL, Direct INTEGER  NULL, Priority INTEGER  NULL);",
    "insert into lists values(117, 13823727, 13099747, '本地套利', 70, 3085, 1436, 3234, 16777215, 255, 'Arial', -21, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, 'Arial', 0, 0);",
    "insert into lists values(118, 13823727, 13099747, '组合行情', 0, 260, 1366, 440, 16777215, 52479, 'Arial', -21, 1, 0, 400, 9868950, 9868950, 9868950, 0, 0, 'Arial', 0, 0);",
    "insert into panesconfig values(18, '本地套利', 1, 0, 0, ' ');",
    "insert into panesconfig values(19, '组合行情', 1, 0, 0, ' ');",
    "CREATE TABLE ArbitrageAddTick ( LegIndex INTEGER  NOT NULL PRIMARY KEY, AddTick INTEGER  NULL);",
    *(f"insert into ArbitrageAddTick values({leg}, 0);" for leg in range(8)),
    "ALTER TABLE CombInstrumentList ADD ShowIndex INTEGER DEFAULT 0;",
    "CREATE TABLE EnsureOrder (UseSetup INTEGER  NOT NULL, PriceChg INTEGER  NULL, TimeChg INTEGER  NULL, NotifyUser INTEGER  NULL, MaxTimes INTEGER  NULL)",
    "CREATE TABLE EnsureOrderStrategy (BatchIndex INTEGER  NOT NULL,AddTick INTEGER  NOT NULL)",
    "insert into panesconfig values(20,'V1下单板',0,0,0,' ');",
    "insert into listcolumns values(1110, 100, '撤单次数', 3289650, 6579300, '黑体', 20, 88, 26, 1, 1, 1, 0);",
    "CREATE TABLE PRODUCTCANCELCONFIG(ID INTEGER PRIMARY KEY,PRODUCTID NVARCHAR(16),CANCELTIMES INTEGER);",
    "insert into configitems values(12, '撤单限制');",
    "create table instrumentKey(key INTEGER PRIMARY KEY,instrument varchar(100));",
    "insert into panesconfig values(21, 'V2下单板', 1, 0, 0, ' ');",
]] + [(STARTS_LINE_TIGHT, text) for text in [
    "create table OrderSource(AccountID varchar(50),ordersysid varchar(50),TradingDay int,OrderSource default -1)",
    "alter table LOSSPROFITORDER add TrigerPriceType integer default -1;",
]]


def captions(db, list_id):
    return [name for (name,) in query_db(db, "select name from listcolumns where listid=? order by colindex, id",
                                         (list_id,))]


def name_of(db, table, row_id):
    return [name for (name,) in query_db(db, f"select name from {table} where id=?", (row_id,))]


def test_run_from_the_stored_version_28_brings_the_sample_to_52(sample_desk):
    db = sample_desk.work / "halvodb.dat"
    result = sample_desk.run()
    assert result.status == 0
    assert result.out == console("dbversion: 28, product version: 6.8.3.1201") + console(FINISHED)
    assert version(db) == 52

    assert captions(db, 117) == LIST_117
    assert captions(db, 118) == LIST_118
    assert captions(db, 121) == LIST_121
    assert query_db(db, "select name from lists where id=121") == [("持仓总计",)]
    assert caption_count(db, 100, "账户开仓量") == 0
    assert captions(db, 114)[-10:] == ["买价", "买量", "卖价", "卖量", "现买价", "现买量", "现卖价", "现卖量",
                                       "总买量", "总卖量"]

    assert query_db(db, "select id from panesconfig where id in (15, 16)") == []
    assert name_of(db, "panesconfig", 17) == ["行情盘口"]
    assert name_of(db, "lists", 117) == ["本地组合"]
    assert name_of(db, "panesconfig", 18) == ["本地组合"]
    assert name_of(db, "panesconfig", 14) == ["条件单"]
    assert name_of(db, "lists", 114) == ["条件单"]
    assert captions(db, 110) == ["合约", "委托价", "委托超价"]
    assert captions(db, 113) == ["合约", "委托价", "委托超价"]

    for table, expected in {**STEP_31_TABLES, **LATER_TABLES}.items():
        assert columns(db, table) == expected, table
    assert query_db(db, "select LegIndex, AddTick from ArbitrageAddTick order by LegIndex") == \
        [(leg, 0) for leg in range(8)]
    assert query_db(db, "select * from EnsureOrder") == [(1, 2, 1000, 0, 0)]
    assert query_db(db, "select * from EnsureOrderStrategy") == [(1, 1), (2, 3), (3, 5)]
    assert columns(db, "LOSSPROFITORDER")[-1] == "TrigerPriceType"
    assert query_db(db, "select TrigerPriceType from LOSSPROFITORDER") == [(-1,)]


def test_second_run_from_29_reports_every_refusal_and_keeps_replaced_captions_once(sample_desk):
    db = sample_desk.work / "halvodb.dat"
    sample_desk.run()
    result = sample_desk.run("29")
    assert result.status == 0
    assert result.out == b"".join(report(fmt, gbk(text)) for fmt, text in REFUSED_ON_SECOND_RUN) \
        + console(FINISHED)
    assert version(db) == 52
    for list_id, name in REPLACED_CAPTIONS:
        assert caption_count(db, list_id, name) == 1, name
    assert captions(db, 117) == LIST_117
    assert captions(db, 118) == LIST_118
    assert captions(db, 121) == LIST_121
    assert query_db(db, "select count(*) from lists where id=121") == [(1,)]
    assert caption_count(db, 100, "账户开仓量") == 0
    # Without a key, these take their rows a second time.
    assert query_db(db, "select count(*) from EnsureOrder") == [(2,)]
    assert query_db(db, "select count(*) from EnsureOrderStrategy") == [(6,)]


def dump_without_verinfo(db):
    return {table: content for table, content in dump(db).items() if table != "verinfo"}


def test_database_above_52_runs_no_step_and_is_stamped_52(sample_desk):
    db = sample_desk.work / "halvodb.dat"
    query_db(db, "update verinfo set dbversion=53")
    before = dump_without_verinfo(db)
    result = sample_desk.run()
    assert result.out == console("dbversion: 53, product version: 6.8.3.1201") + console(FINISHED)
    assert version(db) == 52
    assert dump_without_verinfo(db) == before


# A run without a start version refuses such a database before its copy;
# one given a start version goes on as told, and its stamp fails.
def test_stamp_fails_without_verinfo_after_every_step_a_start_version_ran_and_the_database_is_put_back(
        sample_desk):
    db = sample_desk.work / "halvodb.dat"
    query_db(db, "drop table verinfo")
    before = dump(db)
    result = sample_desk.run("11")
    assert result.status == 5
    assert result.out == console("Save db version fail.Execute Finished!")
    assert b"halvodb.dat put back as it was" in result.summary
    assert dump(db) == before
    assert query_db(db, "select name from sqlite_master where name='verinfo'") == []


# ---------------------------------------------------------------------------
# One table of desks on real files, run alike by the Linux and the Windows
# builds, each through its own SQLite.

GOLDEN = Path(__file__).parent / "golden"
UPGRADED = "dbversion: 52, product version: 6.8.3.1201Execute Finished!"


def dump_text(path):
    """The database as the SQL that makes it again, in a stable order."""
    db = sqlite3.connect(path)
    text = "".join(line + "\n" for line in db.iterdump())
    db.close()
    return text


def test_a_run_on_the_samples_leaves_the_databases_of_the_linux_run(sample_desk):
    # Kept from a run of the Linux build: every build must leave these bytes
    # of SQL, the same rows under the same keys in the same tables.
    assert sample_desk.run().status == 0
    for name in ("halvodb.dat", "NewArbitrage.dat"):
        golden = GOLDEN / (Path(name).stem + "_upgraded.sql")
        assert dump_text(sample_desk.work / name) == golden.read_text("utf-8"), name


def spoil(name):
    def prepare(desk):
        (desk.work / name).write_bytes(b"not a database, " * 100)
    return prepare


def remove(name):
    def prepare(desk):
        (desk.work / name).unlink()
    return prepare


def upgrade(desk):
    assert desk.run().status == 0


def drop_verinfo(desk):
    query_db(desk.work / "halvodb.dat", "drop table verinfo")


# What becomes of a database: its version, or what happened to the file.
KEPT = "its bytes kept"
NOT_MADE = "not made"


# The start versions on the samples, at 28, skip steps, which is said.
SKIPS_29_AND_30 = "dbupgrade: halvodb.dat is at 28; starting at 31 skips steps 29 and 30\n"
SKIPS_EVERY_STEP = "dbupgrade: halvodb.dat is at 28; starting at 52 skips steps 29 to 51\n"


# Not a client folder, or a version that cannot be read: refused before any
# write. The refusal's line names the folder, so only its start is given.
NO_MAIN_DATABASE = "dbupgrade: no halvodb.dat in "
MAIN_UNREADABLE = "dbupgrade: the version of halvodb.dat cannot be read ("


@pytest.mark.parametrize("prepare, args, status, main, arbitrage, starts, ends, said", [
    pytest.param(None, (), 0, 52, 5, "dbversion: 28, product version: 6.8.3.1201Execute Finished!", "",
                 "", id="samples"),
    pytest.param(None, ("31",), 0, 52, 5, "Execute Finished!", "", SKIPS_29_AND_30,
                 id="start-version-31"),
    pytest.param(None, ("52",), 0, 52, 5, "Execute Finished!", "", SKIPS_EVERY_STEP,
                 id="start-version-52"),
    pytest.param(upgrade, (), 0, 52, 5, UPGRADED, "", "", id="upgraded-desk"),
    pytest.param(remove("halvodb.dat"), (), 8, NOT_MADE, KEPT, "", "", NO_MAIN_DATABASE,
                 id="main-database-missing"),
    pytest.param(remove("NewArbitrage.dat"), (), 0, 52, NOT_MADE,
                 "dbversion: 28, product version: 6.8.3.1201Execute Finished!" + OPEN_ARB_FAILED,
                 "\n 更新 ArDB 更新号失败", "", id="arbitrage-database-missing"),
    pytest.param(spoil("halvodb.dat"), (), 8, KEPT, KEPT, "", "", MAIN_UNREADABLE,
                 id="main-not-a-database"),
    # The arbitrage database's stamp fails: put back, its bytes as before.
    pytest.param(spoil("NewArbitrage.dat"), (), 5, 52, KEPT,
                 "dbversion: 28, product version: 6.8.3.1201Execute Finished!" + OPEN_ARB_FAILED,
                 "\n 更新 ArDB 更新号失败", "", id="arbitrage-not-a-database"),
])
def test_desks_on_real_files_end_as_their_case_says(sample_desk, prepare, args, status, main, arbitrage,
                                                   starts, ends, said):
    desk = sample_desk
    if prepare:
        prepare(desk)
    files = {name: desk.work / name for name in ("halvodb.dat", "NewArbitrage.dat")}
    before = {name: path.read_bytes() if path.exists() else None for name, path in files.items()}
    dumped = dump(files["halvodb.dat"]) if main == 52 and before["halvodb.dat"] else None
    result = desk.run(*args)
    assert result.status == status
    if status == 8:
        assert result.err.startswith(console(said))
        assert result.err.endswith(console("; nothing was done\n"))
    else:
        # A stamp that fails is said, with its code: here only the spoiled
        # arbitrage database's, whose stamp fails as every statement on it.
        err, stamps = stamp_failures(result.err)
        assert err == console(said)
        assert [stamp[0] for stamp in stamps] == (["NewArbitrage.dat"] if status == 5 else [])
    assert result.out.startswith(console(starts))
    assert result.out.endswith(console(ends))
    for (name, path), fate in zip(files.items(), (main, arbitrage)):
        if fate == KEPT:
            assert path.read_bytes() == before[name], name
        elif fate == NOT_MADE:
            assert not path.exists(), name
        else:
            assert version(path) == fate, name
            assert query_db(path, "pragma integrity_check") == [("ok",)], name
    main_db = files["halvodb.dat"]
    if args == ("31",):
        # Steps 29 and 30 were not taken: their caption and pane name are not there.
        assert caption_count(main_db, 114, "总卖量") == 0
        assert name_of(main_db, "panesconfig", 17) != ["行情盘口"]
        assert captions(main_db, 121) == LIST_121
    if args == ("52",) or prepare is upgrade:
        assert dump_without_verinfo(main_db) == {t: c for t, c in dumped.items() if t != "verinfo"}


def skipped(at, start, steps):
    return f"dbupgrade: halvodb.dat is at {at}; starting at {start} skips {steps}\n"


def repeated(at, start, steps):
    return (f"dbupgrade: halvodb.dat is at {at}; starting at {start} runs {steps} again, so their "
            "rows may be inserted twice\n")


# A start version on real files, the desk's version and what the run says of
# it before its steps; the run goes on as told.
@pytest.mark.parametrize("prepare, start, said", [
    pytest.param(None, "99", skipped(28, 99, "steps 29 to 51"), id="samples-from-99"),
    pytest.param(None, "30", skipped(28, 30, "step 29"), id="samples-from-30"),
    pytest.param(upgrade, "31", repeated(52, 31, "steps 31 to 51"), id="upgraded-from-31"),
    pytest.param(upgrade, "0", repeated(52, 0, "steps 29 to 51"), id="upgraded-from-0"),
    pytest.param(None, "11", "", id="samples-from-11-the-same-steps"),
    pytest.param(None, "28", "", id="samples-from-28"),
    pytest.param(upgrade, "52", "", id="upgraded-from-52"),
    pytest.param(upgrade, "70", "", id="upgraded-from-70"),
    # No verinfo to read a version from: the run goes on, and its stamp
    # fails, which puts halvodb.dat back.
    pytest.param(drop_verinfo, "31", "", id="no-version-to-compare"),
])
def test_a_start_version_that_skips_or_repeats_steps_is_said_before_the_run(sample_desk, prepare,
                                                                           start, said):
    desk = sample_desk
    if prepare:
        prepare(desk)
    record = desk.work / "dbupgrade.log"
    kept = len(record.read_bytes()) if record.exists() else 0
    db = desk.work / "halvodb.dat"
    result = desk.run(start)
    assert result.status == (5 if prepare is drop_verinfo else 0)
    err, stamps = stamp_failures(result.err)
    assert err == console(said)
    # Without verinfo the stamp has no table to write, as the engine says.
    assert [stamp[0] for stamp in stamps] == (["halvodb.dat"] if prepare is drop_verinfo else [])
    assert result.out.endswith(FINISHED)
    if said:
        assert version(db) == 52
    if said.endswith("skips steps 29 to 51\n"):
        # Not one step taken: the samples' lists stay as they were.
        assert result.out == FINISHED
        assert caption_count(db, 114, "总卖量") == 0
    # In the run's record too, before anything the run printed: after the
    # record's own lines (the header, the library's line).
    this_run = record.read_bytes()[kept:].splitlines(keepends=True)
    body = b"".join(line for line in this_run if not line.startswith(b"=== "))
    assert body.startswith(console(said) + result.out)
