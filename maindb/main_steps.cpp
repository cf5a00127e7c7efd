// The main database's upgrade steps. Statements are the client's own, passed
// byte for byte: their blanks, letter case and final semicolons (or none) are
// kept as the client wrote them. This file is compiled to GBK.
#include "maindb/main_upgrade.h"

namespace {

// Each step reports failures in its own format; they differ in blanks, case
// and where the line feed stands.
constexpr char kFailEndsLine[] = "Execute Sql fail -[%s].\n";
constexpr char kFailEndsLineAfterBlank[] = "Execute Sql fail -[%s]. \n";
// The line feed comes first, so the text itself ends without one. Steps 31 to 44 and step 50 share
// it.
constexpr char kFailStartsLine[] = "\n Execute Sql fail: [%s]";
// No blank follows the colon here; steps 46, 48, 49 and 51 take it.
constexpr char kFailStartsLineTight[] = "\n Execute Sql fail:[%s]";
// Of these formats, only this one, for step 47, writes `sql` in lower case.
constexpr char kFailStartsLineLowerSql[] = "\n Execute sql fail: [%s]";

// clang-format off
constexpr const char* kStep29[] = {
    "insert into listcolumns values(NULL,114,'买价', 3289650,6579300,'黑体',20,71, 9,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'买量', 3289650,6579300,'黑体',20,71, 10,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'卖价', 3289650,6579300,'黑体',20,71, 11,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'卖量', 3289650,6579300,'黑体',20,71, 12,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'现买价', 3289650,6579300,'黑体',20,71, 13,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'现买量', 3289650,6579300,'黑体',20,71, 14,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'现卖价', 3289650,6579300,'黑体',20,71, 15,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'现卖量', 3289650,6579300,'黑体',20,71, 16,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'总买量', 3289650,6579300,'黑体',20,71, 17,1,0,0,0)",
    "insert into listcolumns values(NULL,114,'总卖量', 3289650,6579300,'黑体',20,71, 18,1,0,0,0)",
};

// The pane is found by id, so its old name does not matter; without a row 17 SQLite changes
// nothing and still reports success.
constexpr const char* kStep30[] = {
    "update panesconfig set name='行情盘口' where id=17",
};

// Each table is created before the statements that use it, so ShowIndex is added to
// CombInstrumentList only once that table exists. Lists 117 and 118 lose their old columns before
// new ones go in, with 0 to 14 and 0 to 10 as their ninth value; the four columns of list 100 are
// inserted with no delete. The CREATE TABLE statements have no IF NOT EXISTS, so they fail where
// the table is already there.
constexpr const char* kStep31[] = {
    "insert into listcolumns values(NULL, 100, '现买价', 3289650, 6579300, '黑体', 20, 59, 27, 1, 0, 0, 0);",
    "insert into listcolumns values(NULL, 100, '现买量', 3289650, 6579300, '黑体', 20, 59, 28, 1, 0, 0, 0);",
    "insert into listcolumns values(NULL, 100, '现卖价', 3289650, 6579300, '黑体', 20, 59, 29, 1, 0, 0, 0);",
    "insert into listcolumns values(NULL, 100, '现卖量', 3289650, 6579300, '黑体', 20, 59, 30, 1, 0, 0, 0);",
    "CREATE TABLE ArbitrageInstrumentInfo ( CombInstrumentIdentify INTEGER  NOT NULL PRIMARY KEY, InstrumentID VARCHAR(31)  NULL,InstrumentName VARCHAR(31)  NULL, ExchangeID VARCHAR(9)  NULL, ProductID VARCHAR(31)  NULL, InstrumentType INTEGER  NULL,TradeContractCount INTEGER  NULL, QuoteContractCount INTEGER  NULL, PriceTick FLOAT  NULL, PriceFormat VARCHAR(8)  NULL,nVolumeMultiple INTEGER  NULL, IsDeleted INTEGER DEFAULT 0 NOT NULL);",
    "CREATE TABLE CombInstrumentList ( ID INTEGER  NOT NULL PRIMARY KEY);",
    "CREATE TABLE QuoteContract ( ID INTEGER  NOT NULL, ParentId INTEGER  NULL, LegIndex INTEGER  NULL, Rate FLOAT  NULL, Direct INTEGER  NULL);",
    "CREATE TABLE TradeContract ( ID INTEGER  NOT NULL, ParentId INTEGER  NULL, LegIndex INTEGER  NULL, Rate FLOAT  NULL, Direct INTEGER  NULL, Priority INTEGER  NULL);",
    "delete from listcolumns where listid=117;",
    "insert into listcolumns values(NULL, 117, '编号1', 3289650, 6579300, 'Arial', 20, 71, 0, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '编号2', 3289650, 6579300, 'Arial', 20, 71, 1, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '委托状态', 3289650, 6579300, 'Arial', 20, 100, 2, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '合约1', 3289650, 6579300, 'Arial', 20, 71, 3, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '合约2', 3289650, 6579300, 'Arial', 20, 71, 4, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '买卖方向', 3289650, 6579300, 'Arial', 20, 71, 5, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '开平方向', 3289650, 6579300, 'Arial', 20, 71, 6, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '委托价格', 3289650, 6579300, 'Arial', 20, 71, 7, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '委托数量1', 3289650, 6579300, 'Arial', 20, 71, 8, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '触发数量1', 3289650, 6579300, 'Arial', 20, 71, 9, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '成交数量1', 3289650, 6579300, 'Arial', 20, 71, 10, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '委托数量2', 3289650, 6579300, 'Arial', 20, 71, 11, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '触发数量2', 3289650, 6579300, 'Arial', 20, 71, 12, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '成交数量2', 3289650, 6579300, 'Arial', 20, 71, 13, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 117, '委托时间', 3289650, 6579300, 'Arial', 20, 71, 14, 1, 0, 400, 0);",
    "delete from listcolumns where listid=118;",
    "insert into listcolumns values(NULL, 118, '第一腿', 3289650, 6579300, 'Arial', 20, 71, 0, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '第二腿', 3289650, 6579300, 'Arial', 20, 71, 1, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '买价', 3289650, 6579300, 'Arial', 20, 71, 2, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '买量', 3289650, 6579300, 'Arial', 20, 71, 3, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '卖价', 3289650, 6579300, 'Arial', 20, 71, 4, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '卖量', 3289650, 6579300, 'Arial', 20, 71, 5, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '现买价', 3289650, 6579300, 'Arial', 20, 71, 6, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '现买量', 3289650, 6579300, 'Arial', 20, 71, 7, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '现卖价', 3289650, 6579300, 'Arial', 20, 71, 8, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '现卖量', 3289650, 6579300, 'Arial', 20, 71, 9, 1, 0, 400, 0);",
    "insert into listcolumns values(NULL, 118, '组合类型', 3289650, 6579300, 'Arial', 20, 71, 10, 1, 0, 400, 0);",
    "insert into lists values(117, 13823727, 13099747, '本地套利', 70, 3085, 1436, 3234, 16777215, 255, 'Arial', -21, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, 'Arial', 0, 0);",
    "insert into lists values(118, 13823727, 13099747, '组合行情', 0, 260, 1366, 440, 16777215, 52479, 'Arial', -21, 1, 0, 400, 9868950, 9868950, 9868950, 0, 0, 'Arial', 0, 0);",
    "insert into panesconfig values(18, '本地套利', 1, 0, 0, ' ');",
    "insert into panesconfig values(19, '组合行情', 1, 0, 0, ' ');",
    "CREATE TABLE ArbitrageAddTick ( LegIndex INTEGER  NOT NULL PRIMARY KEY, AddTick INTEGER  NULL);",
    "insert into ArbitrageAddTick values(0, 0);",
    "insert into ArbitrageAddTick values(1, 0);",
    "insert into ArbitrageAddTick values(2, 0);",
    "insert into ArbitrageAddTick values(3, 0);",
    "insert into ArbitrageAddTick values(4, 0);",
    "insert into ArbitrageAddTick values(5, 0);",
    "insert into ArbitrageAddTick values(6, 0);",
    "insert into ArbitrageAddTick values(7, 0);",
    "ALTER TABLE CombInstrumentList ADD ShowIndex INTEGER DEFAULT 0;",
    "CREATE TABLE EnsureOrder (UseSetup INTEGER  NOT NULL, PriceChg INTEGER  NULL, TimeChg INTEGER  NULL, NotifyUser INTEGER  NULL, MaxTimes INTEGER  NULL)",
    "CREATE TABLE EnsureOrderStrategy (BatchIndex INTEGER  NOT NULL,AddTick INTEGER  NOT NULL)",
    "insert into EnsureOrder values(1, 2, 1000, 0, 0);",
    "insert into EnsureOrderStrategy values(1,1);",
    "insert into EnsureOrderStrategy values(2,3);",
    "insert into EnsureOrderStrategy values(3,5);",
};

// Pane 20 follows the 18 and 19 that step 31 inserted. Both statements insert without a delete
// first, so neither replaces a row that is already there.
constexpr const char* kStep32[] = {
    "insert into panesconfig values(20,'V1下单板',0,0,0,' ');",
    "insert into listcolumns values(NULL,109,'开盘自动发送',3289650,13099747,'黑体',20,100,10,1,0,0,0);",
};

// This column row gives its own first value, 1110, where the other listcolumns inserts pass NULL.
// Its ninth value, 26, comes just before step 31's 27 to 30 in list 100.
constexpr const char* kStep33[] = {
    "insert into listcolumns values(1110, 100, '撤单次数', 3289650, 6579300, '黑体', 20, 88, 26, 1, 1, 1, 0);",
    "CREATE TABLE PRODUCTCANCELCONFIG(ID INTEGER PRIMARY KEY,PRODUCTID NVARCHAR(16),CANCELTIMES INTEGER);",
    "insert into configitems values(12, '撤单限制');",
};

// Deleting an id that is not there is no error in SQLite, so these statements also succeed on a
// database without the two panes.
constexpr const char* kStep34[] = {
    "delete from panesconfig where id=15;",
    "delete from panesconfig where id=16;",
};

// The delete comes first so that the list ends with one row of this name, however many it had; the
// other way round, the new row would go too.
constexpr const char* kStep35[] = {
    "delete from listcolumns where listid=102 and name='成交量';",
    "insert into listcolumns values(NULL, 102, '成交量', 3289650, 6579300, '黑体', 20, 88, 12, 1, 1, 1, 0);",
};

// Renames the list that step 31 inserted as '本地套利'. SQLite ignores the case of table and column
// names, so LISTS and NAME are the lists and name used elsewhere.
constexpr const char* kStep36[] = {
    "update LISTS set NAME ='本地组合' where ID = 117 ;",
};

// Follows the list's new name in step 36: step 31 inserted pane 18 and list 117 under one name,
// and this makes them match again.
constexpr const char* kStep37[] = {
    "update PANESCONFIG set NAME ='本地组合' where ID = 18 ;",
};

// Step 31 numbered the columns of list 117 from 0 to 14 in the ninth value, and this one takes 15.
// Steps 39, 40 and 51 go on with 16, 17 and 18.
constexpr const char* kStep38[] = {
    "delete from listcolumns where listid=117 and name='委托类型';",
    "insert into listcolumns values(NULL, 117, '委托类型', 3289650, 6579300, '黑体', 20, 88, 15, 1, 1, 1, 0);",
};

constexpr const char* kStep39[] = {
    "delete from listcolumns where listid=117 and name='详细状态';",
    "insert into listcolumns values(NULL,117,'详细状态',3289650,6579300,'Arial',20,96,16,1,0,400,0);",
};

constexpr const char* kStep40[] = {
    "delete from listcolumns where listid=117 and name='单腿量';",
    "insert into listcolumns values(NULL,117,'单腿量',3289650,6579300,'Arial',20,96,17,1,0,400,0);",
};

// An INTEGER PRIMARY KEY stands for SQLite's rowid, so an insert that leaves `key` out or gives
// NULL gets a number from SQLite.
constexpr const char* kStep41[] = {
    "create table instrumentKey(key INTEGER PRIMARY KEY,instrument varchar(100));",
};

// Pane 21 follows step 32's 20, but its third value is 1 where that one has 0.
constexpr const char* kStep42[] = {
    "insert into panesconfig values(21, 'V2下单板', 1, 0, 0, ' ');",
};

// Step 44 deletes this same row, so a run that takes both steps ends without the column.
constexpr const char* kStep43[] = {
    "delete from listcolumns where name = '账户开仓量' and listid=100;",
    "insert into listcolumns values(NULL,100,'账户开仓量',3289650,6579300,'黑体',20,100,24,1,0,0,0);",
};

// Undoes step 43, also for a database that had that step in an earlier run.
constexpr const char* kStep44[] = {
    "delete from listcolumns where name = '账户开仓量' and listid=100;",
};

// The comparison is with the whole name, so deleting '开仓量' does not touch a row named '账户开仓量'. The
// new rows take 31 and 32, after the 27 to 30 that step 31 put in list 100.
constexpr const char* kStep45[] = {
    "delete from listcolumns where listid=100 and name='开仓量';",
    "delete from listcolumns where listid=100 and name='平仓量';",
    "insert into listcolumns values(NULL,100,'开仓量',3289650,6579300,'黑体',20,59,31,1,0,0,0);",
    "insert into listcolumns values(NULL,100,'平仓量',3289650,6579300,'黑体',20,59,32,1,0,0,0);",
};

// The OrderSource column has no type, which SQLite allows: it stores values as they are given, and
// a row inserted without one gets -1. Where the table already exists, the CREATE TABLE fails.
constexpr const char* kStep46[] = {
    "delete from listcolumns where listid=1000 and name='报单来源';",
    "insert into listcolumns values(NULL,1000,'报单来源',3289650,6579300,'黑体',20,50,14,1,0,0,0);",
    "create table OrderSource(AccountID varchar(50),ordersysid varchar(50),TradingDay int,OrderSource default -1)",
};

// Gives pane 14 and list 114 the same name; list 114 is the one to which step 29 added ten
// columns.
constexpr const char* kStep47[] = {
    "update PANESCONFIG set NAME='条件单' where id=14",
    "update lists set NAME='条件单' where id=114",
};

// Rows already in the table read the default, -1, in the new column. No step here creates
// LOSSPROFITORDER, so it must exist before; adding the column twice fails as a duplicate.
constexpr const char* kStep48[] = {
    "alter table LOSSPROFITORDER add TrigerPriceType integer default -1;",
};

// The old name of the surcharge column differs, '执行超价' in list 110 and '超价' in list 113, so each
// list needs its own update. A row once renamed is not matched again.
constexpr const char* kStep49[] = {
    "update listcolumns set name='委托价' where name='执行价格' and listid=110;",
    "update listcolumns set name='委托超价' where name='执行超价' and listid=110;",
    "update listcolumns set name='委托价' where name='执行价格' and listid=113;",
    "update listcolumns set name='委托超价' where name='超价' and listid=113;",
};

// Clears list 121 and its columns before inserting them, so a repeat ends with the same seven
// columns, numbered 0 to 6 in the ninth value, and one list row.
constexpr const char* kStep50[] = {
    "delete from listcolumns where listid=121;",
    "insert into listcolumns values(NULL,121,'合约',3289650,6579300,'黑体',20,64,0,1,1,1,0);",
    "insert into listcolumns values(NULL,121,'总持买',3289650,6579300,'黑体',20,64,1,1,1,1,0);",
    "insert into listcolumns values(NULL,121,'总持卖',3289650,6579300,'黑体',20,64,2,1,1,1,0);",
    "insert into listcolumns values(NULL,121,'买均价',3289650,6579300,'黑体',20,64,3,1,1,1,0);",
    "insert into listcolumns values(NULL,121,'卖均价',3289650,6579300,'黑体',20,64,4,1,1,1,0);",
    "insert into listcolumns values(NULL,121,'今持买',3289650,6579300,'黑体',20,64,5,1,1,1,0);",
    "insert into listcolumns values(NULL,121,'今持卖',3289650,6579300,'黑体',20,64,6,1,1,1,0);",
    "delete from lists where id=121;",
    "insert into lists values(121,13823727,13099747,'持仓总计',462,421,1440,642,16777215,0,'Arial',-14,1,0,400,9868950,9868950,9868950,0,16777215,'',0,0);",
};

// Deletes by name and list together, so a column of the same name in another list stays.
constexpr const char* kStep51[] = {
    "delete from listcolumns where name='成交价差' and listid=117;",
    "insert into listcolumns values(NULL,117,'成交价差',3289650,6579300,'黑体',20,64,18,1,0,0,0);",
};

// Steps 29 to 51 in run order, each with its failure format and its statements.
constexpr UpgradeStep kMainSteps[] = {
    {29, kFailEndsLine, kStep29},
    {30, kFailEndsLine, kStep30},
    {31, kFailStartsLine, kStep31},
    {32, kFailStartsLine, kStep32},
    {33, kFailStartsLine, kStep33},
    {34, kFailStartsLine, kStep34},
    {35, kFailStartsLine, kStep35},
    {36, kFailStartsLine, kStep36},
    {37, kFailStartsLine, kStep37},
    {38, kFailStartsLine, kStep38},
    {39, kFailStartsLine, kStep39},
    {40, kFailStartsLine, kStep40},
    {41, kFailStartsLine, kStep41},
    {42, kFailStartsLine, kStep42},
    {43, kFailStartsLine, kStep43},
    {44, kFailStartsLine, kStep44},
    {45, kFailEndsLineAfterBlank, kStep45},
    {46, kFailStartsLineTight, kStep46},
    {47, kFailStartsLineLowerSql, kStep47},
    {48, kFailStartsLineTight, kStep48},
    {49, kFailStartsLineTight, kStep49},
    {50, kFailStartsLine, kStep50},
    {51, kFailStartsLineTight, kStep51},
};
// clang-format on
static_assert(EveryFailureFormatTakesOneString(kMainSteps),
              "every failure format of the main steps takes one %s, the statement");
// DepartFromRecordedVersion reports the first and last numbers of a stretch of this array, so a
// step out of order would make that range wrong. The last number, 51, lies just below
// kMainTargetVersion.
static_assert(NumbersRise(kMainSteps), "the main steps are numbered in run order");

}  // namespace

// kMainSteps has static storage, so the steps, formats and statements stay valid until the process
// ends.
ConstantArray<UpgradeStep> MainUpgradeSteps() { return kMainSteps; }
