"""The upgrade of NewArbitrage.dat: its paths through the recording library,
then real SQLite files in each stored state, then a whole run on the samples."""
import pytest

from harness import (ARB_QUERY, ARB_STAMP, OPEN_ARB_FAILED, SAMPLES, columns, console, gbk,
                     query_db)

CREATE_VERINFO = b"create table verinfo(dbversion integer);"
INSERT_FIRST = b"insert into verinfo values(1);"
FALLBACK = b"update verinfo set dbversion=2"
AR_ORDER = (b"CREATE TABLE [ArOrder] ([id] INTEGER  NOT NULL,[ArId] INTEGER  NOT NULL,"
            b"[Type] INTEGER  NOT NULL,[Direct] VARCHAR(10)  NOT NULL,[Offset] VARCHAR(10)  NOT NULL,"
            b"[Volume] INTEGER  NOT NULL,[Price] NUMERIC  NOT NULL,[status] INTEGER  NOT NULL,"
            b"[CurDstVol] INTEGER  NOT NULL,[CurPos] INTEGER  NOT NULL,[LegNum] INTEGER  NOT NULL,"
            b"[OrderTime] VARCHAR(20)  NOT NULL,[ValidDate] INTEGER  NOT NULL,"
            b"[InvestorId] VARCHAR(20)  NOT NULL,[OrderStatusMsg] VARCHAR(30)  NULL );")
AR_LEG_ORDER = (b"CREATE TABLE ArLegOrder (id INTEGER  NOT NULL, ArId INTEGER  NOT NULL, "
                b"LegIndex INTEGER  NOT NULL, DstPos INTEGER  NOT NULL,CurPos INTEGER  NOT NULL, "
                b"CurDstPos INTEGER  NOT NULL, SrcPos INTEGER  NOT NULL, InvestorId VARCHAR(20)  NOT NULL);")
# The column statements by the version they bring the database to.
COLUMNS_TO = {
    3: [b"alter table arorder add detail varchar(500) default '-';"],
    4: [b"ALTER TABLE ArLegOrder ADD  ValidDate INTEGER DEFAULT 0;",
        b"alter table ArLegOrder add cancelpos integer default 0;"],
    5: [b"alter table ArLegOrder add TotalPirce double default 0.00;",
        b"alter table ArLegOrder add TotalVolume integer default 0;",
        b"alter table ArOrder add TradeSpread double default 0.00;"],
}
ALL_COLUMNS = COLUMNS_TO[3] + COLUMNS_TO[4] + COLUMNS_TO[5]
TABLES = [AR_ORDER, AR_LEG_ORDER]

STAMP_FAILED = gbk("\n 更新 ArDB 更新号失败")
FINISHED = console("Execute Finished!")


def table_failed(statement):
    return gbk("\n sql 执行失败! [") + statement + b"]"


def column_failed(statement):
    return b"\n Execute Sql fail: [" + statement + b"]"


# Every creation and every column statement failing, each with its message.
ALL_REFUSED = b"".join(map(table_failed, TABLES)) + b"".join(map(column_failed, ALL_COLUMNS))


def arbitrage_output(result):
    """What the arbitrage half printed: all that follows the main half's closing line."""
    assert result.status == 0
    assert result.out.startswith(FINISHED)
    return result.out[len(FINISHED):]


# ---------------------------------------------------------------------------
# Through the recording library: connection 2 is the arbitrage connection.

NEW = [CREATE_VERINFO, INSERT_FIRST] + TABLES + ALL_COLUMNS + [ARB_STAMP]
NO_VERSION = [FALLBACK] + TABLES + ALL_COLUMNS + [ARB_STAMP]
OLD = TABLES + ALL_COLUMNS + [ARB_STAMP]


def row(value):
    return [("IsEof", [b"0"]), ("GetInt", [b"0", str(value).encode()]), ("Release", [])]


@pytest.mark.parametrize("rules, statements, reads, printed", [
    pytest.param(["query 2 1 none"], NEW, [], b"", id="query-fails-new-database"),
    pytest.param(["query 2 1 eof"], NEW, [("Release", [])], b"", id="query-fails-result-released-unread"),
    pytest.param(["query 2 1 row 4"], NEW, [("Release", [])], b"", id="query-fails-row-not-read"),
    pytest.param(["query 2 1 none", "exec-fail 2 1"],
                 [CREATE_VERINFO] + NO_VERSION, [], b"", id="verinfo-not-made-no-insert"),
    pytest.param(["query 2 1 none", "exec-fail 2 2"],
                 [CREATE_VERINFO, INSERT_FIRST] + NO_VERSION, [], b"", id="first-row-not-inserted"),
    pytest.param(["query 2 1 eof", "exec-fail 2 1", "exec-fail 2 2"],
                 [CREATE_VERINFO] + NO_VERSION, [("Release", [])], STAMP_FAILED,
                 id="fallback-stamp-fails"),
    pytest.param(["query 2 0 none"], NO_VERSION, [], b"", id="no-result"),
    pytest.param(["query 2 0 eof"], NO_VERSION, [("IsEof", [b"1"]), ("Release", [])], b"", id="no-row"),
    pytest.param(["query 2 0 row -1"], NO_VERSION, row(-1), b"", id="stored-minus-one"),
    pytest.param(["query 2 0 row -2147483648"], OLD, row(-2147483648), b"", id="stored-lowest"),
    pytest.param(["query 2 0 row -2"], OLD, row(-2), b"", id="stored-minus-two"),
    pytest.param(["query 2 0 row 0"], OLD, row(0), b"", id="stored-0"),
    pytest.param(["query 2 0 row 1"], OLD, row(1), b"", id="stored-1"),
    pytest.param(["query 2 0 row 2"], ALL_COLUMNS + [ARB_STAMP], row(2), b"", id="stored-2"),
    pytest.param(["query 2 0 row 3"], COLUMNS_TO[4] + COLUMNS_TO[5] + [ARB_STAMP], row(3), b"", id="stored-3"),
    pytest.param(["query 2 0 row 4"], COLUMNS_TO[5] + [ARB_STAMP], row(4), b"", id="stored-4"),
    pytest.param(["query 2 0 row 5"], [ARB_STAMP], row(5), b"", id="stored-5"),
    pytest.param(["query 2 0 row 6"], [ARB_STAMP], row(6), b"", id="stored-6"),
    pytest.param(["query 2 0 row 2147483647"], [ARB_STAMP], row(2147483647), b"", id="stored-highest"),
    pytest.param(["query 2 0 row 1", b"exec-fail-text 2 " + AR_LEG_ORDER, b"exec-fail-text 2 " + ALL_COLUMNS[1]],
                 OLD, row(1), table_failed(AR_LEG_ORDER) + column_failed(ALL_COLUMNS[1]),
                 id="failed-creation-and-column-go-on"),
    pytest.param(["query 2 0 row 5", "exec-fail 2 1"], [ARB_STAMP], row(5), STAMP_FAILED,
                 id="final-stamp-fails"),
    pytest.param(["open-fail 2", "query 2 1 none", "exec-fail 2 all"], [CREATE_VERINFO] + NO_VERSION, [],
                 gbk(OPEN_ARB_FAILED) + STAMP_FAILED + ALL_REFUSED + STAMP_FAILED,
                 id="open-failed-everything-fails"),
])
def test_path_by_version_query(desk, rules, statements, reads, printed):
    desk.script(*rules)
    result = desk.run("52")
    assert arbitrage_output(result) == console(printed)

    queries = result.on(2, "Query")
    assert [q.args[0] for q in queries] == [ARB_QUERY]
    # The version query comes first, then every statement in run order.
    assert [c.op for c in result.on(2)][:2] == ["Open", "Query"]
    assert result.executed(2) == statements
    # Closed only to put it back, when its stamp failed on a file that is here.
    assert result.on(2, "Close") == []

    handed = queries[0].args[2].decode()
    on_result = [(c.op, c.args) for c in result.on(handed)] if handed != "none" else []
    assert on_result == reads


# ---------------------------------------------------------------------------
# Real SQLite files through the SQLite-backed library.

AR_ORDER_CREATED = ["id", "ArId", "Type", "Direct", "Offset", "Volume", "Price", "status", "CurDstVol",
                    "CurPos", "LegNum", "OrderTime", "ValidDate", "InvestorId", "OrderStatusMsg"]
AR_ORDER_FULL = AR_ORDER_CREATED + ["detail", "TradeSpread"]
AR_LEG_ORDER_CREATED = ["id", "ArId", "LegIndex", "DstPos", "CurPos", "CurDstPos", "SrcPos", "InvestorId"]
AR_LEG_ORDER_FULL = AR_LEG_ORDER_CREATED + ["ValidDate", "cancelpos", "TotalPirce", "TotalVolume"]

VERSION_TWO = (SAMPLES / "NewArbitrage.sql").read_text("utf-8")


def verinfo_only(*stored):
    return "create table verinfo(dbversion integer);" + "".join(
        f"insert into verinfo values({v});" for v in stored)


def schema_at(version, stored=None):
    """The sample at version 2 brought to `version`, recording `stored` (all rows dropped when empty)."""
    steps = [s.decode() for v in range(3, version + 1) for s in COLUMNS_TO[v]]
    stored = [version] if stored is None else stored
    rows = "".join(f"insert into verinfo values({v});" for v in stored)
    return VERSION_TWO + "".join(steps) + "delete from verinfo;" + rows


def run_on(desk, arbitrage_sql):
    """Runs the tool on NewArbitrage.dat made from `arbitrage_sql` (None: an empty file).

    The main half is kept quiet: the start version 52 skips every main step."""
    desk.sample("halvodb.dat", "create table verinfo(dbversion integer, productver varchar(32));"
                               "insert into verinfo values(52, '');")
    path = desk.work / "NewArbitrage.dat"
    if arbitrage_sql is None:
        path.write_bytes(b"")
    else:
        desk.sample("NewArbitrage.dat", arbitrage_sql)
    return path, arbitrage_output(desk.run("52"))


@pytest.mark.parametrize("sql, versions, printed", [
    pytest.param(None, [5], b"", id="empty-file"),
    pytest.param(verinfo_only(-1), [5], b"", id="stored-minus-one"),
    pytest.param(verinfo_only(0), [5], b"", id="stored-0"),
    pytest.param(verinfo_only(1), [5], b"", id="stored-1"),
    pytest.param(VERSION_TWO, [5], b"", id="stored-2-sample"),
    pytest.param(schema_at(3), [5], b"", id="stored-3"),
    pytest.param(schema_at(4), [5], b"", id="stored-4"),
    pytest.param(schema_at(5), [5], b"", id="stored-5"),
    pytest.param(schema_at(5, [6]), [5], b"", id="stored-6-set-back"),
    pytest.param(verinfo_only(), [], b"", id="empty-verinfo-new-tables"),
    pytest.param(schema_at(5, []), [], ALL_REFUSED, id="empty-verinfo-everything-exists"),
    pytest.param(schema_at(3, [3, 1, 7]), [5, 5, 5], b"", id="several-rows-first-decides"),
    pytest.param(verinfo_only(-1, 8), [5, 5], b"", id="several-rows-first-minus-one"),
    pytest.param(schema_at(5, [1]), [5], ALL_REFUSED, id="stored-1-on-current-schema"),
    pytest.param(schema_at(2, [0]), [5], b"".join(map(table_failed, TABLES)), id="stored-0-on-created-tables"),
    pytest.param(schema_at(5, [2]), [5], b"".join(map(column_failed, ALL_COLUMNS)),
                 id="stored-2-on-current-schema"),
    pytest.param(schema_at(5, [4]), [5], b"".join(map(column_failed, COLUMNS_TO[5])),
                 id="stored-4-on-current-schema"),
])
def test_sqlite_database_reaches_version_five(sqlite_desk, sql, versions, printed):
    path, out = run_on(sqlite_desk, sql)
    assert out == console(printed)
    assert [v for (v,) in query_db(path, "select dbversion from verinfo")] == versions
    assert columns(path, "ArOrder") == AR_ORDER_FULL
    assert columns(path, "ArLegOrder") == AR_LEG_ORDER_FULL


def test_added_columns_keep_existing_orders_with_their_defaults(sqlite_desk):
    path, out = run_on(sqlite_desk, VERSION_TWO)
    assert out == b""
    assert query_db(path, "select id, InvestorId, detail, TradeSpread from ArOrder") == [(1, "8800123", "-", 0.0)]
    assert query_db(path, "select id, ValidDate, cancelpos, TotalPirce, TotalVolume from ArLegOrder") == [
        (1, 0, 0, 0.0, 0), (2, 0, 0, 0.0, 0)]


def test_new_database_gets_the_tables_as_declared(sqlite_desk):
    path, _ = run_on(sqlite_desk, None)
    info = {table: query_db(path, f"pragma table_info({table})") for table in ("verinfo", "ArOrder", "ArLegOrder")}
    # Declared types compared without regard to letter case, as SQLite reports them in its own.
    assert [(name, kind.upper()) for _, name, kind, *_ in info["verinfo"]] == [("dbversion", "INTEGER")]
    nullable = [name for _, name, _, notnull, *_ in info["ArOrder"] + info["ArLegOrder"] if not notnull]
    assert nullable == ["OrderStatusMsg", "detail", "TradeSpread",
                        "ValidDate", "cancelpos", "TotalPirce", "TotalVolume"]
    added = {name: (kind.upper(), default)
             for _, name, kind, _, default, _ in info["ArOrder"][15:] + info["ArLegOrder"][8:]}
    assert added == {"detail": ("VARCHAR(500)", "'-'"), "TradeSpread": ("DOUBLE", "0.00"),
                     "ValidDate": ("INTEGER", "0"), "cancelpos": ("INTEGER", "0"),
                     "TotalPirce": ("DOUBLE", "0.00"), "TotalVolume": ("INTEGER", "0")}


def test_empty_verinfo_stays_empty_and_the_next_run_repeats_everything(sqlite_desk):
    path, first = run_on(sqlite_desk, verinfo_only())
    assert first == b""
    second = arbitrage_output(sqlite_desk.run("52"))
    assert second == console(ALL_REFUSED)
    assert query_db(path, "select count(*) from verinfo") == [(0,)]


def test_missing_file_is_not_created_and_every_statement_fails(sqlite_desk):
    # The arbitrage database is opened for reading and writing only, so a
    # missing file fails to open and the library refuses all that follows.
    sqlite_desk.sample("halvodb.dat", "create table verinfo(dbversion integer, productver varchar(32));")
    out = arbitrage_output(sqlite_desk.run("52"))
    assert out == console(gbk(OPEN_ARB_FAILED) + STAMP_FAILED + ALL_REFUSED + STAMP_FAILED)
    assert not (sqlite_desk.work / "NewArbitrage.dat").exists()


# ---------------------------------------------------------------------------
# A whole run on the samples.

def test_whole_run_on_the_samples_upgrades_both_databases(sqlite_desk):
    main = sqlite_desk.sample("halvodb.dat")
    arbitrage = sqlite_desk.sample("NewArbitrage.dat")
    result = sqlite_desk.run()
    assert result.status == 0
    assert result.err == b""
    assert result.out == console("dbversion: 28, product version: 6.8.3.1201Execute Finished!")
    assert query_db(main, "select dbversion from verinfo") == [(52,)]
    assert query_db(arbitrage, "select dbversion from verinfo") == [(5,)]
    assert len(columns(arbitrage, "ArOrder")) == 17
    assert len(columns(arbitrage, "ArLegOrder")) == 12
