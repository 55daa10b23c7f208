/*
 * Unit tests for the in-memory table types TDataTable, TRow and TCell: stored text forms,
 * conversions, splitting and joining, change and current-row notifications, deleting, sorting,
 * moving, searching and filtering. Recorder attaches to a table's OnDataChanged and
 * OnRowIndexChanged handlers and keeps every call, so a test can compare the whole sequence of
 * modes or indexes with one expected vector. Fill and Column build and read numbered two-cell
 * rows. Most tests are table-driven: each Case runs under SCOPED_TRACE, so a failure names the
 * case.
 */
#include "HyDataTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace {

// One captured OnDataChanged call; the cell is kept as its index, which is -1 for an empty TCell.
struct Event {
    TDataTableChangeMode mode;
    TRow* row;
    int cell;
    int data1;
    int data2;
};

// Records every change event and current-row notification of a table.
struct Recorder {
    std::vector<Event> events;
    std::vector<int> indexChanges;

    // Assigning both handlers replaces whatever the table had, so a later Recorder on the same
    // table takes over. The lambdas capture this, so the Recorder must stay alive while the table
    // can still fire either handler.
    explicit Recorder(TDataTable& table) {
        table.OnDataChanged = [this](TDataTable*, TDataTableChangeMode mode, TRow* row, TCell cell,
                                     int d1, int d2) {
            events.push_back({mode, row, cell.Index(), d1, d2});
        };
        table.OnRowIndexChanged = [this](TDataTable*, int index) { indexChanges.push_back(index); };
    }
    // Reduces the events to their modes, so a whole sequence can be compared with a single vector.
    std::vector<TDataTableChangeMode> Modes() const {
        std::vector<TDataTableChangeMode> modes;
        for (const Event& e : events) modes.push_back(e.mode);
        return modes;
    }
};

// Table of `n` rows whose cell 0 is the given number and cell 1 a name.
void Fill(TDataTable& table, std::initializer_list<int> numbers) {
    // Each number n becomes the row "n,rn"; for example, 3 gives "3,r3". Rows take IDs in the
    // order they are added, starting at 1.
    for (int n : numbers) table.AddRowText(QString::number(n) + ",r" + QString::number(n));
}

QStringList Column(const TDataTable& table, int column) {
    QStringList values;
    // Reads the visible Text of one column in the current row order; Cells throws EListError when
    // a row is shorter than the column.
    for (int i = 0; i < table.RowCount(); ++i) values << table.Rows(i)->Cells(column).Text();
    return values;
}

} // namespace

// Pins the numeric values of chosen change modes, so reordering the enum or inserting a member
// before them makes this test fail.
TEST(HyDataTable, EnumOrdinalsAreFixed) {
    EXPECT_EQ(cmNoTrigger, 0);
    EXPECT_EQ(cmPropChange, 4);
    EXPECT_EQ(cmRowInit, 9);
    EXPECT_EQ(cmRowDeleted, 13);
    EXPECT_EQ(cmTableInit, 16);
    EXPECT_EQ(cmTablesClear, 22);
}

TEST(HyDataTable, NewTableHasHeaderOfTenEmptyCells) {
    TDataTable table;
    EXPECT_EQ(table.HeaderRow()->CellCount(), 10);
    EXPECT_EQ(table.HeaderRow()->ID(), 0);
    EXPECT_TRUE(table.HeaderRow()->IsHeader());
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(table.CurrentIndex(), -1);
    EXPECT_TRUE(table.Encrypted);
    EXPECT_FALSE(table.CheckBytes);
    // The header is wrapped in '#' marks, and ten empty cells give nine commas.
    EXPECT_EQ(table.AsText(false), "#,,,,,,,,,#");
}

TEST(HyDataTable, StoredFormOfTextColumns) {
    struct Case {
        const char* name;
        QString input;
        bool textColumn;
        bool multiLine;
        QString stored;
        QString plain;
    };
    // In a text column, the stored form holds code 26 where the plain text has ',' and code 27
    // where it has '|', as the first case shows.
    const QString sc(QChar(26)), sb(QChar(27));
    const Case cases[] = {
        {"comma and bar", "a,b|c", true, false, "a" + sc + "b" + sb + "c", "a,b|c"},
        {"not a text column", "a,b|c", false, false, "a,b|c", "a,b|c"},
        {"line break becomes space", "a\r\nb\tc", true, false, "a  b c", "a  b c"},
        {"multi-line keeps breaks", "a\r\nb\tc", true, true, "a\r\nb\tc", "a\r\nb\tc"},
        {"control characters become spaces", QString("a") + QChar(1) + QChar(12) + QChar(31) + "b",
         true, true, "a   b", "a   b"},
        {"raw codes 26 and 27 do not come back as separators", "x" + sc + sb, true, false, "x  ",
         "x  "},
        {"chinese text unchanged", QString::fromUtf8("提醒，会议"), true, false,
         QString::fromUtf8("提醒，会议"), QString::fromUtf8("提醒，会议")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty TColumnSet makes no column a text column, so the cell is stored as given.
        TDataTable table(QString(), c.textColumn ? HyColumns({1}) : TColumnSet());
        if (c.multiLine) table.SetMultiLineColumns(HyColumns({1}));
        // Three cells, so that cell 1 exists and has a neighbour on each side.
        TRow* row = table.AddRowText("x,y,z");
        row->Cells(1).SetText(c.input);
        EXPECT_EQ(row->Cells(1).StoredText(), c.stored);
        EXPECT_EQ(row->Cells(1).Text(), c.plain);
        // The stored join gains no separator from the cell's content.
        if (c.textColumn) {
            // The row has three cells, so its join holds exactly two commas. For example, "a,b|c"
            // is stored with codes 26 and 27, so "x,…,z" keeps two separators.
            EXPECT_EQ(row->GetText(false, u',').count(u','), 2);
        }
    }
}

TEST(HyDataTable, SettingAnEquivalentTextReportsNothing) {
    TDataTable table(QString(), HyColumns({0}));
    TRow* row = table.AddRowText("a b,1");
    // The Recorder is attached after this setup, so neither the row add nor the flag reset is
    // counted.
    table.SetModified(false);
    Recorder rec(table);
    row->Cells(0).SetText("a b");  // same text
    // In a single-line text column the tab is stored as a space, so "a\tb" stores "a b", the same
    // as the current text.
    row->Cells(0).SetText("a\tb"); // same stored form in a single-line text column
    // The cell already holds "1", and the integer 1 stores the same text.
    row->Cells(1).SetAsInteger(1);
    // A true boolean is stored as "-1". That differs from "1" even though both read as true, so
    // this is the one reported change.
    row->Cells(1).SetAsBoolean(true);
    EXPECT_EQ(rec.events.size(), 1u); // only "-1" replacing "1"
    row->Cells(1).SetAsBoolean(true);
    EXPECT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(row->Cells(1).StoredText(), "-1");
    row->Cells(1).SetAsBoolean(false);
    EXPECT_EQ(row->Cells(1).StoredText(), "0");
}

TEST(HyDataTable, IntegerAndBooleanConversions) {
    struct Case {
        QString text;
        std::optional<int> asInteger; // nullopt: conversion error
        std::optional<bool> asBoolean;
    };
    const Case cases[] = {
        {"", 0, false},
        {"0", 0, false},
        {"-1", -1, true},
        {"42", 42, true},
        {"+7", 7, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", std::numeric_limits<int>::min(), true},
        {"2147483648", std::nullopt, true}, // beyond 32 bits, still an integer
        {"True", std::nullopt, true},
        {"tRUE", std::nullopt, true},
        {"FALSE", std::nullopt, false},
        {"yes", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
    };
    TDataTable table;
    TRow* row = table.AddRowText("x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        row->Cells(0).SetText(c.text);
        if (c.asInteger)
            EXPECT_EQ(row->Cells(0).AsInteger(), *c.asInteger);
        else
            EXPECT_THROW(row->Cells(0).AsInteger(), EConvertError);
        if (c.asBoolean)
            EXPECT_EQ(row->Cells(0).AsBoolean(), *c.asBoolean);
        else
            EXPECT_THROW(row->Cells(0).AsBoolean(), EConvertError);
        // The tolerant reader agrees where the cell reads, and reads false
        // where it would throw.
        EXPECT_EQ(StoredBoolean(c.text), c.asBoolean.value_or(false));
        EXPECT_EQ(StoredBoolean(row, 0), c.asBoolean.value_or(false));
    }
    EXPECT_FALSE(StoredBoolean(row, 5)) << "a missing cell";
    EXPECT_FALSE(StoredBoolean(nullptr, 0));
    // 8589934592 is 2^33, which does not fit the 32-bit AsInteger range, so only the 64-bit pair
    // can round-trip it.
    row->Cells(0).SetAsInt64(8589934592LL);
    EXPECT_EQ(row->Cells(0).AsInt64(), 8589934592LL);
}

TEST(HyDataTable, SplittingAndJoining) {
    struct Case {
        QString text;
        QStringList cells;
    };
    const Case cases[] = {
        {"", {""}},         {",", {"", ""}},   {"a,,b,", {"a", "", "b", ""}},
        {"only", {"only"}}, {",x", {"", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A row built directly has no table, so its cells have no text columns and are stored as
        // given.
        TRow row;
        row.SetText(c.text, u',');
        QStringList cells;
        for (int i = 0; i < row.CellCount(); ++i) cells << row.Cells(i).Text();
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(row.GetText(false, u','), c.text);
    }
    TRow row;
    // Only the given separator splits, so the comma stays inside cell 1.
    row.SetText("a;b,c;d", u';');
    ASSERT_EQ(row.CellCount(), 3);
    EXPECT_EQ(row.Cells(1).Text(), "b,c");
    // From 1 to -1 joins cell 1 through the last cell; from 0 to 2 yields cells 0 and 1 only.
    EXPECT_EQ(row.GetText(false, u'/', 1, -1), "b,c/d");
    EXPECT_EQ(row.GetText(false, u'/', 0, 2), "a/b,c");
}

TEST(HyDataTable, CopyFromKeepsStoredTextsAndHasAtLeastOneCell) {
    TDataTable source(QString(), HyColumns({0}));
    TRow* row = source.AddRowText("x,y");
    row->Cells(0).SetText("a,b");
    TRow copy;
    // The copy keeps the stored form with code 26 and does not turn it back into a comma, even
    // though the copy has no text columns.
    copy.CopyFrom(*row);
    EXPECT_EQ(copy.Cells(0).StoredText(), QString("a") + QChar(26) + "b");
    TRow empty;
    // Copying from an empty row still leaves exactly one cell in the copy.
    copy.CopyFrom(empty);
    EXPECT_EQ(copy.CellCount(), 1);
}

// What a reader keeps with a row must never outlive the text it came from:
// every way of changing a row clears it, and nothing else does.
TEST(HyDataTable, RowMemoIsClearedByEveryChangeOfTheText) {
    struct Case {
        const char* name;
        std::function<void(TRow&)> change;
        bool clears;
    };
    const Case cases[] = {
        {"cell text", [](TRow& r) { r.Cells(1).SetText("x"); }, true},
        {"cell number", [](TRow& r) { r.Cells(0).SetAsInteger(7); }, true},
        {"cell boolean", [](TRow& r) { r.Cells(2).SetAsBoolean(true); }, true},
        {"whole row", [](TRow& r) { r.SetText("9,8,7", u','); }, true},
        {"row by another separator", [](TRow& r) { r.SetText("9|8", u'|'); }, true},
        {"copy of another row",
         [](TRow& r) {
             TRow other;
             other.SetText("p,q,r", u',');
             r.CopyFrom(other);
         },
         true},
        {"cell added", [](TRow& r) { r.Add("more"); }, true},
        {"number added", [](TRow& r) { r.AddInteger(5); }, true},
        {"cleared", [](TRow& r) { r.Clear(); }, true},
        {"cells sorted", [](TRow& r) { r.Sort(0); }, true},
        {"same text again", [](TRow& r) { r.Cells(1).SetText("b"); }, false},
        {"read only", [](TRow& r) { (void)r.Cells(1).Text(); (void)r.Cells(0).AsInteger(); }, false},
        {"made current", [](TRow& r) { r.Table()->SetCurrentIndex(r.Index()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataTable table;
        TRow* row = table.AddRowText("3,b,0");
        // owner 42 marks the memo as set; a cleared memo has owner 0.
        row->Memo() = {42, 1, 10, 20};
        c.change(*row);
        EXPECT_EQ(row->Memo().owner, c.clears ? 0u : 42u);
    }
    // Rows moved by a table sort keep theirs: their texts are unchanged.
    TDataTable table;
    Fill(table, {3, 1, 2});
    for (int i = 0; i < 3; ++i)
        table.Rows(i)->Memo().owner = quint64(table.Rows(i)->Cells(0).AsInteger());
    table.Sort(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Rows(i)->Memo().owner, quint64(i + 1));
}

TEST(HyDataTable, RowAppendedWithoutCopyGetsStoredFormOfTextColumns) {
    TDataTable table(QString(), HyColumns({1}));
    // A row with no table: its cells are added raw, and the table converts its text columns when
    // the row is appended.
    auto row = std::make_unique<TRow>(nullptr);
    row->Add("0,1"); // column 0: not a text column of the table
    row->Add("C:\\a,b|c.bak");
    TRow* added = table.AddRow(std::move(row));
    EXPECT_EQ(added->Cells(1).Text(), "C:\\a,b|c.bak");
    const QString text = table.AsText(false);
    // indexOf from position 1 finds the header's closing '#', so what follows is the row part of
    // the text.
    const QString rowText = text.mid(text.indexOf(u'#', 1) + 1);
    // Column 0 is not a text column, so its "0,1" splits in the join. Column 1 has its comma and
    // bar replaced by codes 26 and 27.
    EXPECT_EQ(rowText, QString("0,1,C:\\a") + QChar(26) + "b" + QChar(27) + "c.bak");
    // A copy of such a row is converted the same way.
    TRow loose;
    loose.Add("x|y");
    loose.Add("p,q");
    // The copying overload of AddRow converts column 1 in the same way; the bar in column 0 is
    // left as it is.
    EXPECT_EQ(table.AddRow(loose)->Cells(1).StoredText(), QString("p") + QChar(26) + "q");
}

TEST(HyDataTable, ChangeNotificationCoalescesNestedUpdates) {
    TDataTable table;
    Recorder rec(table);
    TRow* row = table.AddRowText("a,b");
    // One cmRowAdd for the new row, carrying a pointer to it.
    ASSERT_EQ(rec.Modes(), std::vector<TDataTableChangeMode>{cmRowAdd});
    EXPECT_EQ(rec.events[0].row, row);

    rec.events.clear();
    // Updates nest. Changes made inside them are not reported one by one, and the inner EndUpdate
    // emits nothing, so its mode is dropped.
    table.BeginUpdate();
    table.BeginUpdate();
    row->Cells(0).SetText("x");
    table.AddRowText("c");
    table.EndUpdate(cmRowMove);
    EXPECT_TRUE(rec.events.empty());
    // Only the outermost EndUpdate reports, once, with its own mode, row and data values.
    table.EndUpdate(cmDirect, row, TCell(), 5, 6);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].mode, cmDirect);
    EXPECT_EQ(rec.events[0].data1, 5);
    EXPECT_EQ(rec.events[0].data2, 6);

    // A row inside its own update reports once, with the outer mode.
    rec.events.clear();
    row->BeginUpdate();
    row->Cells(0).SetText("y");
    row->Cells(1).SetText("z");
    // The row-level update likewise folds both cell edits into one event with the cell given here.
    row->EndUpdate(cmCellEdit, row->Cells(1));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].cell, 1);

    rec.events.clear();
    row->Add("new");
    row->AddInteger(3);
    row->Cells(0).SetText("w");
    // Outside any update each change reports alone. The row holds cells 0 and 1, so Add gives cell
    // 2 and AddInteger gives cell 3, as events[1] shows.
    EXPECT_EQ(rec.Modes(), (std::vector<TDataTableChangeMode>{cmCellAdd, cmCellAdd, cmCellEdit}));
    EXPECT_EQ(rec.events[1].cell, 3);
}

// Every change to the header row reports cmPropChange, never a cell or row mode.
TEST(HyDataTable, HeaderChangesArePropChanges) {
    TDataTable table;
    Recorder rec(table);
    table.Header(3).SetText("v");
    table.HeaderRow()->Add("x");
    table.HeaderRow()->SetText("a,b", u',');
    // Growing the header to 72 cells is one change and one event.
    table.SetHeaderCount(72);
    EXPECT_EQ(rec.Modes(), std::vector<TDataTableChangeMode>(4, cmPropChange));
    EXPECT_EQ(table.HeaderRow()->CellCount(), 72);
    EXPECT_EQ(rec.events[0].row, table.HeaderRow());
}

TEST(HyDataTable, ModifiedFlag) {
    TDataTable table;
    TRow* row = table.AddRowText("a");
    EXPECT_TRUE(table.Modified());
    EXPECT_TRUE(row->Modified());
    // Clearing the flag clears it on every row and on the header as well.
    table.SetModified(false);
    EXPECT_FALSE(table.Modified());
    EXPECT_FALSE(row->Modified());
    EXPECT_FALSE(table.HeaderRow()->Modified());
    Recorder rec(table);
    table.SetModified(true);
    EXPECT_TRUE(table.Modified());
    // Setting the flag reports cmDirect.
    EXPECT_EQ(rec.Modes(), std::vector<TDataTableChangeMode>{cmDirect});
}

TEST(HyDataTable, DeletingRows) {
    TDataTable table;
    Fill(table, {0, 1, 2, 3, 4});
    Recorder rec(table);
    // The ID is read before the delete, for comparison with the event.
    const int id3 = table.Rows(3)->ID();

    // A handler can refuse.
    table.OnRowDeleting = [](bool& isDelete, TDataTable*, TRow* row, int) {
        if (row->Cells(0).Text() == "1") isDelete = false;
    };
    EXPECT_EQ(table.DeleteRow(table.Rows(1)), -1);
    EXPECT_EQ(table.RowCount(), 5);

    // The return value is the deleted row's index. The event carries that index in data1 and the
    // row's ID in data2.
    EXPECT_EQ(table.DeleteRow(table.Rows(3)), 3);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].mode, cmRowDeleted);
    EXPECT_EQ(rec.events[0].data1, 3);
    EXPECT_EQ(rec.events[0].data2, id3);

    // After the delete four rows remain, so -1 and 4 are both out of range: no throw and no
    // change.
    table.Delete(-1);
    table.Delete(4);
    EXPECT_EQ(table.RowCount(), 4);
    TRow stranger;
    // A row that is not in the table gives -1.
    EXPECT_EQ(table.DeleteRow(&stranger), -1);
}

TEST(HyDataTable, CurrentRowFollowsDeletesAndMoves) {
    TDataTable table;
    Fill(table, {0, 1, 2, 3, 4, 5});
    Recorder rec(table);
    table.SetCurrentIndex(3);
    EXPECT_EQ(rec.indexChanges, std::vector<int>{3});
    // Setting the same index again is not reported.
    table.SetCurrentIndex(3);
    EXPECT_EQ(rec.indexChanges.size(), 1u);

    // Deleting a row before the current one keeps the same row current. The
    // cached index is stale afterwards: deleting the row that now sits at the
    // old cached position must not drop the current row.
    table.Delete(0);
    table.Delete(3); // row "4"
    EXPECT_EQ(table.CurrentIndex(), 2);
    EXPECT_EQ(table.Rows(2)->Cells(0).Text(), "3");
    EXPECT_EQ(rec.indexChanges.size(), 1u);

    // The current row moves, and the current index follows it to 3.
    table.MoveRow(2, 3);
    EXPECT_EQ(table.CurrentIndex(), 3);

    rec.indexChanges.clear();
    // Deleting the current row leaves no row current and reports -1.
    table.Delete(3);
    EXPECT_EQ(rec.indexChanges, std::vector<int>{-1});
    EXPECT_EQ(table.CurrentIndex(), -1);

    table.SetCurrentIndex(0);
    rec.indexChanges.clear();
    // An out-of-range index clears the current row, reports -1 and leaves no row marked.
    table.SetCurrentIndex(99);
    EXPECT_EQ(rec.indexChanges, std::vector<int>{-1});
    int marked = 0;
    for (int i = 0; i < table.RowCount(); ++i) marked += table.Rows(i)->IsCurrent();
    EXPECT_EQ(marked, 0);
}

TEST(HyDataTable, ClearAndRowIds) {
    TDataTable table;
    Recorder rec(table);
    // Clearing an empty table reports nothing.
    table.Clear();
    EXPECT_TRUE(rec.events.empty());
    Fill(table, {1, 2});
    EXPECT_EQ(table.Rows(1)->ID(), 2);
    table.Delete(1);
    EXPECT_EQ(table.AddRowText("3")->ID(), 3); // IDs are not reused
    table.SetCurrentIndex(0);
    rec.events.clear();
    rec.indexChanges.clear();
    // Clearing a filled table reports cmTableClear once and the current index -1; afterwards IDs
    // start again at 1.
    table.Clear();
    EXPECT_EQ(rec.Modes(), std::vector<TDataTableChangeMode>{cmTableClear});
    EXPECT_EQ(rec.indexChanges, std::vector<int>{-1});
    EXPECT_EQ(table.AddRowText("x")->ID(), 1);
}

TEST(HyDataTable, TableSort) {
    TDataTable table;
    Fill(table, {5, -3, 2147483647, 0, -2147483647, 2});
    Recorder rec(table);
    table.SetCurrentIndex(1); // row "-3"
    // Kind 1 sorts cell 0 as ascending integers, including both 32-bit extremes, and the current
    // row keeps being current at its new index.
    table.Sort(1);
    EXPECT_EQ(Column(table, 0), (QStringList{"-2147483647", "-3", "0", "2", "5", "2147483647"}));
    EXPECT_EQ(table.Rows(table.CurrentIndex())->Cells(0).Text(), "-3");
    // Kind 2 sorts the same values in descending order.
    table.Sort(2);
    EXPECT_EQ(Column(table, 0), (QStringList{"2147483647", "5", "2", "0", "-3", "-2147483647"}));
    table.Sort(
        3, [](TRow* a, TRow* b) { return a->Cells(1).Text().size() - b->Cells(1).Text().size(); });
    for (int i = 1; i < table.RowCount(); ++i)
        EXPECT_LE(table.Rows(i - 1)->Cells(1).Text().size(), table.Rows(i)->Cells(1).Text().size());
    table.Sort(7); // unknown kind: order kept, still reported
    EXPECT_EQ(rec.Modes(), std::vector<TDataTableChangeMode>(4, cmSort));

    // Sorting an empty table reports nothing.
    TDataTable empty;
    Recorder none(empty);
    empty.Sort(1);
    EXPECT_TRUE(none.events.empty());

    table.AddRowText("x");
    const QStringList before = Column(table, 0);
    // Row "x" cannot be read as an integer. The sort throws and leaves the order exactly as it
    // was.
    EXPECT_THROW(table.Sort(1), EConvertError);
    EXPECT_EQ(Column(table, 0), before);
}

TEST(HyDataTable, RowSort) {
    TDataTable table;
    Recorder rec(table);
    TRow* row = table.AddRowText("b,A,c,a,B");
    // Kind 0 compares text without regard to case, so only the lowercased join is fixed.
    row->Sort(0);
    EXPECT_EQ(row->GetText(false, u',').toLower(), "a,a,b,b,c");
    row->SetText("10,-2,3", u',');
    // Numeric ascending: "10,-2,3" gives "-2,3,10", whereas a text order would put "10" before
    // "3".
    row->Sort(1);
    EXPECT_EQ(row->GetText(false, u','), "-2,3,10");
    row->Sort(2);
    EXPECT_EQ(row->GetText(false, u','), "10,3,-2");
    EXPECT_EQ(rec.events.back().mode, cmSort);
    EXPECT_EQ(rec.events.back().row, row);
}

TEST(HyDataTable, QuickSortOrdersLargeInputs) {
    TDataTable table;
    // Gives 2000 scrambled values between -1000 and 1002.
    for (int i = 0; i < 2000; ++i) table.AddRowText(QString::number((i * 7919) % 2003 - 1000));
    table.Sort(1);
    for (int i = 1; i < table.RowCount(); ++i)
        ASSERT_LE(table.Rows(i - 1)->Cells(0).AsInteger(), table.Rows(i)->Cells(0).AsInteger());
    // An inconsistent compare function must not run past the list.
    table.Sort(3, [](TRow*, TRow*) { return -1; });
    table.Sort(3, [](TRow*, TRow*) { return 1; });
    EXPECT_EQ(table.RowCount(), 2000);
}

TEST(HyDataTable, MoveRow) {
    TDataTable table;
    Fill(table, {0, 1, 2, 3});
    Recorder rec(table);
    // The row is taken out and inserted at index 2, giving 1,2,0,3. data1 is the source index and
    // data2 the target index.
    table.MoveRow(0, 2);
    EXPECT_EQ(Column(table, 0), (QStringList{"1", "2", "0", "3"}));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].mode, cmRowMove);
    EXPECT_EQ(rec.events[0].data1, 0);
    EXPECT_EQ(rec.events[0].data2, 2);
    // A move to the same index is not reported.
    table.MoveRow(1, 1);
    EXPECT_EQ(rec.events.size(), 1u);
    // Index 4 equals the row count, so it is out of range.
    EXPECT_THROW(table.MoveRow(0, 4), EListError);
}

TEST(HyDataTable, IndexOfAndRowExists) {
    TDataTable table(QString(), HyColumns({1}));
    TRow* a = table.AddRowText("1,x");
    a->Cells(1).SetText("Hello, World");
    table.AddRowText("2,Zed,extra");

    // The search compares the visible text without regard to case, so the comma stored as code 26
    // still matches.
    EXPECT_EQ(table.IndexOf(1, "hello, world"), 0);
    EXPECT_EQ(table.IndexOf(1, "ZED"), 1);
    // Row 0 has only two cells; it is skipped rather than raising EListError.
    EXPECT_EQ(table.IndexOf(2, "EXTRA"), 1); // short rows are skipped
    EXPECT_EQ(table.IndexOf(1, "nothing"), -1);

    TRow probe;
    probe.Add("9");
    probe.Add("HELLO, WORLD");
    // Column 1 of the probe matches row 0 without regard to case. The list "0,1" also compares
    // column 0, where 9 differs from 1.
    EXPECT_TRUE(table.RowExists(probe, "1"));
    EXPECT_FALSE(table.RowExists(probe, "0,1"));
    probe.Add("3");
    EXPECT_FALSE(table.RowExists(probe, "1")); // cell counts differ
    TDataTable empty;
    EXPECT_FALSE(empty.RowExists(probe, "0"));
}

TEST(HyDataTable, SelectIndexesAndFilter) {
    TDataTable table(QString(), HyColumns({2}));
    table.AddRowText("1,0,a");
    table.AddRowText("2,1,b");
    table.AddRowText("1,1,c");
    table.AddRowText("1,1,d");
    table.Rows(3)->Cells(2).SetText("d,e");

    // Indexes of the rows whose column 0 is "1", returned as a row that has no table.
    auto indexes = table.SelectIndexes(0, 1);
    EXPECT_EQ(indexes->GetText(false, u','), "0,2,3");
    EXPECT_EQ(indexes->Table(), nullptr);

    int indexColumn = 0;
    // Rows 2 and 3 match both conditions. Each copy gains its original index in a new column, 3
    // here because the rows had three cells.
    auto filtered = table.Filter(0, 1, 1, 1, indexColumn);
    EXPECT_EQ(indexColumn, 3);
    ASSERT_EQ(filtered->RowCount(), 2);
    EXPECT_EQ(filtered->Rows(1)->Cells(2).Text(), "d,e");
    EXPECT_EQ(filtered->Rows(1)->Cells(indexColumn).AsInteger(), 3);
    EXPECT_TRUE(filtered->Name().isEmpty());
    EXPECT_EQ(filtered->TextColumns(), table.TextColumns());

    auto none = table.Filter(0, 5, 1, 1, indexColumn);
    EXPECT_EQ(none->RowCount(), 0);
    // With no match the filtered table is empty and indexColumn is -1.
    EXPECT_EQ(indexColumn, -1);
}

TEST(HyDataTable, InitEmptyAndAppendValues) {
    TDataTable table;
    table.Header(0).SetText("keep");
    // Zero rows creates none; the header text is kept in both calls.
    table.InitEmpty(0, 5);
    EXPECT_EQ(table.RowCount(), 0);
    table.InitEmpty(3, 4);
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.Rows(2)->CellCount(), 4);
    EXPECT_EQ(table.Header(0).Text(), "keep");

    table.AppendValues({"a", "b"});
    // Each call fills the next row from cell 0. Short lists leave the rest of the row empty, and
    // values past the last cell are dropped.
    table.AppendValues({"1", "2", "3", "4", "5", "6"});
    EXPECT_EQ(table.Rows(0)->GetText(false, u','), "a,b,,");
    EXPECT_EQ(table.Rows(1)->GetText(false, u','), "1,2,3,4");
    // An empty list still uses up row 2, so the next call would need row 3, which does not exist.
    table.AppendValues({});
    EXPECT_THROW(table.AppendValues({"x"}), EListError);
    table.Clear();
    table.InitEmpty(1, 1);
    table.AppendValues({"again"}); // the cursor returned to 0
    EXPECT_EQ(table.Rows(0)->Cells(0).Text(), "again");
}

TEST(HyDataTable, IndexErrors) {
    TDataTable table;
    TRow* row = table.AddRowText("a,b");
    EXPECT_THROW(table.Rows(1), EListError);
    EXPECT_THROW(table.Rows(-1), EListError);
    EXPECT_THROW(row->Cells(2), EListError);
    EXPECT_THROW(table.Header(10), EListError);
    EXPECT_TRUE(TCell().Text().isEmpty());
    EXPECT_EQ(TCell().Index(), -1);
    EXPECT_EQ(row->Index(), 0);
    EXPECT_EQ(TRow().Index(), -1);
}

TEST(HyDataTable, DeleteRowsRemovesTheChosenRowsAsOneBatch) {
    TDataTable table;
    for (const char* text : {"a,1", "b,0", "c,1", "d,0", "e,1"}) table.AddRowText(text);
    table.SetCurrentIndex(3);
    std::vector<TDataTableChangeMode> changes;
    int indexChanges = 0;
    table.OnDataChanged = [&](TDataTable*, TDataTableChangeMode mode, TRow*, TCell, int, int) {
        changes.push_back(mode);
    };
    table.OnRowIndexChanged = [&](TDataTable*, int) { ++indexChanges; };
    const auto marked = [](TRow* row) { return row->Cells(1).Text() == "1"; };

    // Rows a, c and e go in one cmRowBatchDeleted. The current row "d" moves from index 3 to 1
    // without an index notice.
    EXPECT_EQ(table.DeleteRows(marked), 3);
    // section(u'#', 2) keeps the row part after the header.
    EXPECT_EQ(table.AsText(true).section(u'#', 2), "b,0|d,0");
    EXPECT_EQ(changes, std::vector<TDataTableChangeMode>{cmRowBatchDeleted});
    EXPECT_EQ(table.CurrentIndex(), 1) << "the current row stays current";
    EXPECT_EQ(indexChanges, 0);
    EXPECT_EQ(table.DeleteRows(marked), 0);
    EXPECT_EQ(changes.size(), 1u) << "nothing deleted, nothing reported";

    // Deleting the current row leaves none current.
    EXPECT_EQ(table.DeleteRows([](TRow* row) { return row->Cells(0).Text() == "d"; }), 1);
    EXPECT_EQ(table.CurrentIndex(), -1);
    EXPECT_EQ(indexChanges, 1);

    // A deleting handler is asked for each row and may keep one.
    for (const char* text : {"f,1", "g,1"}) table.AddRowText(text);
    // The handler is asked for each chosen row. It keeps "g", so only "f" is counted and deleted.
    table.OnRowDeleting = [](bool& isDelete, TDataTable*, TRow* row, int) {
        isDelete = row->Cells(0).Text() != "g";
    };
    EXPECT_EQ(table.DeleteRows(marked), 1);
    EXPECT_EQ(table.AsText(true).section(u'#', 2), "b,0|g,1");
}
