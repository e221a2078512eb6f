-- The debugger's store template: seven tables and the one settings row, and the receive view's
-- settings table and the list of signal databases added later.
-- Built into the resource "ConfigData" by debugger/resources/CMakeLists.txt.
--
-- Auto-numbers are INTEGER PRIMARY KEY AUTOINCREMENT so that a deleted row's number is never
-- handed out again: callers read a new row's identity back with MAX(ID).
-- Every other column may be NULL; nearly all values are kept as text, numbers included.

BEGIN;

CREATE TABLE KXConfig (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    COM TEXT,
    Kind TEXT,
    NativeStyle TEXT,
    SkinName TEXT,
    UseSkins TEXT,
    BaudRate TEXT,
    SendInterval TEXT,
    AdapterKind TEXT,
    CanBitRate TEXT
);

-- ID identifies a row but is not meant as a key; SQLite accepts AUTOINCREMENT only on the
-- primary key, and only AUTOINCREMENT keeps deleted numbers from coming back.
CREATE TABLE KXTxRecord (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PageID INTEGER,
    Checked TEXT,
    MsgID TEXT,
    DataLen TEXT,
    Data0 TEXT,
    Data1 TEXT,
    Data2 TEXT,
    Data3 TEXT,
    Data4 TEXT,
    Data5 TEXT,
    Data6 TEXT,
    Data7 TEXT,
    Format TEXT,
    Type TEXT,
    Remark TEXT,
    TxInterval TEXT
);
CREATE INDEX DataGroupID ON KXTxRecord (PageID);
CREATE INDEX RecordID ON KXTxRecord (MsgID);

-- The Signal* columns were added later (an older store gets them at start): a page made from a
-- database message names the file it came from, the message and its format ("1": extended);
-- SignalMessage NULL or empty is a page of data groups.
CREATE TABLE KXTxPage (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PageName TEXT,
    MsgID TEXT,
    SignalDatabase TEXT,
    SignalMessage TEXT,
    SignalExtended TEXT,
    SendInterval TEXT
);
CREATE INDEX MsgID ON KXTxPage (MsgID);

-- Index names are per database in SQLite, not per table: the two indexes on a PageID column
-- carry their table's name in front so that both can exist.
CREATE TABLE KXTxDataGroup (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PageID INTEGER,
    DataGroupType TEXT,
    DataGroupName TEXT,
    DataGroupItem TEXT
);
CREATE INDEX KXTxDataGroup_PageID ON KXTxDataGroup (PageID);

CREATE TABLE KXRxPage (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ChartWidthDivNum TEXT,
    ChartHeightDivNum TEXT,
    PageName TEXT,
    ChartNum INTEGER DEFAULT 0
);
CREATE INDEX ChartWidthDivNum ON KXRxPage (ChartWidthDivNum);
CREATE INDEX ChartHeightDivNum ON KXRxPage (ChartHeightDivNum);
CREATE INDEX ChartNum ON KXRxPage (ChartNum);

-- PointLimit was added later (an older store gets it at start): the points each series of the
-- chart keeps, the newest; NULL or 0 keeps all. TimeAxis, also added later: 1 when a Y-T chart
-- plots against the reception time in seconds instead of the sample number; NULL or 0 not.
CREATE TABLE KXRxChart (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PageID INTEGER DEFAULT 0,
    ChartType TEXT,
    LeftAxisName TEXT,
    BottomAxisName TEXT,
    SeriesNum TEXT,
    "Top" TEXT,
    "Left" TEXT,
    "Width" TEXT,
    "Height" TEXT,
    PointLimit TEXT,
    TimeAxis TEXT
);
CREATE INDEX SeriesNum ON KXRxChart (SeriesNum);

-- ArrowsShown was added later (an older store gets it at start): how many of the newest arrows
-- an X-Y series draws; NULL takes the default. YSignal and YSignalFile, also added later: the
-- signal a series plots by its name, in the message YID and YFormat name, and the signal database
-- it was chosen from; NULL or empty: the series reads YItem as YDataType.
CREATE TABLE KXRxSeries (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    ChartID INTEGER DEFAULT 0,
    PageID INTEGER DEFAULT 0,
    SeriesName TEXT,
    XID TEXT,
    XItem TEXT,
    XDataType TEXT,
    XFormat TEXT,
    YID TEXT,
    YItem TEXT,
    YDataType TEXT,
    YFormat TEXT,
    K TEXT,
    B TEXT,
    Color TEXT,
    ArrowsShown TEXT,
    YSignal TEXT,
    YSignalFile TEXT
);
CREATE INDEX ChartID ON KXRxSeries (ChartID);
CREATE INDEX KXRxSeries_PageID ON KXRxSeries (PageID);
CREATE INDEX XID ON KXRxSeries (XID);
CREATE INDEX YID ON KXRxSeries (YID);

-- The receive view's settings, one row. Added after the first stores: the program adds the table
-- with this row to a store that lacks it (TStore::Upgrade), so both must stay alike.
-- TimeDisplay: how the Time column shows a line's time, 0 time of day (HH:mm:ss), 1 with
-- milliseconds, 2 with microseconds, 3 since the previous shown line, 4 since the first line.
-- IdView and ShowTx were added later still (columns, as PointLimit): '1' shows the per-ID view
-- and the sent frames; anything else, NULL included, does not.
CREATE TABLE KXRxView (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    TimeDisplay TEXT,
    IdView TEXT,
    ShowTx TEXT
);
INSERT INTO KXRxView (TimeDisplay, IdView, ShowTx) VALUES ('0', '0', '0');

-- The signal databases (DBC files) the user imported, loaded at every start in LoadOrder (a
-- number; rows of the same number in ID order). Added after the first stores: the program adds
-- the table, empty, to a store that lacks it (TStore::Upgrade), so both must stay alike.
-- FilePath: the file as it was chosen. Encoding: the code page its texts are read in ("GBK",
-- "CP1252", ...); NULL or empty tells it line by line.
CREATE TABLE KXDatabase (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    FilePath TEXT,
    LoadOrder TEXT,
    Encoding TEXT
);

-- The physical values (or value-table texts) typed for the signals of a page made from a
-- database message, by signal name. Added later like KXDatabase (TStore::Upgrade).
CREATE TABLE KXTxSignalValue (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PageID INTEGER,
    SignalName TEXT,
    PhysValue TEXT
);

-- What a signal of a page made from a database message sends at each send when it is not its
-- typed value: Kind "counter", "ramp", "list" or "checksum", Params its settings as a short text
-- ("step=1;min=0;max=15"). Signals without a row send their value. Added later like KXDatabase.
CREATE TABLE KXTxSignalGenerator (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PageID INTEGER,
    SignalName TEXT,
    Kind TEXT,
    Params TEXT
);

-- The one settings row, so that the user's first choices are stored: the look-and-feel defaults
-- and no port chosen yet. BaudRate stays NULL like COM: a NULL reads as 0, which is what the
-- serial settings load when nothing is stored, and it keeps "never chosen" visible in the file.
INSERT INTO KXConfig (COM, Kind, NativeStyle, SkinName, UseSkins, BaudRate, AdapterKind, CanBitRate)
VALUES (NULL, '0', '1', 'MoneyTwins', '1', '115200', 'Korvex', '500000');

COMMIT;
