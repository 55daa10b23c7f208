// The data grid as a screen reader sees it: Qt's accessible table interface
// over a real grid and table, on the offscreen platform, with the events the
// grid reports caught by the report hook.

#include "HyAccessibility.h"
#include "HyDataGrid.h"
#include "HyDataGridModel.h"

#include "QtWidgetTestApp.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSel = 2; // selection column of the test tables

struct TSeenEvent {
    QAccessible::Event type;
    int child;
};

std::vector<TSeenEvent>& SeenEvents() {
    static std::vector<TSeenEvent> events;
    return events;
}

void RecordEvent(QAccessibleEvent* event) {
    SeenEvents().push_back({event->type(), event->child()});
}

// Events of one type, by child index.
std::vector<int> ChildrenOf(QAccessible::Event type) {
    std::vector<int> children;
    for (const TSeenEvent& e : SeenEvents())
        if (e.type == type) children.push_back(e.child);
    return children;
}

class GridAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestWidgetApp();
        SetAccessReportHook(RecordEvent);
        SeenEvents().clear();
        grid = std::make_unique<THyDataGrid>();
        grid->setAccessibleName(QStringLiteral("Tasks"));
        grid->SetCellBorders(true);
        grid->SetSelectionColumn(kSel);
        grid->SetMultiSelect(false);
        grid->SetRowHeight(20);
        grid->SetColumnCount(3);
        grid->SetCaptions(QStringLiteral("Action.Start.State"));
        grid->SetWidths(QStringLiteral("30.40.0"));
        grid->ShowHeader(true);
        // The page paints names for codes, not the cells themselves.
        grid->OnCellPaint = [](THyCell* cell) {
            static const QStringList actions = {QStringLiteral("Remind"), QStringLiteral("Open"),
                                                QStringLiteral("Run")};
            if (cell->ColIndex() == 0 && !cell->Text().isEmpty())
                cell->SetText(actions.value(cell->Text().toInt(), QStringLiteral("?")));
            if (cell->ColIndex() == 1) cell->SetText(cell->Text().section(u':', 0, 1));
        };
        grid->OnCellMouseDown = [this](THyCell* cell, Qt::MouseButton button, Qt::KeyboardModifiers,
                                       int x, int y) {
            pressedRow = cell->RowIndex();
            pressedButton = button;
            pressedAt = QPoint(x, y);
        };
        table = std::make_unique<TDataTable>();
        table->AddRowText(QStringLiteral("0,2026/12/13 08:30:00,0"));
        table->AddRowText(QStringLiteral("2,2026/12/14 21:05:00,0"));
        table->AddRowText(QStringLiteral("1,2026/12/15 00:00:00,0"));
        grid->SetTable(table.get());
        // Room for ten rows: seven of them are blank.
        grid->resize(300, 18 + 19 * 10 + 1);
        grid->show();
        QApplication::processEvents();
    }

    void TearDown() override {
        grid.reset();
        table.reset();
        SetAccessReportHook(nullptr);
    }

    QAccessibleInterface* Grid() const { return QAccessible::queryAccessibleInterface(grid.get()); }
    QAccessibleTableInterface* Table() const { return Grid()->tableInterface(); }
    QString CellName(int row, int column) const {
        QAccessibleInterface* cell = Table()->cellAt(row, column);
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("<none>");
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(grid.get(), &press);
    }
    void FocusGrid() {
        grid->activateWindow();
        grid->setFocus();
        QApplication::processEvents();
    }

    std::unique_ptr<THyDataGrid> grid;
    std::unique_ptr<TDataTable> table;
    int pressedRow = -2;
    Qt::MouseButton pressedButton = Qt::NoButton;
    QPoint pressedAt;
};

TEST_F(GridAccessTest, ReadsAsATableOfTheRowsWithThePaintedTexts) {
    ASSERT_NE(Grid(), nullptr);
    EXPECT_EQ(Grid()->role(), QAccessible::Table);
    EXPECT_EQ(Grid()->text(QAccessible::Name), QStringLiteral("Tasks"));
    ASSERT_NE(Table(), nullptr);
    // The blank rows that fill the view are no rows of the table.
    EXPECT_EQ(Table()->rowCount(), 3);
    EXPECT_EQ(Table()->columnCount(), 3);

    const struct {
        int row, column;
        const char* name;
    } cases[] = {
        {0, 0, "Remind"},           {1, 0, "Run"}, {2, 0, "Open"}, {0, 1, "2026/12/13 08:30"},
        {2, 1, "2026/12/15 00:00"}, {1, 2, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellName(c.row, c.column), QString::fromUtf8(c.name)) << c.row << "," << c.column;
    EXPECT_EQ(Table()->cellAt(3, 0), nullptr);
    EXPECT_EQ(Table()->cellAt(0, 3), nullptr);
    EXPECT_EQ(Table()->cellAt(-1, 0), nullptr);

    // Children: the three column headers, then the cells row by row.
    ASSERT_EQ(Grid()->childCount(), 3 + 3 * 3);
    QStringList headers;
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* header = Grid()->child(i);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
        headers << header->text(QAccessible::Name);
        EXPECT_EQ(Grid()->indexOfChild(header), i);
    }
    EXPECT_EQ(headers.join(u'.'), QStringLiteral("Action.Start.State"));
    QAccessibleInterface* cell = Grid()->child(3 + 2 * 3 + 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("2026/12/15 00:00"));
    EXPECT_EQ(cell->parent(), Grid());
    EXPECT_EQ(Grid()->indexOfChild(cell), 3 + 2 * 3 + 1);
    // Asked again, the same object: a reader's references stay valid.
    EXPECT_EQ(Table()->cellAt(2, 1), cell);
    QAccessibleTableCellInterface* tableCell = cell->tableCellInterface();
    ASSERT_NE(tableCell, nullptr);
    EXPECT_EQ(tableCell->rowIndex(), 2);
    EXPECT_EQ(tableCell->columnIndex(), 1);
    ASSERT_EQ(tableCell->columnHeaderCells().size(), 1);
    EXPECT_EQ(tableCell->columnHeaderCells().first()->text(QAccessible::Name),
              QStringLiteral("Start"));
    // A point over a cell finds that cell.
    EXPECT_EQ(Grid()->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
}

TEST_F(GridAccessTest, SelectionAndCurrentRowShowInTheStatesAndMoveByTheTable) {
    FocusGrid();
    ASSERT_TRUE(grid->hasFocus());
    grid->SelectRows(3, 1);
    table->SetCurrentIndex(1);
    EXPECT_EQ(Table()->selectedRows(), QList<int>{1});
    EXPECT_EQ(Table()->selectedCellCount(), 3);
    EXPECT_TRUE(Table()->cellAt(1, 2)->state().selected);
    EXPECT_FALSE(Table()->cellAt(0, 2)->state().selected);
    EXPECT_TRUE(Table()->cellAt(1, 0)->state().focused);
    EXPECT_FALSE(Table()->cellAt(1, 1)->state().focused);
    EXPECT_EQ(Grid()->focusChild(), Table()->cellAt(1, 0));

    // Selecting through the table acts as a click in a single-select list:
    // current and only selected row.
    EXPECT_TRUE(Table()->selectRow(2));
    EXPECT_EQ(table->CurrentIndex(), 2);
    EXPECT_EQ(Table()->selectedRows(), QList<int>{2});
    EXPECT_TRUE(Table()->unselectRow(2));
    EXPECT_TRUE(Table()->selectedRows().isEmpty());
    EXPECT_FALSE(Table()->selectRow(3));
}

TEST_F(GridAccessTest, MovingTheCurrentRowReportsFocusAndSelectionOfItsCells) {
    FocusGrid();
    grid->SelectRows(3, 0);
    table->SetCurrentIndex(0);
    QApplication::processEvents();
    SeenEvents().clear();

    Key(Qt::Key_Down);
    // Row 1 (children 6, 7, 8) gains the selection, row 0 (3, 4, 5) loses it,
    // and the reader's focus goes to the first cell of row 1.
    EXPECT_EQ(ChildrenOf(QAccessible::SelectionAdd), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(ChildrenOf(QAccessible::SelectionRemove), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ChildrenOf(QAccessible::Focus), std::vector<int>{6});

    // At the last row the key changes nothing and reports nothing.
    Key(Qt::Key_Down);
    SeenEvents().clear();
    Key(Qt::Key_Down);
    EXPECT_TRUE(SeenEvents().empty());

    // Without the focus the row still moves for the page, but the reader's
    // focus stays where the user is.
    grid->clearFocus();
    SeenEvents().clear();
    table->SetCurrentIndex(0);
    grid->SelectRows(3, 0);
    EXPECT_TRUE(ChildrenOf(QAccessible::Focus).empty());
    EXPECT_FALSE(ChildrenOf(QAccessible::SelectionAdd).empty());
}

TEST_F(GridAccessTest, RowsThatGoTakeTheirCellsAlong) {
    QAccessibleInterface* first = Table()->cellAt(0, 0);
    QAccessibleInterface* last = Table()->cellAt(2, 0);
    ASSERT_NE(last, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(last);
    table->Delete(0);
    QApplication::processEvents();
    // The cell object of the old last row is gone; a cell of a place that
    // is still there stays the same object and reads what it shows now.
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_EQ(Table()->rowCount(), 2);
    EXPECT_EQ(Table()->cellAt(2, 0), nullptr);
    EXPECT_EQ(Table()->cellAt(0, 0), first);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Run"));
    EXPECT_FALSE(ChildrenOf(QAccessible::TableModelChanged).empty());

    table->AddRowText(QStringLiteral("0,2026/12/20 07:00:00,0"));
    QApplication::processEvents();
    EXPECT_EQ(Table()->rowCount(), 3);
    EXPECT_EQ(CellName(2, 1), QStringLiteral("2026/12/20 07:00"));
}

TEST_F(GridAccessTest, MenuKeysOpenThePopupAtTheCurrentRow) {
    FocusGrid();
    const struct {
        int current;
        int key;
        Qt::KeyboardModifiers modifiers;
        int expectedRow;
    } cases[] = {
        {2, Qt::Key_F10, Qt::ShiftModifier, 2},
        {1, Qt::Key_Menu, Qt::NoModifier, 1},
        // Without a current row the menu opens at the top of the list.
        {-1, Qt::Key_Menu, Qt::NoModifier, 0},
    };
    for (const auto& c : cases) {
        table->SetCurrentIndex(c.current);
        grid->SelectRows(c.current >= 0 ? 3 : 0, c.current);
        pressedRow = -2;
        Key(c.key, c.modifiers);
        EXPECT_EQ(pressedRow, c.expectedRow) << c.key;
        EXPECT_EQ(pressedButton, Qt::RightButton);
        // The menu's place is on that row, in screen coordinates.
        const QRect row = grid->CellRect(c.expectedRow, 0);
        const QRect global(grid->ScrollBox()->mapToGlobal(row.topLeft()), row.size());
        EXPECT_TRUE(global.contains(pressedAt)) << c.key;
        EXPECT_EQ(table->CurrentIndex(), c.expectedRow);
    }
    // F10 alone is no menu key.
    pressedRow = -2;
    Key(Qt::Key_F10);
    EXPECT_EQ(pressedRow, -2);
}

TEST_F(GridAccessTest, ColumnHeaderPressAndCtrlDigitSortLikeAClick) {
    int clicked = -1;
    grid->SetSortIndicator(1 | 2, 0);
    grid->OnHeaderClick = [&clicked](THyHeaderButton* button) { clicked = button->Tag(); };
    QAccessibleInterface* header = Grid()->child(1);
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header->actionInterface(), nullptr);
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(grid->HeaderButton(1)->ArrowMode(), 1);
    EXPECT_EQ(
        header->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
        QStringList{QStringLiteral("Ctrl+2")});

    // The keyboard's header click: Ctrl and the column's number.
    Key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(clicked, 2);
    Key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(clicked, 1);
    // No such column, or no Ctrl: nothing.
    clicked = -1;
    Key(Qt::Key_4, Qt::ControlModifier);
    Key(Qt::Key_1);
    EXPECT_EQ(clicked, -1);
    // With automatic sorting off the click is ignored, as for the mouse.
    grid->SetSortIndicator(0, 0);
    Key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(clicked, -1);
}

} // namespace
