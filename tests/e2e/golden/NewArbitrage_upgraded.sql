BEGIN TRANSACTION;
CREATE TABLE ArLegOrder (id INTEGER  NOT NULL, ArId INTEGER  NOT NULL, LegIndex INTEGER  NOT NULL, DstPos INTEGER  NOT NULL,CurPos INTEGER  NOT NULL, CurDstPos INTEGER  NOT NULL, SrcPos INTEGER  NOT NULL, InvestorId VARCHAR(20)  NOT NULL, ValidDate INTEGER DEFAULT 0, cancelpos integer default 0, TotalPirce double default 0.00, TotalVolume integer default 0);
INSERT INTO "ArLegOrder" VALUES(1,7,0,2,0,0,0,'8800123',0,0,0.0,0);
INSERT INTO "ArLegOrder" VALUES(2,7,1,2,0,0,0,'8800123',0,0,0.0,0);
CREATE TABLE [ArOrder] ([id] INTEGER  NOT NULL,[ArId] INTEGER  NOT NULL,[Type] INTEGER  NOT NULL,[Direct] VARCHAR(10)  NOT NULL,[Offset] VARCHAR(10)  NOT NULL,[Volume] INTEGER  NOT NULL,[Price] NUMERIC  NOT NULL,[status] INTEGER  NOT NULL,[CurDstVol] INTEGER  NOT NULL,[CurPos] INTEGER  NOT NULL,[LegNum] INTEGER  NOT NULL,[OrderTime] VARCHAR(20)  NOT NULL,[ValidDate] INTEGER  NOT NULL,[InvestorId] VARCHAR(20)  NOT NULL,[OrderStatusMsg] VARCHAR(30)  NULL , detail varchar(500) default '-', TradeSpread double default 0.00);
INSERT INTO "ArOrder" VALUES(1,7,0,'买','开仓',2,12.5,1,0,0,2,'09:31:05',20261218,'8800123','已报','-',0.0);
CREATE TABLE verinfo(dbversion integer);
INSERT INTO "verinfo" VALUES(5);
COMMIT;
