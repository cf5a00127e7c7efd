-- A client main database at version 28, before steps 29 to 51: the client's
-- own tables with the lists, panes and items that those steps touch.
PRAGMA encoding = 'UTF-8';
BEGIN;

CREATE TABLE verinfo (dbversion INTEGER, productver VARCHAR(32));
INSERT INTO verinfo VALUES (28, '6.8.3.1201');

-- Lists (23 values a row): number, colours, caption, window rectangle,
-- grid and selection colours, font, header colours and font.
CREATE TABLE lists (
  id INTEGER PRIMARY KEY, bkcolor INTEGER, textcolor INTEGER, name VARCHAR(64),
  posleft INTEGER, postop INTEGER, posright INTEGER, posbottom INTEGER,
  gridcolor INTEGER, selcolor INTEGER, fontname VARCHAR(32), fontheight INTEGER,
  fontcharset INTEGER, fontitalic INTEGER, fontweight INTEGER,
  headbk1 INTEGER, headbk2 INTEGER, headbk3 INTEGER, showgrid INTEGER,
  headtextcolor INTEGER, headfontname VARCHAR(32), reserved1 INTEGER, reserved2 INTEGER);
INSERT INTO lists VALUES (100, 13823727, 13099747, '报价', 0, 0, 1440, 420, 16777215, 255, '黑体', -14, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, '黑体', 0, 0);
INSERT INTO lists VALUES (102, 13823727, 13099747, '成交', 0, 420, 720, 640, 16777215, 255, '黑体', -14, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, '黑体', 0, 0);
INSERT INTO lists VALUES (109, 13823727, 13099747, '预埋单', 720, 420, 1440, 640, 16777215, 255, '黑体', -14, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, '黑体', 0, 0);
INSERT INTO lists VALUES (110, 13823727, 13099747, '止损单', 0, 640, 720, 860, 16777215, 255, '黑体', -14, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, '黑体', 0, 0);
INSERT INTO lists VALUES (113, 13823727, 13099747, '止盈单', 720, 640, 1440, 860, 16777215, 255, '黑体', -14, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, '黑体', 0, 0);
INSERT INTO lists VALUES (114, 13823727, 13099747, '条件委托', 0, 860, 1440, 1080, 16777215, 255, '黑体', -14, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, '黑体', 0, 0);
INSERT INTO lists VALUES (121, 13823727, 13099747, '持仓汇总', 462, 421, 1440, 642, 16777215, 0, 'Arial', -14, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, '', 0, 0);
INSERT INTO lists VALUES (1000, 13823727, 13099747, '委托', 0, 1080, 1440, 1300, 16777215, 255, '黑体', -14, 1, 0, 400, 9868950, 9868950, 9868950, 0, 16777215, '黑体', 0, 0);

-- List columns (13 values a row): identifier, list, caption, colours, font,
-- font size, width, place in the list, visible, sortable, weight, alignment.
CREATE TABLE listcolumns (
  id INTEGER PRIMARY KEY, listid INTEGER, name VARCHAR(64), textcolor INTEGER,
  bkcolor INTEGER, fontname VARCHAR(32), fontsize INTEGER, width INTEGER,
  colindex INTEGER, visible INTEGER, sortable INTEGER, fontweight INTEGER, align INTEGER);
INSERT INTO listcolumns VALUES (NULL, 100, '合约', 3289650, 6579300, '黑体', 20, 71, 0, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 100, '名称', 3289650, 6579300, '黑体', 20, 71, 1, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 100, '最新价', 3289650, 6579300, '黑体', 20, 71, 2, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 100, '涨跌', 3289650, 6579300, '黑体', 20, 59, 3, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 100, '账户开仓量', 3289650, 6579300, '黑体', 20, 100, 24, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 100, '开仓量', 3289650, 6579300, '黑体', 20, 59, 25, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 100, '平仓量', 3289650, 6579300, '黑体', 20, 59, 26, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 102, '合约', 3289650, 6579300, '黑体', 20, 71, 0, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 102, '成交价', 3289650, 6579300, '黑体', 20, 71, 11, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 102, '成交量', 3289650, 6579300, '黑体', 20, 71, 12, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 109, '合约', 3289650, 6579300, '黑体', 20, 71, 0, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 109, '预埋价格', 3289650, 6579300, '黑体', 20, 71, 9, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 110, '合约', 3289650, 6579300, '黑体', 20, 71, 0, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 110, '执行价格', 3289650, 6579300, '黑体', 20, 71, 5, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 110, '执行超价', 3289650, 6579300, '黑体', 20, 71, 6, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 113, '合约', 3289650, 6579300, '黑体', 20, 71, 0, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 113, '执行价格', 3289650, 6579300, '黑体', 20, 71, 5, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 113, '超价', 3289650, 6579300, '黑体', 20, 71, 6, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 114, '合约', 3289650, 6579300, '黑体', 20, 71, 0, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 114, '条件', 3289650, 6579300, '黑体', 20, 71, 1, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 114, '状态', 3289650, 6579300, '黑体', 20, 71, 8, 1, 0, 0, 0);
-- Rows that an earlier client build left in list 117; step 31 rebuilds it.
INSERT INTO listcolumns VALUES (NULL, 117, '编号', 3289650, 6579300, 'Arial', 20, 71, 0, 1, 0, 400, 0);
INSERT INTO listcolumns VALUES (NULL, 117, '状态', 3289650, 6579300, 'Arial', 20, 71, 1, 1, 0, 400, 0);
INSERT INTO listcolumns VALUES (NULL, 121, '合约', 3289650, 6579300, '黑体', 20, 64, 0, 1, 1, 1, 0);
INSERT INTO listcolumns VALUES (NULL, 121, '持仓', 3289650, 6579300, '黑体', 20, 64, 1, 1, 1, 1, 0);
INSERT INTO listcolumns VALUES (NULL, 1000, '合约', 3289650, 6579300, '黑体', 20, 71, 0, 1, 0, 0, 0);
INSERT INTO listcolumns VALUES (NULL, 1000, '报单来源', 3289650, 6579300, '黑体', 20, 50, 14, 1, 0, 0, 0);

-- Panes (6 values a row): number, caption, visible, docked, floating, layout.
CREATE TABLE panesconfig (
  id INTEGER PRIMARY KEY, name VARCHAR(64), visible INTEGER, docked INTEGER,
  floating INTEGER, layout VARCHAR(64));
INSERT INTO panesconfig VALUES (1, '报价', 1, 0, 0, ' ');
INSERT INTO panesconfig VALUES (14, '条件委托', 1, 0, 0, ' ');
INSERT INTO panesconfig VALUES (15, '资讯', 1, 0, 0, ' ');
INSERT INTO panesconfig VALUES (16, '公告', 1, 0, 0, ' ');
INSERT INTO panesconfig VALUES (17, '盘口', 1, 0, 0, ' ');

-- Configuration items (2 values a row): number and caption.
CREATE TABLE configitems (id INTEGER PRIMARY KEY, name VARCHAR(64));
INSERT INTO configitems VALUES (1, '交易设置');
INSERT INTO configitems VALUES (2, '行情设置');
INSERT INTO configitems VALUES (11, '风险提示');

-- Stop-loss and take-profit orders; step 48 adds TrigerPriceType.
CREATE TABLE LOSSPROFITORDER (
  id INTEGER PRIMARY KEY, InstrumentID VARCHAR(31), Direction INTEGER, Volume INTEGER,
  StopLossPrice FLOAT, TakeProfitPrice FLOAT, Status INTEGER);
INSERT INTO LOSSPROFITORDER VALUES (1, 'IF2701', 0, 2, 3850.2, 3990.0, 0);

COMMIT;
