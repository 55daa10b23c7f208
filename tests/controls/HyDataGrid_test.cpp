// The data grid against a real table, driven by the mouse and key events a
// user would cause, under the offscreen platform.

#include "HyDataGrid.h"
#include "HyDataGridModel.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#if defined(QT_TESTLIB_LIB)
#include <QtTest/QAbstractItemModelTester>
#endif

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Returns one QApplication for every test in the process; it is made on first call and never
// deleted, so widgets made by any test find a live application.
QApplication& App() {
    static int argc = 1;
    static char name[] = "HyDataGrid_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Chooses the offscreen platform unless QT_QPA_PLATFORM is already set, so a run can still
        // pick a real display from the environment; it must happen before the QApplication is
        // constructed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Column 2 of every test table holds the row's selection flag; the grid and the helpers below must
// agree on this index.
constexpr int kSel = 2; // selection column of the test tables

// Rows "R0,detail,0" ...: cell 0 names the row's original position.
void FillTable(TDataTable& table, int rows) {
    // Each row reads "R<i>,detail <i>,0": cell 0 names its position at creation, cell 1 gives
    // column 1 a distinct text, and cell 2 starts unselected.
    for (int i = 0; i < rows; ++i) table.AddRowText(QStringLiteral("R%1,detail %1,0").arg(i));
}

// Present order of the rows by their original positions, "0,2,4,1,3".
std::string Order(const TDataTable& table) {
    std::string order;
    for (int i = 0; i < table.RowCount(); ++i) {
        if (!order.empty()) order += ',';
        // mid(1) drops the leading "R", so a row made as "R4" adds "4" to the list.
        order += table.Rows(i)->Cells(0).Text().mid(1).toStdString();
    }
    return order;
}

// Gathers the present indexes of rows whose selection cell reads as true, for set comparison with
// the expected rows.
std::set<int> Selected(const TDataTable& table) {
    std::set<int> rows;
    for (int i = 0; i < table.RowCount(); ++i)
        if (table.Rows(i)->Cells(kSel).AsBoolean()) rows.insert(i);
    return rows;
}

// Sets the selection cell of every row: rows named in the set get true, all others false, so
// earlier selection never leaks into a case.
void Select(TDataTable& table, const std::set<int>& rows) {
    for (int i = 0; i < table.RowCount(); ++i)
        table.Rows(i)->Cells(kSel).SetAsBoolean(rows.count(i) > 0);
}

// Builds the event with both the local point and its global mapping, because the grid reports
// global coordinates to the page handlers.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons,
                      modifiers);
    // sendEvent delivers synchronously, so the grid's reaction has happened by the time the call
    // returns.
    QApplication::sendEvent(target, &event);
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // A fresh grid per test: three columns, the selection column, multi-select on, and
        // 16-pixel rows without borders.
        grid = std::make_unique<THyDataGrid>();
        grid->SetCellBorders(false);
        grid->SetSelectionColumn(kSel);
        grid->SetMultiSelect(true);
        grid->SetRowHeight(16);
        grid->SetColumnCount(3);
        grid->SetCaptions(QStringLiteral("Name.Detail.Flag"));
        grid->SetWidths(QStringLiteral("40.40.0"));
        grid->ShowHeader(true);
        // The 18 pixels are the header strip; the scroll box below it gets 176 pixels, room for 11
        // rows of 16.
        grid->resize(300, 18 + 16 * 11);
        grid->show();
        // Six table rows leave rows 6 to 10 of the view blank, which several tests use as a point
        // over no table row.
        Bind(6);
    }

    void TearDown() override {
        // The grid goes first so that it never refers to a table already destroyed.
        grid.reset();
        table.reset();
    }

    // A new table of `rows` rows, bound before the old one goes.
    void Bind(int rows) {
        auto fresh = std::make_unique<TDataTable>();
        FillTable(*fresh, rows);
        // The grid switches to the new table before the move assignment destroys the old one, so
        // no moment exists where the grid holds a freed table.
        grid->SetTable(fresh.get());
        table = std::move(fresh);
        // Lets queued updates and layout settle before a test reads geometry or pixels.
        QApplication::processEvents();
    }

    QWidget* Box() const { return grid->ScrollBox(); }
    // The centre of a cell in scroll-box coordinates, the point the mouse helpers press on.
    QPoint CellPoint(int row, int column = 0) const { return grid->CellRect(row, column).center(); }

    void Press(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        // The pressed button is also the only held button, as a real single-button press reports.
        SendMouse(Box(), QEvent::MouseButtonPress, CellPoint(row), button, button, modifiers);
    }
    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        Press(row, modifiers, button);
        // On release no button is held any longer, hence NoButton in the buttons argument.
        SendMouse(Box(), QEvent::MouseButtonRelease, CellPoint(row), button, Qt::NoButton,
                  modifiers);
    }

    // Presses on `from`, moves far enough to start the row drag, and lets the
    // drag play `play` over the scroll box.
    void Drag(int from, const std::function<Qt::DropAction(QDrag&)>& play) {
        // The runner given here receives the QDrag that the grid builds, so a test can play the
        // drag's events itself.
        grid->SetDragRunner(play);
        Press(from);
        // Moves straight down by the start-drag distance plus four pixels, which must start a drag
        // if the grid and the page allow one.
        const QPoint away = CellPoint(from) + QPoint(0, QApplication::startDragDistance() + 4);
        // A move event carries NoButton as its own button and the left button as held, as Qt
        // reports motion during a press.
        SendMouse(Box(), QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
    }

    // A drag over the scroll box that ends with a drop at `pos`.
    std::function<Qt::DropAction(QDrag&)> DropAt(const QPoint& pos) {
        return [this, pos](QDrag& drag) {
            const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
            // Enter and move must come first: the grid decides the target row and position while
            // the drag is over it, and the drop then uses them.
            QDragEnterEvent enter(pos, actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Box(), &enter);
            QDragMoveEvent move(pos, actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Box(), &move);
            // Target and position are read between move and drop, because after the drop the tests
            // expect the grid to have reset them to -1.
            seenTarget = grid->DropTargetRow();
            seenPosition = grid->DropPosition();
            QDropEvent drop(QPointF(pos), actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Box(), &drop);
            // An accepted drop hands its action back to the grid as the drag's result; a refused
            // one reports IgnoreAction, as a real drag would.
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        };
    }

    // A point in the upper (position 1) or lower (2) half of a row.
    QPoint RowPoint(int row, int position) const {
        const QRect r = grid->CellRect(row, 0);
        // Two pixels inside the row's top or bottom edge keeps the point in the intended half even
        // with one-pixel border overlaps.
        return QPoint(r.center().x(), position == 1 ? r.top() + 2 : r.bottom() - 2);
    }

    std::unique_ptr<THyDataGrid> grid;
    std::unique_ptr<TDataTable> table;
    // -2 marks "never seen", distinct from the grid's -1 for "no target".
    int seenTarget = -2;
    int seenPosition = -2;
};

// ------------------------------------------------------------ configuration

TEST_F(GridTest, WidthsArePercentagesOfTheListWidthAndTheLastColumnTakesTheRest) {
    // With the header strip above and no scroll bar, the scroll box spans the whole 300-pixel grid
    // width.
    const int width = Box()->width();
    ASSERT_EQ(width, 300);
    EXPECT_EQ(grid->ColumnWidth(0), 40 * width / 100);
    EXPECT_EQ(grid->ColumnWidth(1), 40 * width / 100);
    // For "40.40.0" the first two columns get 120 each and the zero-width last column takes the
    // remaining 60.
    EXPECT_EQ(grid->ColumnWidth(2), width - 2 * (40 * width / 100));
    EXPECT_EQ(grid->GetWidths().toStdString(), "40.40.0");

    grid->SetWidths(QStringLiteral("60.28.0"));
    EXPECT_EQ(grid->GetWidths().toStdString(), "60.28.0");
    // "60.28.0" of 300 gives 180 and 84; the last column gets 300 - 264 = 36.
    EXPECT_EQ(grid->ColumnWidth(0), 180);
    EXPECT_EQ(grid->ColumnWidth(1), 84);
    EXPECT_EQ(grid->ColumnWidth(2), 36);

    // On a resize the pixels follow the percentages.
    grid->resize(400, grid->height());
    // At 400 pixels the same percentages give 240 and 112, leaving 48 for the last column.
    EXPECT_EQ(grid->ColumnWidth(0), 240);
    EXPECT_EQ(grid->ColumnWidth(2), 400 - 240 - 112);
}

TEST_F(GridTest, SettingTextsWithTheWrongNumberOfPartsAreIgnored) {
    struct Case {
        const char* text;
        bool applied;
    };
    // Only a text with one number per column is taken; too few or too many parts, a non-number, an
    // empty text or a negative value leave the widths as they were.
    const Case widths[] = {{"50.20.0", true}, {"50.50", false}, {"10.10.10.0", false},
                           {"a.20.0", false}, {"", false},      {"-5.20.0", false}};
    for (const Case& c : widths) {
        // Resetting before each case makes every case start from "40.40.0", so one ignored text
        // cannot hide behind an earlier applied one.
        grid->SetWidths(QStringLiteral("40.40.0"));
        grid->SetWidths(QString::fromLatin1(c.text));
        EXPECT_EQ(grid->GetWidths().toStdString(), c.applied ? c.text : "40.40.0") << c.text;
    }

    grid->SetCaptions(QStringLiteral("A.B"));
    // Two captions for three columns are ignored, so column 0 keeps its caption from setup.
    EXPECT_EQ(grid->Caption(0).toStdString(), "Name");
    grid->SetCaptions(QStringLiteral("A.B.C"));
    EXPECT_EQ(grid->HeaderButton(2)->text().toStdString(), "C");

    grid->SetLeftMargins(QStringLiteral("15,12"));
    // A margin list with too few parts leaves every margin at its initial zero.
    EXPECT_EQ(grid->LeftMargin(0), 0);
    grid->SetLeftMargins(QStringLiteral("15,12,0"));
    EXPECT_EQ(grid->LeftMargin(0), 15);
    EXPECT_EQ(grid->LeftMargin(1), 12);

    grid->SetAlignments(QStringLiteral("2,2"));
    // The same rule holds for alignments: two values for three columns change nothing.
    EXPECT_EQ(grid->ColumnAlignment(0), 0);
    grid->SetAlignments(QStringLiteral("2,0,1"));
    EXPECT_EQ(grid->ColumnAlignment(0), 2);
    EXPECT_EQ(grid->ColumnAlignment(2), 1);
}

TEST_F(GridTest, ColumnCountIgnoresNegativeAndUnchangedCounts) {
    // A negative count is ignored and the grid keeps three columns.
    grid->SetColumnCount(-1);
    EXPECT_EQ(grid->ColumnCount(), 3);
    THyHeaderButton* first = grid->HeaderButton(0);
    grid->SetColumnCount(3);
    // Setting the count it already has must not rebuild the header buttons, so pointers to them
    // stay valid.
    EXPECT_EQ(grid->HeaderButton(0), first) << "an unchanged count keeps the buttons";
    grid->SetColumnCount(5);
    EXPECT_EQ(grid->ColumnCount(), 5);
    // New buttons carry their column index as tag, which header handlers read back.
    EXPECT_EQ(grid->HeaderButton(4)->Tag(), 4);
    EXPECT_EQ(grid->Model()->columnCount(), 5);
}

TEST_F(GridTest, CellBordersOverlapNeighboursByOnePixel) {
    grid->SetCellBorders(true);
    grid->SetRowHeight(29);
    grid->SetWidths(QStringLiteral("40.40.0"));
    // With borders rows overlap by a pixel, so the pitch is 29 - 1 = 28; the scroll bar steps one
    // pitch and pages ten.
    EXPECT_EQ(grid->Pitch(), 28);
    EXPECT_EQ(grid->ScrollBar()->singleStep(), 28);
    EXPECT_EQ(grid->ScrollBar()->pageStep(), 280);
    const int w0 = 40 * 300 / 100;
    // Columns overlap too: column 0 is 120 wide, so column 1 starts at 119 and column 2 at 238.
    EXPECT_EQ(grid->CellRect(0, 1).left(), w0 - 1);
    EXPECT_EQ(grid->CellRect(0, 2).left(), 2 * (w0 - 1));
    // The last column gets column count - 1 extra pixels, so it ends at the edge.
    EXPECT_EQ(grid->CellRect(0, 2).right(), Box()->width() - 1);
    // Row 2 starts at two pitches, 56, not at two row heights.
    EXPECT_EQ(grid->CellRect(2, 0).top(), 2 * 28);

    grid->SetCellBorders(false);
    grid->SetRowHeight(16);
    EXPECT_EQ(grid->ScrollBar()->singleStep(), 16);
    EXPECT_EQ(grid->ScrollBar()->pageStep(), 160);
    // Without borders the pitch equals the row height and column 1 starts right at 120.
    EXPECT_EQ(grid->CellRect(0, 1).left(), w0);
}

TEST_F(GridTest, HeaderButtonsOverlapByOnePixelAndFillTheStrip) {
    int right = -1;
    for (int c = 0; c < 3; ++c) {
        const QRect g = grid->HeaderButton(c)->geometry();
        // Each header button is as tall as the 18-pixel strip.
        EXPECT_EQ(g.height(), 18);
        if (c > 0) {
            // A button starts on the last pixel of the one before it, the same one-pixel overlap
            // the cells use with borders.
            EXPECT_EQ(g.left(), right) << "button " << c;
        }
        right = g.right();
    }
    // The last button ends on the strip's last pixel, so the buttons cover the strip to its edge.
    EXPECT_EQ(right, grid->HeaderStrip()->width() - 1);
}

TEST_F(GridTest, CellRowsFillTheViewAndCoverEveryTableRow) {
    struct Case {
        bool borders;
        bool roundUp;
        int rowHeight;
        int boxHeight;
        int tableRows;
        int expected;
    };
    // Cases expect: 176 / 16 = 11 rows; 180 still 11 without borders; 40 table rows give 40; with
    // borders and a 28 pitch, 200 gives 7 without rounding up and 8 with it; 197 = 7 * 28 + 1
    // gives 7; 20 table rows give 20; an empty box and table give 0.
    const Case cases[] = {
        {false, true, 16, 176, 6, 11},  {false, true, 16, 180, 6, 11},
        {false, true, 16, 176, 40, 40}, {true, false, 29, 200, 3, 7},
        {true, true, 29, 200, 3, 8},    {true, true, 29, 197, 3, 7},
        {true, true, 29, 200, 20, 20},  {false, true, 16, 0, 0, 0},
    };
    for (const Case& c : cases) {
        grid->SetCellBorders(c.borders);
        grid->SetRoundUpRows(c.roundUp);
        grid->SetRowHeight(c.rowHeight);
        grid->resize(300, 18 + c.boxHeight);
        // Binding after the resize makes the grid count rows for the new size and table together.
        Bind(c.tableRows);
        ASSERT_EQ(Box()->height(), c.boxHeight);
        EXPECT_EQ(grid->CellRowCount(), c.expected)
            << c.borders << c.roundUp << " h=" << c.rowHeight << " box=" << c.boxHeight;
    }
}

TEST_F(GridTest, SortIndicatorShowsOneArrowOnlyWithAutomaticSorting) {
    struct Case {
        int flags;
        int column;
        int modes[3];
    };
    // By these cases an arrow shows only when bit 1 of the flags is set, on the given column
    // alone; flags 3 give mode 1, flags 1 and 5 give mode 2, and flags 2 or 0 show no arrow
    // anywhere.
    const Case cases[] = {
        {3, 1, {0, 1, 0}}, {1, 1, {0, 2, 0}}, {5, 0, {2, 0, 0}},
        {2, 1, {0, 0, 0}}, {0, 2, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        grid->SetSortIndicator(c.flags, c.column);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(grid->HeaderButton(b)->ArrowMode(), c.modes[b])
                << "flags " << c.flags << " button " << b;
    }
}

// ------------------------------------------------------- selection by mouse

TEST_F(GridTest, PressesSelectRowsByTheRulesOfMultiSelect) {
    struct Step {
        int row;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* name;
        bool multiSelect;
        std::vector<Step> steps;
        std::set<int> selected;
        int current;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // Expected results: a plain press selects only its row and makes it current; Ctrl toggles one
    // row and leaves no current row when it removes; Shift selects the range from the current row
    // while that row stays current; with multi-select off both modifiers act as a plain press; a
    // press on a blank row clears the selection and the current row.
    const Case cases[] = {
        {"plain", true, {{2, none}}, {2}, 2},
        {"plain moves", true, {{2, none}, {4, none}}, {4}, 4},
        {"ctrl adds", true, {{1, none}, {3, ctrl}}, {1, 3}, 3},
        {"ctrl removes", true, {{1, none}, {3, ctrl}, {3, ctrl}}, {1}, -1},
        {"shift range", true, {{1, none}, {4, shift}}, {1, 2, 3, 4}, 1},
        {"shift upwards", true, {{4, none}, {1, shift}}, {1, 2, 3, 4}, 4},
        {"ctrl off", false, {{1, none}, {3, ctrl}}, {3}, 3},
        {"shift off", false, {{1, none}, {4, shift}}, {4}, 4},
        {"blank row", true, {{1, none}, {3, ctrl}, {8, none}}, {}, -1},
        {"blank with ctrl", true, {{2, none}, {9, ctrl}}, {}, -1},
    };
    for (const Case& c : cases) {
        // Rebinding gives each case a fresh six-row table with nothing selected and no current
        // row.
        Bind(6);
        grid->SetMultiSelect(c.multiSelect);
        for (const Step& s : c.steps) Click(s.row, s.modifiers);
        EXPECT_EQ(Selected(*table), c.selected) << c.name;
        EXPECT_EQ(table->CurrentIndex(), c.current) << c.name;
    }
}

TEST_F(GridTest, ShiftPressWithoutCurrentRowActsAsPlainPress) {
    // With no current row there is no anchor for a range, so the press selects just row 3.
    Click(3, Qt::ShiftModifier);
    EXPECT_EQ(Selected(*table), (std::set<int>{3}));
    EXPECT_EQ(table->CurrentIndex(), 3);
}

TEST_F(GridTest, PressOnSelectedRowKeepsTheSelectionForDragging) {
    Select(*table, {1, 3, 4});
    // The press on a row that is already selected keeps the whole selection, so the selected rows
    // can be dragged together; it still makes row 3 current.
    Click(3);
    EXPECT_EQ(Selected(*table), (std::set<int>{1, 3, 4}));
    EXPECT_EQ(table->CurrentIndex(), 3);
}

TEST_F(GridTest, OtherButtonsSelectOnlyAnUnselectedRow) {
    Select(*table, {1, 2});
    // A right press on a selected row keeps the selection and only moves the current row.
    Click(2, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(Selected(*table), (std::set<int>{1, 2}));
    EXPECT_EQ(table->CurrentIndex(), 2);
    Click(4, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(Selected(*table), (std::set<int>{4}));
    // A right press on a blank row clears the selection and leaves no current row.
    Click(7, Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(Selected(*table).empty());
    EXPECT_EQ(table->CurrentIndex(), -1);
}

TEST_F(GridTest, MouseEventsReachThePageInOrder) {
    std::vector<std::string> log;
    grid->OnCellMouseDownBefore = [&](THyCell* cell, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                      int) {
        // The before handler runs while row 2 is still unselected, so it logs sel=0.
        log.push_back("before " + std::to_string(cell->RowIndex()) +
                      " sel=" + std::to_string(Selected(*table).count(cell->RowIndex())));
    };
    grid->OnCellMouseDown = [&](THyCell* cell, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                int y) {
        // The down handler runs after the grid selected the row, hence sel=1.
        log.push_back("down " + std::to_string(cell->RowIndex()) + "," +
                      std::to_string(cell->ColIndex()) +
                      " sel=" + std::to_string(Selected(*table).count(cell->RowIndex())));
        EXPECT_EQ(button, Qt::LeftButton);
        // The handler gets the press point in global coordinates, not scroll-box ones.
        EXPECT_EQ(QPoint(x, y), Box()->mapToGlobal(CellPoint(2, 1)));
    };
    grid->OnCellClick = [&](THyCell* cell) {
        log.push_back("click " + std::to_string(cell->RowIndex()));
    };
    grid->OnCellDblClick = [&](THyCell* cell) {
        log.push_back("dbl " + std::to_string(cell->RowIndex()));
    };
    const QPoint p = CellPoint(2, 1);
    SendMouse(Box(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Box(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    // The double-click event follows the first release, as the window system sends it; the grid
    // must report it as one click plus one double click.
    SendMouse(Box(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Box(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    const std::vector<std::string> expected = {"before 2 sel=0", "down 2,1 sel=1", "click 2",
                                               "dbl 2"};
    EXPECT_EQ(log, expected);

    // Blank rows raise mouse down but neither click nor double click.
    log.clear();
    // Removing the down handler leaves only the before handler to show which events a blank row
    // raises.
    grid->OnCellMouseDown = nullptr;
    const QPoint blank = CellPoint(9, 1);
    SendMouse(Box(), QEvent::MouseButtonPress, blank, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Box(), QEvent::MouseButtonRelease, blank, Qt::LeftButton, Qt::NoButton);
    SendMouse(Box(), QEvent::MouseButtonDblClick, blank, Qt::LeftButton, Qt::LeftButton);
    // Row 9 lies beyond the six table rows; it raises only the before event and its log sees it
    // unselected.
    EXPECT_EQ(log, std::vector<std::string>{"before 9 sel=0"});
}

TEST_F(GridTest, SelectRowsModes) {
    struct Case {
        int mode;
        int a;
        int b;
        std::set<int> before;
        std::set<int> after;
    };
    // Modes by these cases: 0 clears, 1 selects all, 2 inverts, 3 selects only row a (a row past
    // the end selects nothing), 4 selects from a to b in either order, and 7 changes nothing.
    const Case cases[] = {
        {0, -1, -1, {1, 3}, {}},
        {1, -1, -1, {1, 3}, {0, 1, 2, 3, 4, 5}},
        {2, -1, -1, {1, 3}, {0, 2, 4, 5}},
        {3, 4, -1, {1, 3}, {4}},
        {3, 9, -1, {1, 3}, {}},
        {4, 1, 3, {5}, {1, 2, 3}},
        {4, 4, 2, {0}, {2, 3, 4}},
        {7, 0, 0, {1, 3}, {1, 3}},
    };
    for (const Case& c : cases) {
        Select(*table, c.before);
        grid->SelectRows(c.mode, c.a, c.b);
        EXPECT_EQ(Selected(*table), c.after) << "mode " << c.mode;
    }
}

TEST_F(GridTest, UnreadableSelectionCellsCountAsNotSelected) {
    // A selection cell that does not read as a boolean counts as not selected.
    table->Rows(1)->Cells(kSel).SetText(QStringLiteral("garbage"));
    EXPECT_FALSE(grid->Model()->IsSelected(1));
    // Inverting therefore marks row 1 selected, written back as "-1".
    grid->SelectRows(2);
    EXPECT_EQ(table->Rows(1)->Cells(kSel).Text().toStdString(), "-1");
    table->AddRowText(QStringLiteral("short"));
    grid->SelectRows(1); // the row without a selection cell is left alone
    // The short row keeps its single cell: selecting all neither adds a selection cell nor fails
    // on its absence.
    EXPECT_EQ(table->Rows(6)->CellCount(), 1);
}

// ------------------------------------------------------------------ dragging

TEST_F(GridTest, DroppedRowsMoveByTheInsertionRule) {
    struct Case {
        const char* name;
        std::set<int> selected;
        int source;
        int target;
        int position;
        const char* order;
    };
    // Dropped rows keep their present order and land together at the target edge: {2, 4} below row
    // 0 gives 0,2,4,1,3,5, the same as above row 1; {1, 5} below row 3 gives 0,2,3,1,5,4, because
    // 4 stays put while both selected rows follow row 3.
    const Case cases[] = {
        {"two rows below row 0", {2, 4}, 2, 0, 2, "0,2,4,1,3,5"},
        {"two rows above row 1", {2, 4}, 4, 1, 1, "0,2,4,1,3,5"},
        {"down, above target", {1}, 1, 4, 1, "0,2,3,1,4,5"},
        {"down, below target", {1}, 1, 4, 2, "0,2,3,4,1,5"},
        {"up, above target", {4}, 4, 1, 1, "0,4,1,2,3,5"},
        {"up, below target", {4}, 4, 1, 2, "0,1,4,2,3,5"},
        {"to the end", {0, 1}, 0, 5, 2, "2,3,4,5,0,1"},
        {"onto itself", {3}, 3, 3, 2, "0,1,2,3,4,5"},
        {"rows on both sides keep their order", {1, 5}, 1, 3, 2, "0,2,3,1,5,4"},
    };
    for (const Case& c : cases) {
        Bind(6);
        Select(*table, c.selected);
        int changes = 0;
        // Replaced per case so the count covers this drop alone; the grid must report exactly one
        // change per move.
        grid->OnRowsChanged = [&](THyDataGrid* sender) {
            EXPECT_EQ(sender, grid.get());
            ++changes;
        };
        Drag(c.source, DropAt(RowPoint(c.target, c.position)));
        EXPECT_EQ(seenTarget, c.target) << c.name;
        EXPECT_EQ(seenPosition, c.position) << c.name;
        EXPECT_EQ(Order(*table), c.order) << c.name;
        EXPECT_EQ(changes, 1) << c.name;
        // After the drop the grid forgets both the source and the target row.
        EXPECT_EQ(grid->DragSourceRow(), -1) << c.name;
        EXPECT_EQ(grid->DropTargetRow(), -1) << c.name;
        // The dragged rows stay selected wherever they went.
        std::set<int> moved;
        // Maps each selected row back to its creation index through cell 0, so the check is
        // independent of where the rows went.
        for (int r : Selected(*table)) moved.insert(table->Rows(r)->Cells(0).Text().mid(1).toInt());
        EXPECT_EQ(moved, c.selected) << c.name;
    }
}

TEST_F(GridTest, DropOnABlankRowIsRefused) {
    Select(*table, {1, 2});
    bool changed = false;
    grid->OnRowsChanged = [&](THyDataGrid*) { changed = true; };
    // Row 8 is a blank row below the table, which the grid must refuse as a target.
    Drag(1, DropAt(CellPoint(8)));
    EXPECT_EQ(seenTarget, -1);
    EXPECT_EQ(Order(*table), "0,1,2,3,4,5");
    EXPECT_FALSE(changed);
    EXPECT_EQ(Selected(*table), (std::set<int>{1, 2}));
}

TEST_F(GridTest, DropOnAnotherControlLeavesOnlyTheCurrentRowSelected) {
    Select(*table, {1, 2, 3});
    std::string mime;
    THyDataGrid* active = nullptr;
    Drag(2, [&](QDrag& drag) {
        // The grid's row drag carries the selected row indexes as comma-separated text.
        mime = drag.mimeData()->data(QString::fromLatin1(kHyGridRowsMimeType)).toStdString();
        active = THyDataGrid::ActiveRowDrag();
        // Reporting MoveAction without any drop on the grid stands for a drop taken by some other
        // widget.
        return Qt::MoveAction; // taken by some other widget
    });
    EXPECT_EQ(mime, "1,2,3");
    // While its drag runs, the grid names itself as the active row drag; afterwards none is
    // active.
    EXPECT_EQ(active, grid.get());
    EXPECT_EQ(THyDataGrid::ActiveRowDrag(), nullptr);
    EXPECT_EQ(Order(*table), "0,1,2,3,4,5");
    // After a move to elsewhere the rows stay in order and only the row the drag started on stays
    // selected and current.
    EXPECT_EQ(Selected(*table), (std::set<int>{2}));
    EXPECT_EQ(table->CurrentIndex(), 2);
}

TEST_F(GridTest, DragsStartOnlyWhenThePointerMovesAndThePageAllows) {
    int drags = 0;
    grid->SetDragRunner([&](QDrag&) {
        ++drags;
        return Qt::IgnoreAction;
    });
    Select(*table, {1, 2});
    // Press and release at one point start no drag and keep the two selected rows.
    Click(2); // press and release in place: no drag, selection kept
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(grid->DragSourceRow(), -1);
    EXPECT_EQ(Selected(*table), (std::set<int>{1, 2}));

    int asked = -1;
    grid->OnMayDrag = [&](THyCell* cell, bool& allow) {
        asked = cell->RowIndex();
        // The page's veto stops the drag after the grid asked about the pressed row.
        allow = false;
    };
    Drag(4, [&](QDrag&) {
        ++drags;
        return Qt::IgnoreAction;
    });
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(grid->DragSourceRow(), -1);
}

TEST_F(GridTest, DropLineIsDrawnAtTheTargetEdgeAndIdleUpdateClearsARefusedOne) {
    grid->SetDragRunner([&](QDrag& drag) {
        // A point in the lower half of row 3, so the drop line belongs at the top of row 4.
        const QPoint lower = RowPoint(3, 2);
        QDragEnterEvent enter(lower, Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(Box(), &enter);
        // Processing events lets the grid paint the line before the grab.
        QApplication::processEvents();
        const QImage shot = Box()->grab().toImage();
        const int y = grid->CellRect(4, 0).top(); // below row 3 = top of row 4
        // Yellow inverted over white gives blue (x = 200 lies beyond the texts).
        EXPECT_EQ(shot.pixelColor(200, y), QColor(0, 0, 255));
        // The line is two pixels high: the top row of row 4 and the pixel below it, with white on
        // either side.
        EXPECT_EQ(shot.pixelColor(200, y + 1), QColor(0, 0, 255));
        EXPECT_EQ(shot.pixelColor(200, y + 2), QColor(Qt::white));
        EXPECT_EQ(shot.pixelColor(200, y - 1), QColor(Qt::white));

        // Over a blank row the drag is refused; the idle update forgets the line.
        QDragMoveEvent blank(CellPoint(9), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                             Qt::NoModifier);
        QApplication::sendEvent(Box(), &blank);
        EXPECT_FALSE(blank.isAccepted());
        // The idle update is where a refused drag's target is cleared; without it the old target
        // would remain.
        grid->IdleUpdate();
        EXPECT_EQ(grid->DropTargetRow(), -1);
        return Qt::IgnoreAction;
    });
    Press(1);
    // Twenty pixels down exceeds the start-drag distance, so this move starts the drag whose
    // runner holds the checks.
    SendMouse(Box(), QEvent::MouseMove, CellPoint(1) + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
}

TEST_F(GridTest, ForeignDragsAreRefused) {
    QMimeData mime;
    // The data has the grid's row type but no grid started a drag, so the grid refuses it on
    // entry.
    mime.setData(QString::fromLatin1(kHyGridRowsMimeType), "1");
    QDragEnterEvent enter(CellPoint(1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Box(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// -------------------------------------------------------------------- header

TEST_F(GridTest, HeaderClicksFollowTheSortRules) {
    std::vector<int> clicks;
    int changes = 0;
    grid->OnRowsChanged = [&](THyDataGrid*) { ++changes; };
    THyHeaderButton* b1 = grid->HeaderButton(1);
    THyHeaderButton* b2 = grid->HeaderButton(2);

    // Automatic sorting off: nothing happens.
    grid->OnHeaderClick = [&](THyHeaderButton* b) { clicks.push_back(b->Tag()); };
    // With the flags at 0, a click calls no handler and sets no arrow.
    grid->SetSortIndicator(0, 1);
    b1->click();
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(b1->ArrowMode(), 0);

    // No handler: nothing happens either.
    grid->SetSortIndicator(1 | 2, 2);
    grid->OnHeaderClick = nullptr;
    b1->click();
    // Without a handler the click leaves the arrow on column 2 and puts none on column 1.
    EXPECT_EQ(b2->ArrowMode(), 1);
    EXPECT_EQ(b1->ArrowMode(), 0);

    grid->OnHeaderClick = [&](THyHeaderButton* b) {
        clicks.push_back(b->Tag());
        // Inside the handler the arrow already shows the new direction: 1 on the first click of
        // column 1, 2 on the second.
        EXPECT_EQ(b->ArrowMode(), b == b1 ? (clicks.size() == 1 ? 1 : 2) : 0);
    };
    b1->click(); // first click on a column: ascending
    EXPECT_EQ(b1->ArrowMode(), 1);
    EXPECT_EQ(b2->ArrowMode(), 0);
    b1->click(); // again: flips
    EXPECT_EQ(b1->ArrowMode(), 2);
    EXPECT_EQ(clicks, (std::vector<int>{1, 1}));
    // Each handled header click also reports a change of the rows once.
    EXPECT_EQ(changes, 2);
}

class ResizeTest : public GridTest {
protected:
    // Header-relative mouse events go straight to the pressed button, as the
    // window system's mouse grab would deliver them.
    void PressButton(int column, int x) {
        // The move before the press sets the button's hover state, the same as a real pointer
        // arriving before it presses.
        pressed = grid->HeaderButton(column);
        // Coordinates are relative to the pressed button, and y = 9 is mid-height of the 18-pixel
        // strip.
        SendMouse(pressed, QEvent::MouseMove, QPoint(x, 9), Qt::NoButton, Qt::NoButton);
        SendMouse(pressed, QEvent::MouseButtonPress, QPoint(x, 9), Qt::LeftButton, Qt::LeftButton);
    }
    void MoveTo(int x) {
        SendMouse(pressed, QEvent::MouseMove, QPoint(x, 9), Qt::NoButton, Qt::LeftButton);
    }
    void Release(int x) {
        SendMouse(pressed, QEvent::MouseButtonRelease, QPoint(x, 9), Qt::LeftButton, Qt::NoButton);
    }
    THyHeaderButton* pressed = nullptr;
};

TEST_F(ResizeTest, DraggingTheRightEdgeResizesThatColumn) {
    // Columns 120, 120, 60 of 300.
    THyHeaderButton* b0 = grid->HeaderButton(0);
    // Near the right edge of column 0 the cursor offers a resize; in the middle it is the plain
    // arrow.
    SendMouse(b0, QEvent::MouseMove, QPoint(115, 9), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(b0->cursor().shape(), Qt::SplitHCursor);
    SendMouse(b0, QEvent::MouseMove, QPoint(60, 9), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(b0->cursor().shape(), Qt::ArrowCursor);

    PressButton(0, 115);
    EXPECT_EQ(grid->ResizeColumn(), 0);
    // Painting through the page stays off for as long as the resize lasts.
    EXPECT_FALSE(grid->PaintingEnabled());
    MoveTo(145); // +30
    EXPECT_EQ(grid->ColumnWidth(0), 150);
    // The 30 pixels come from the last column: 300 - 150 - 120 = 30.
    EXPECT_EQ(grid->ColumnWidth(2), 300 - 150 - 120);
    // The widths text follows the drag at once: 150 of 300 is 50 percent.
    EXPECT_EQ(grid->GetWidths().toStdString(), "50.40.0");
    Release(145);
    EXPECT_EQ(grid->ResizeColumn(), -1);
    EXPECT_TRUE(grid->PaintingEnabled());
    // Column 1 now starts at 149, one pixel overlapping the wider column 0.
    EXPECT_EQ(grid->HeaderButton(1)->geometry().left(), 149);
}

TEST_F(ResizeTest, DraggingTheLeftEdgeResizesThePreviousColumn) {
    // A press near the left edge of button 1 resizes column 0, the column to its left.
    PressButton(1, 3);
    EXPECT_EQ(grid->ResizeColumn(), 1);
    MoveTo(-17); // 20 pixels to the left
    EXPECT_EQ(grid->ColumnWidth(0), 100);
    // The pressed button moved with the edge: the same screen point now lies
    // at x = 3 of it again, and a further move continues from there.
    EXPECT_EQ(grid->HeaderButton(1)->geometry().left(), 99);
    // Relative to the moved button, x = -7 lies another 10 pixels left, so column 0 shrinks from
    // 100 to 90.
    MoveTo(-7);
    EXPECT_EQ(grid->ColumnWidth(0), 90);
    Release(-7);
    // 90 of 300 gives "30.40.0".
    EXPECT_EQ(grid->GetWidths().toStdString(), "30.40.0");
}

TEST_F(ResizeTest, ColumnsKeepTheirMinimumWidths) {
    PressButton(0, 115);
    MoveTo(-200);
    // Dragging far left stops column 0 at 30 pixels.
    EXPECT_EQ(grid->ColumnWidth(0), 30);
    MoveTo(400);
    // The last column keeps 30 pixels.
    EXPECT_EQ(grid->ColumnWidth(0), 300 - 30 - 120);
    EXPECT_EQ(grid->ColumnWidth(2), 30);
    Release(400);
}

TEST_F(ResizeTest, EdgesThatMayNotMoveAndNarrowHeadersDoNotResize) {
    // The first button's left edge has no column before it to resize.
    PressButton(0, 3); // left edge of the first button
    EXPECT_EQ(grid->ResizeColumn(), -1);
    Release(3);
    // The last button's right edge is the grid's edge and does not move.
    PressButton(2, 55); // right edge of the last button
    EXPECT_EQ(grid->ResizeColumn(), -1);
    Release(55);

    // At 160 pixels a press near column 0's right edge is expected to start no resize.
    grid->resize(160, grid->height());
    PressButton(0, grid->HeaderButton(0)->width() - 3);
    EXPECT_EQ(grid->ResizeColumn(), -1);
    Release(0);
}

TEST_F(ResizeTest, AResizeIsNeverAHeaderClickAndCellsRepaintWithoutThePage) {
    grid->SetSortIndicator(1, 0);
    int clicks = 0;
    grid->OnHeaderClick = [&](THyHeaderButton*) { ++clicks; };
    int paints = 0;
    grid->OnCellPaint = [&](THyCell* cell) {
        ++paints;
        cell->SetText(QStringLiteral("page %1").arg(cell->RowIndex()));
    };
    // A first full repaint lets every cell keep its page-painted look for the resize to reuse.
    grid->RepaintRow(-1);
    QApplication::processEvents();
    ASSERT_GT(paints, 0);

    PressButton(0, 115);
    paints = 0;
    MoveTo(140);
    QApplication::processEvents();
    // The page handler is not called while resizing; cells are drawn from their last look.
    EXPECT_EQ(paints, 0) << "cells paint from their last look while resizing";
    EXPECT_EQ(grid->CellHint(0, 0), QString()) << "the cached text still fits";
    // The laid-out range covers all cell rows, from 0 to the last.
    const auto range = grid->LaidOutRange();
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.second, grid->CellRowCount() - 1);
    Release(140);
    QApplication::processEvents();
    EXPECT_GT(paints, 0);
    // Release brings back page painting and never counts as a header click.
    EXPECT_EQ(clicks, 0);
}

// ------------------------------------------------------------------ painting

TEST_F(GridTest, CellPaintGivesTextColoursAndPointer) {
    grid->OnCellPaint = [&](THyCell* cell) {
        if (cell->RowIndex() >= table->RowCount()) {
            cell->SetText(QString());
            return;
        }
        // Row 1 gets a tinted background, the others white; only row 2, column 0 draws the
        // pointer.
        cell->SetColor(cell->RowIndex() == 1 ? QColor(222, 242, 244) : QColor(Qt::white));
        cell->SetFontColor(Qt::black);
        cell->SetDrawPointer(cell->RowIndex() == 2 && cell->ColIndex() == 0);
        if (cell->ColIndex() == 0) cell->SetText(QString());
    };
    QApplication::processEvents();
    const QImage shot = Box()->grab().toImage();
    const QRect r1 = grid->CellRect(1, 1);
    EXPECT_EQ(shot.pixelColor(r1.right() - 2, r1.top() + 2), QColor(222, 242, 244));
    const QRect r2 = grid->CellRect(2, 0);
    const int mid = r2.top() + r2.height() / 2;
    // The pointer's pixels are expected in blue, while a point to its right in the same cell stays
    // white.
    EXPECT_EQ(shot.pixelColor(r2.left() + 6, mid), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(r2.left() + 5, mid - 3), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(r2.left() + 10, mid - 3), QColor(Qt::white));
    // Without a handler a cell shows the table's text of its column.
    EXPECT_EQ(grid->Model()->data(grid->Model()->index(3, 1)).toString().toStdString(), "detail 3");
}

TEST_F(GridTest, ARepaintAfterOneCellChangeTouchesOnlyThatRow) {
    std::map<int, int> painted;
    // Both row pitches are checked, 16 without borders and 28 with them.
    for (const bool borders : {false, true}) {
        SCOPED_TRACE(borders ? "cell borders" : "no borders");
        grid->SetCellBorders(borders);
        grid->SetRowHeight(borders ? 29 : 16);
        Bind(100);
        grid->OnCellPaint = [&](THyCell* cell) { ++painted[cell->RowIndex()]; };
        painted.clear();
        grid->RepaintRow(-1);
        QApplication::processEvents();
        ASSERT_FALSE(painted.empty());
        // The last painted row is the last one the box shows at least partly: 175 / 16 = 10
        // without borders.
        EXPECT_EQ(painted.rbegin()->first, (Box()->height() - 1) / grid->Pitch())
            << "only rows in sight are painted";

        painted.clear();
        table->Rows(3)->Cells(1).SetText(QStringLiteral("changed"));
        QApplication::processEvents();
        // Editing one cell repaints only its row, one paint for each of the three columns.
        EXPECT_EQ(painted, (std::map<int, int>{{3, 3}}));

        painted.clear();
        table->Rows(80)->Cells(kSel).SetAsBoolean(true);
        QApplication::processEvents();
        // Row 80 is out of sight, so its change paints nothing.
        EXPECT_TRUE(painted.empty());

        grid->ScrollToRow(80);
        QApplication::processEvents();
        painted.clear();
        table->Rows(80)->Cells(kSel).SetAsBoolean(false);
        QApplication::processEvents();
        // Once scrolled into sight the same edit repaints that row alone.
        EXPECT_EQ(painted, (std::map<int, int>{{80, 3}}));
    }
}

TEST_F(GridTest, APageHandlerThatThrowsDoesNotStopThePainting) {
    int calls = 0;
    grid->OnCellPaint = [&](THyCell* cell) {
        ++calls;
        // Thrown for every cell of row 1, so the grid must catch it per cell.
        if (cell->RowIndex() == 1) throw EConvertError("bad cell");
    };
    grid->RepaintRow(-1);
    QApplication::processEvents();
    // Every cell of every cell row is still painted, so the count reaches at least three per row.
    EXPECT_GE(calls, 3 * grid->CellRowCount());
}

TEST(HyCell, TextIsCutAtAWordBoundary) {
    App();
    QFont font;
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("Alpha beta gamma");
    const int dots = fm.horizontalAdvance(QStringLiteral("..."));
    // A text that fits its width comes back unchanged.
    EXPECT_EQ(THyCell::ElideAtWord(text, font, fm.horizontalAdvance(text)), text);
    struct Case {
        const char* room; // the width is this text followed by the dots
        const char* expected;
    };
    // The dots take their own width and the rest goes back to the last whole word; "Alpha beta g"
    // still gives "Alpha beta...", while "Alp" has no whole word left and is cut within the word.
    const Case cases[] = {
        {"Alpha beta", "Alpha beta..."},
        {"Alpha beta g", "Alpha beta..."},
        {"Alpha be", "Alpha..."},
        {"Alp", "Alp..."},
    };
    for (const Case& c : cases) {
        const int width = fm.horizontalAdvance(QString::fromLatin1(c.room)) + dots;
        EXPECT_EQ(THyCell::ElideAtWord(text, font, width).toStdString(), c.expected) << c.room;
    }
}

TEST_F(GridTest, CutOffTextsShowTheirWholeTextAsHint) {
    // Column 0 gets a 30-pixel left margin, which the hint check must count.
    grid->SetLeftMargins(QStringLiteral("30,0,0"));
    const QString longText =
        QStringLiteral("A text much too long for one narrow column of this list");
    grid->OnCellPaint = [&](THyCell* cell) {
        if (cell->RowIndex() == 1) cell->SetText(longText);
        if (cell->RowIndex() == 2) cell->SetText(QStringLiteral("Short"));
    };
    // A text cut off in its cell returns its whole text as hint; one that fits returns an empty
    // hint.
    EXPECT_EQ(grid->CellHint(1, 0), longText);
    EXPECT_EQ(grid->CellHint(2, 0), QString());
    // The margin counts: a text that fits the cell but not beside the margin.
    const QFontMetrics fm(grid->font());
    QString edge = QStringLiteral("W");
    // Builds the longest run of "W" that fits the column width less 10; with the 30-pixel margin
    // of column 0 it no longer fits there.
    while (fm.horizontalAdvance(edge + QStringLiteral("W")) <= grid->ColumnWidth(0) - 10)
        edge += QStringLiteral("W");
    grid->OnCellPaint = [&](THyCell* cell) { cell->SetText(edge); };
    EXPECT_EQ(grid->CellHint(1, 0), edge);
    // Column 1 has no margin, so the same text fits and has no hint.
    EXPECT_EQ(grid->CellHint(1, 1), QString());
}

// ------------------------------------------------------- keys and scrolling

TEST_F(GridTest, UpAndDownMoveTheCurrentRowAndAreHandledAtTheEnds) {
    struct Case {
        int current;
        bool up;
        int expected;
    };
    // Up from row 0 stays at 0 and down from the last row stays at 5; with no current row up keeps
    // none while down goes to row 0; every case reports the key as handled.
    const Case cases[] = {{2, true, 1},  {0, true, 0},  {-1, true, -1},
                          {2, false, 3}, {5, false, 5}, {-1, false, 0}};
    for (const Case& c : cases) {
        Select(*table, {});
        table->SetCurrentIndex(c.current);
        bool handled = false;
        grid->MoveCurrentRow(c.up, handled, false);
        EXPECT_TRUE(handled);
        EXPECT_EQ(table->CurrentIndex(), c.expected) << c.current << (c.up ? " up" : " down");
        // A move selects only the new current row; where the row stays, the selection stays empty.
        if (c.expected != c.current)
            EXPECT_EQ(Selected(*table), (std::set<int>{c.expected}));
        else
            EXPECT_TRUE(Selected(*table).empty());
    }
    // Routed keys need the focus when asked to.
    grid->clearFocus();
    bool handled = false;
    table->SetCurrentIndex(2);
    // With the focus required and the grid unfocused, the key is left unhandled and the row stays.
    grid->MoveCurrentRow(false, handled, true);
    EXPECT_FALSE(handled);
    EXPECT_EQ(table->CurrentIndex(), 2);
}

TEST_F(GridTest, MovingTheCurrentRowScrollsItIntoSight) {
    Bind(100);
    const int box = Box()->height();
    table->SetCurrentIndex(9);
    bool handled = false;
    grid->MoveCurrentRow(false, handled, false); // row 10 is the last one in sight
    EXPECT_EQ(table->CurrentIndex(), 10);
    // Row 10 ends at pixel 175 of the 176-pixel box, so no scrolling is needed.
    EXPECT_EQ(grid->ScrollPosition(), 0);
    grid->MoveCurrentRow(false, handled, false);
    EXPECT_EQ(table->CurrentIndex(), 11);
    // Row 11 ends at 12 * 16 - 1 = 191, so the view scrolls by 191 - 176 + 1 = 17 to show its last
    // pixel.
    EXPECT_EQ(grid->ScrollPosition(), 12 * 16 - box + 1);
    grid->ScrollBar()->setValue(50 * 16);
    table->SetCurrentIndex(50);
    grid->MoveCurrentRow(true, handled, false);
    // Moving up above the top row scrolls just far enough to put row 49 at the top.
    EXPECT_EQ(grid->ScrollPosition(), 49 * 16);
}

TEST_F(GridTest, ScrollToRowPutsAHiddenRowFiveRowsBelowTheTop) {
    Bind(100);
    grid->ScrollToRow(3);
    EXPECT_EQ(grid->ScrollPosition(), 0) << "a row in sight does not scroll";
    grid->ScrollToRow(60);
    // A hidden row lands five rows below the top: row 60 puts row 55 first.
    EXPECT_EQ(grid->ScrollPosition(), 55 * 16);
    grid->ScrollToRow(20);
    EXPECT_EQ(grid->ScrollPosition(), 15 * 16);
    grid->ScrollToRow(99);
    // Near the end the scroll position is capped at the scroll bar's maximum.
    EXPECT_EQ(grid->ScrollPosition(), grid->ScrollBar()->maximum());
    // A view of fewer than six rows still shows the row.
    grid->resize(300, 18 + 3 * 16);
    grid->ScrollToRow(40);
    // In a three-row view the row ends at the bottom: row 40 ends at 41 * 16, minus the 48-pixel
    // box.
    EXPECT_EQ(grid->ScrollPosition(), 41 * 16 - 3 * 16);
}

TEST_F(GridTest, TheScrollRangeFollowsTheTable) {
    EXPECT_TRUE(grid->ScrollBar()->isHidden());
    for (int i = 0; i < 20; ++i) table->AddRowText(QStringLiteral("N%1,x,0").arg(i));
    // 26 table rows exceed the 11 the box holds, so the cell rows grow to 26 and the scroll bar
    // appears.
    EXPECT_EQ(grid->CellRowCount(), 26);
    EXPECT_FALSE(grid->ScrollBar()->isHidden());
    EXPECT_EQ(grid->ScrollBar()->maximum(), 26 * 16 - Box()->height());
    // The visible scroll bar takes its width from the box.
    EXPECT_EQ(Box()->width(), 300 - grid->ScrollBar()->width());
    table->Clear();
    // An empty table falls back to the 11 rows that fill the view and hides the scroll bar again.
    EXPECT_EQ(grid->CellRowCount(), 11);
    EXPECT_TRUE(grid->ScrollBar()->isHidden());
    EXPECT_EQ(Box()->width(), 300);
}

// ------------------------------------------------------------ table binding

TEST(HyDataGridModel, HandlersSetBeforeBindingKeepHearingEveryChange) {
    App();
    TDataTable table;
    FillTable(table, 3);
    std::vector<int> modes;
    int late = 0;
    // Set before the grid binds, this handler must keep hearing every change while the grid is
    // bound.
    table.OnDataChanged = [&](TDataTable*, TDataTableChangeMode mode, TRow*, TCell, int, int) {
        modes.push_back(mode);
    };
    {
        THyDataGrid grid;
        grid.SetColumnCount(2);
        grid.SetTable(&table);
        table.Rows(0)->Cells(1).SetText(QStringLiteral("x"));
        table.AddRowText(QStringLiteral("R3,y,0"));
        // A cell edit and a row add arrive in order, and the model follows the added row.
        EXPECT_EQ(modes, (std::vector<int>{cmCellEdit, cmRowAdd}));
        EXPECT_EQ(grid.Model()->rowCount(), 4);

        // A page handler added after binding, the way the header tells.
        ChainDataChanged(
            table, [&](TDataTable*, TDataTableChangeMode, TRow*, TCell, int, int) { ++late; });
        table.Delete(0);
        EXPECT_EQ(late, 1);
        EXPECT_EQ(modes.back(), cmRowDeleted);
        EXPECT_EQ(grid.Model()->rowCount(), 3);
    }
    // The grid is gone: the chain still reaches the first handler.
    modes.clear();
    table.Delete(0);
    // After the grid is destroyed the table's chain still calls the first handler.
    EXPECT_EQ(modes, std::vector<int>{cmRowDeleted});
}

TEST(HyDataGridModel, UnbindingGivesTheTableItsHandlerBack) {
    App();
    TDataTable first;
    TDataTable second;
    FillTable(first, 2);
    FillTable(second, 5);
    int calls = 0;
    first.OnDataChanged = [&](TDataTable*, TDataTableChangeMode, TRow*, TCell, int, int) {
        ++calls;
    };
    THyDataGridModel model;
    model.SetTable(&first);
    // Binding a second table must release the first and give it back its own handler.
    model.SetTable(&second);
    EXPECT_EQ(model.rowCount(), 5);
    first.AddRowText(QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
    // Changes to the released table reach its handler and no longer the model.
    EXPECT_EQ(model.rowCount(), 5);
    model.SetTable(nullptr);
    // The second table had no handler, so unbinding leaves it with none.
    EXPECT_FALSE(bool(second.OnDataChanged));
}

TEST(HyDataGridModel, RowsFollowTheTableThroughEveryKindOfChange) {
    App();
    TDataTable table;
    FillTable(table, 6);
    THyDataGridModel model;
    model.SetColumnCount(3);
    model.SetSelectionColumn(kSel);
#if defined(QT_TESTLIB_LIB)
    // When the Qt test library is present, the tester checks every model signal for consistency
    // and fails at once on a breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
#endif
    model.SetTable(&table);
    std::vector<std::string> reports;
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { reports.push_back("moved"); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int) {
                         reports.push_back("removed " + std::to_string(first));
                     });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int) {
                         reports.push_back("inserted " + std::to_string(first));
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { reports.push_back("reset"); });
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
            reports.push_back("data " + std::to_string(a.row()) + "-" + std::to_string(b.row()));
        });
    // While a removal is announced, the model rows still name the old rows.
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&](const QModelIndex&, int first, int) {
                         // Only the delete of row 2 removes rows here; at that point row 3 still
                         // reads "R4", since row 1 has moved to position 4.
                         EXPECT_EQ(first, 2);
                         EXPECT_EQ(model.index(3, 0).data().toString().toStdString(), "R4");
                     });

    const auto text = [&](int row) { return model.index(row, 0).data().toString().toStdString(); };
    // Moving row 1 to position 4 is reported as a move, and the model then reads "R1" at row 4.
    table.MoveRow(1, 4);
    EXPECT_EQ(text(4), "R1");
    table.Delete(2);
    EXPECT_EQ(model.rowCount(), 5);
    // A selection change reports one data change for its row.
    table.Rows(3)->Cells(kSel).SetAsBoolean(true);
    EXPECT_TRUE(model.index(3, 2).data(THyDataGridModel::SelectedRole).toBool());
    table.AddRowText(QStringLiteral("R9,z,0"));
    EXPECT_EQ(text(5), "R9");
    table.Sort(3, [](TRow* a, TRow* b) {
        return QString::compare(a->Cells(0).Text(), b->Cells(0).Text());
    });
    table.BeginUpdate();
    table.Delete(0);
    table.Delete(0);
    table.EndUpdate(cmRowBatchDeleted);
    EXPECT_EQ(model.rowCount(), 4);
    table.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    // A sort, a batch delete and a clear each report a model reset instead of single row signals.
    const std::vector<std::string> expected = {"moved", "removed 2", "data 3-3", "inserted 5",
                                               "reset", "reset",     "reset"};
    EXPECT_EQ(reports, expected);

    // The table is empty, so there is no row 0 to set and setData fails.
    EXPECT_TRUE(model.setData(model.index(0, 0), true, THyDataGridModel::SelectedRole) == false);
    table.AddRowText(QStringLiteral("A,b,0"));
    // Setting the selected role marks the row selected in the selection column, written back as
    // "-1".
    EXPECT_TRUE(model.setData(model.index(0, 1), true, THyDataGridModel::SelectedRole));
    EXPECT_EQ(table.Rows(0)->Cells(kSel).Text().toStdString(), "-1");
}

TEST(HyDataGridModel, ABulkEditReportsOnce) {
    App();
    TDataTable table;
    FillTable(table, 1000);
    THyDataGridModel model;
    model.SetColumnCount(3);
    model.SetSelectionColumn(kSel);
    model.SetTable(&table);
    int reports = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++reports; });
    // Between begin and end the 500 selection changes are gathered and reported only once, at the
    // end.
    model.BeginBulkEdit();
    for (int i = 0; i < 1000; i += 2) model.SetSelected(i, true);
    model.EndBulkEdit();
    EXPECT_EQ(reports, 1);
    // Row changes far apart are still found.
    table.Rows(999)->Cells(1).SetText(QStringLiteral("a"));
    table.Rows(3)->Cells(1).SetText(QStringLiteral("b"));
    // After the bulk edit, edits at rows 999 and 3 each report on their own, two more reports.
    EXPECT_EQ(reports, 3);
}

} // namespace
