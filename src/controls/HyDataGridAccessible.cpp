/*
 * Makes a data grid readable by screen readers. A factory gives each grid a table interface whose
 * children are the column headers and then the cells; these children are made on demand and cached
 * by id. A notifier object attached to each grid listens to the grid's model and reports
 * selection, focus and structure changes. It also serves the popup key and the Ctrl+digit column
 * keys. The registry links the two, so the notifier can tell the table interface to drop cells
 * beyond the table when rows change. AttachGridAccessibility is called per grid; it installs the
 * factory only on its first call.
 */
#include "HyDataGridAccessible.h"

#include "HyAccessibility.h"
#include "HyDataGrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

// More selection changes than this at once are reported as one change
// within the table instead of one per cell.
constexpr int kMaxSelectionEvents = 32;

// Declared ahead so the registry can name it; the cell class's columnHeaderCells also needs it and
// is defined after it.
class THyGridAccessible;

// The table interface of each grid that has one, so that the grid's
// reporting can drop the cached cells when rows change.
QHash<const THyDataGrid*, THyGridAccessible*>& Registry() {
    // Function-local static, built on first use; keyed by the grid pointer, which is the same
    // pointer the notifier holds.
    static QHash<const THyDataGrid*, THyGridAccessible*> registry;
    return registry;
}

int TableRows(const THyDataGrid* grid) {
    // A null grid counts as zero rows, so every guard of the form row < TableRows(grid) rejects
    // all rows for it.
    return grid ? grid->Model()->rowCount() : 0;
}

int HeaderChildren(const THyDataGrid* grid) {
    // Zero while the header strip is hidden, so the cells then start at child index 0.
    return grid && grid->HeaderShown() ? grid->ColumnCount() : 0;
}

// Child index of a cell among the grid's accessible children: the column
// headers come first, then the cells row by row.
int CellChildIndex(const THyDataGrid* grid, int row, int column) {
    // The grid must not be null here. Example: header shown and 4 columns, cell (2, 1) is 4 + 2 *
    // 4 + 1 = 13.
    return HeaderChildren(grid) + row * grid->ColumnCount() + column;
}

QRect GlobalRect(const QWidget* widget, const QRect& local) {
    // Only the corner is mapped; the size carries over unchanged.
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// What a click on a row does: the row becomes current and, unless it is
// selected already, the only selected row.
void ActivateRow(THyDataGrid* grid, int row) {
    TDataTable* table = grid->Table();
    // Stops on a missing table or a row outside the model, before focus or selection change.
    if (!table || row < 0 || row >= TableRows(grid)) return;
    // The grid takes focus so that the cell's state() and focusChild(), which both require
    // hasFocus(), report the new row.
    grid->setFocus(Qt::OtherFocusReason);
    table->SetCurrentIndex(row);
    // A row that is already selected keeps the rest of the selection, so activating a row within a
    // multiple selection does not collapse it.
    if (!grid->Model()->IsSelected(row)) grid->SelectRows(3, row);
    grid->ScrollToRow(row);
}

// The keyboard's right click: a right-button press and release on the first
// cell of `row`, so the grid and the page act exactly as for the mouse.
void RightClickRow(THyDataGrid* grid, int row) {
    // With no columns there is no first cell to click.
    if (row < 0 || grid->ColumnCount() == 0 || row >= grid->CellRowCount()) return;
    // Scrolled first so the cell lies in the scroll box before its rectangle is taken.
    grid->ScrollToRow(row);
    QWidget* box = grid->ScrollBox();
    const QRect cell = grid->CellRect(row, 0);
    // The point stays near the cell's left edge, at most 24 pixels in. Example: a 200-wide cell at
    // left 0 gives x = 24, and a 30-wide cell gives x = 15.
    const QPoint pos(cell.left() + std::min(cell.width() / 2, 24), cell.center().y());
    const QPointF global(box->mapToGlobal(pos));
    // On the press the right button is held; on the release no button is held, as with a real
    // click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // sendEvent delivers synchronously to the scroll box, the widget that receives real mouse
    // clicks on cells.
    QCoreApplication::sendEvent(box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &release);
}

void PopupAtCurrentRow(THyDataGrid* grid) {
    const TDataTable* table = grid->Table();
    int row = table ? table->CurrentIndex() : -1;
    // Without a current row the menu opens at the top of the list.
    if (row < 0 || row >= TableRows(grid)) row = 0;
    RightClickRow(grid, row);
}

// A cell or a column header: an accessible part of a grid with no object
// of its own.
class THyGridPartAccessible : public QAccessibleInterface {
public:
    // The QPointer goes null when the grid is destroyed; every method checks m_grid before use.
    explicit THyGridPartAccessible(THyDataGrid* grid) : m_grid(grid) {}
    THyDataGrid* Grid() const { return m_grid.data(); }

    // A part has no QObject of its own; it is known only by its grid and position.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        // The parent is the grid's own interface, the THyGridAccessible that the factory makes.
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QPointer<THyDataGrid> m_grid;
};

class THyGridCellAccessible : public THyGridPartAccessible,
                              public QAccessibleTableCellInterface,
                              public QAccessibleActionInterface {
public:
    // The row and column never change: the object stands for a place in the table, not a record.
    THyGridCellAccessible(THyDataGrid* grid, int row, int column)
        : THyGridPartAccessible(grid), m_row(row), m_column(column) {}

    bool isValid() const override {
        // Only upper bounds are checked here; Cell() rejects negative indexes before any cell is
        // made.
        return m_grid && m_row < TableRows(m_grid) && m_column < m_grid->ColumnCount();
    }
    QString text(QAccessible::Text t) const override {
        // Only the Name text is given; every other text kind is empty.
        if (t != QAccessible::Name || !isValid()) return QString();
        return m_grid->PaintedCell(m_row, m_column).Text();
    }
    QRect rect() const override {
        if (!isValid()) return QRect();
        return GlobalRect(m_grid->ScrollBox(), m_grid->CellRect(m_row, m_column));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        const TDataTable* table = m_grid->Table();
        // Only column 0 of the current row counts as focused, matching focusChild() and the
        // notifier's ReportCurrentRow(), which both use column 0.
        if (table && table->CurrentIndex() == m_row && m_column == 0 && m_grid->hasFocus())
            s.focused = true;
        const QWidget* box = m_grid->ScrollBox();
        // Offscreen when the cell's rectangle, in scroll box coordinates, misses the box's visible
        // area, or when the grid is hidden.
        if (!m_grid->isVisible() || !box->rect().intersects(m_grid->CellRect(m_row, m_column)))
            s.offscreen = true;
        if (!m_grid->isEnabled()) s.disabled = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // --- Table cell ---
    bool isSelected() const override { return isValid() && m_grid->Model()->IsSelected(m_row); }
    // Defined after THyGridAccessible because it needs that class's Header().
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // --- Actions: make the row current, open its popup menu ---
    QStringList actionNames() const override { return {setFocusAction(), showMenuAction()}; }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == setFocusAction())
            ActivateRow(m_grid, m_row);
        else if (name == showMenuAction())
            RightClickRow(m_grid, m_row);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        // Shift+F10 is the key that the notifier's event filter turns into the same popup.
        if (name == showMenuAction()) return {QStringLiteral("Shift+F10")};
        return {};
    }

private:
    int m_row;
    int m_column;
};

class THyGridHeaderAccessible : public THyGridPartAccessible, public QAccessibleActionInterface {
public:
    THyGridHeaderAccessible(THyDataGrid* grid, int column)
        : THyGridPartAccessible(grid), m_column(column) {}
    int Column() const { return m_column; }

    bool isValid() const override {
        // A header turns invalid while the header strip is hidden, even if its column still
        // exists.
        return m_grid && m_grid->HeaderShown() && m_column < m_grid->ColumnCount();
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return QString();
        return m_grid->Caption(m_column);
    }
    QRect rect() const override {
        if (!isValid()) return QRect();
        const THyHeaderButton* button = m_grid->HeaderButton(m_column);
        // The button's geometry is relative to the header strip, so it is mapped from there to
        // screen coordinates.
        return GlobalRect(m_grid->HeaderStrip(), button->geometry());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State s;
        // No state is given besides invalid.
        if (!isValid()) s.invalid = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    // A press is a click on the column's button: it sorts by the column
    // while automatic sorting is on.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // click() acts as a mouse click on the button and emits its signals.
        if (name == pressAction() && isValid()) m_grid->HeaderButton(m_column)->click();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        // Example: column 0 gives Ctrl+1 and column 8 gives Ctrl+9; from column 9 on there is no
        // binding, matching the filter's nine keys.
        if (name != pressAction() || m_column >= 9) return {};
        return {QStringLiteral("Ctrl+%1").arg(m_column + 1)};
    }

private:
    int m_column;
};

class THyGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit THyGridAccessible(THyDataGrid* grid)
        : QAccessibleWidget(grid, QAccessible::Table), m_key(grid) {
        Registry().insert(grid, this);
    }
    ~THyGridAccessible() override {
        Registry().remove(m_key);
        // The cached parts were registered with QAccessible by this object and are deleted along
        // with it.
        ResetCells();
    }

    THyDataGrid* Grid() const { return static_cast<THyDataGrid*>(widget()); }

    // Drops the cached cells and headers that lie beyond the table now. A
    // cell stands for a place in the table, so the others stay valid (a
    // reader keeps its references) and read what their place shows now.
    void DropCellsBeyond(int rows, int columns) {
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            // The key holds the row in its upper 32 bits and the column in its lower. Example: row
            // 3, column 2 is 0x0000000300000002.
            const int row = int(it.key() >> 32);
            const int column = int(it.key() & 0xFFFFFFFFu);
            if (row < rows && column < columns) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(*it);
            // erase returns the next iterator, so the loop goes on without touching a removed
            // entry.
            it = m_cells.erase(it);
        }
        for (auto it = m_headers.begin(); it != m_headers.end();) {
            if (it.key() < columns) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(*it);
            it = m_headers.erase(it);
        }
    }

    // Drops the cached cells and headers; they are made again when asked for.
    void ResetCells() {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        for (QAccessible::Id id : std::as_const(m_headers))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
        m_headers.clear();
    }

    QAccessibleInterface* Cell(int row, int column) const {
        const THyDataGrid* grid = Grid();
        if (!grid || row < 0 || column < 0 || row >= TableRows(grid) ||
            column >= grid->ColumnCount())
            return nullptr;
        const quint64 key = (quint64(quint32(row)) << 32) | quint32(column);
        // A cached id that no longer resolves to an interface falls through, and a new part is
        // made and replaces the entry.
        if (const auto it = m_cells.constFind(key); it != m_cells.constEnd())
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*it)) return cell;
        auto* cell = new THyGridCellAccessible(Grid(), row, column);
        // After registration QAccessible owns the part; the cache keeps only its id.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    QAccessibleInterface* Header(int column) const {
        const THyDataGrid* grid = Grid();
        // HeaderChildren is zero while the header is hidden, so no header is made then.
        if (!grid || column < 0 || column >= HeaderChildren(grid)) return nullptr;
        if (const auto it = m_headers.constFind(column); it != m_headers.constEnd())
            if (QAccessibleInterface* header = QAccessible::accessibleInterface(*it)) return header;
        auto* header = new THyGridHeaderAccessible(Grid(), column);
        m_headers.insert(column, QAccessible::registerAccessibleInterface(header));
        return header;
    }

    // --- The grid's children: headers, then cells ---
    int childCount() const override {
        const THyDataGrid* grid = Grid();
        if (!grid) return 0;
        // Example: header shown, 3 columns and 10 rows give 3 + 30 = 33 children.
        return HeaderChildren(grid) + TableRows(grid) * grid->ColumnCount();
    }
    QAccessibleInterface* child(int index) const override {
        const THyDataGrid* grid = Grid();
        if (!grid || index < 0) return nullptr;
        const int headers = HeaderChildren(grid);
        if (index < headers) return Header(index);
        const int columns = grid->ColumnCount();
        // Guards the division below; without columns there are no cells.
        if (columns == 0) return nullptr;
        index -= headers;
        // Example: 3 headers and 3 columns, index 7 becomes 4, which is row 1, column 1.
        return Cell(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const THyDataGrid* grid = Grid();
        if (!grid || !child) return -1;
        // dynamic_cast tells the two kinds of part apart; any other interface, or a part of
        // another grid, gives -1.
        if (const auto* cell = dynamic_cast<const THyGridCellAccessible*>(child)) {
            if (cell->Grid() != grid || !cell->isValid()) return -1;
            return CellChildIndex(grid, cell->rowIndex(), cell->columnIndex());
        }
        if (const auto* header = dynamic_cast<const THyGridHeaderAccessible*>(child)) {
            if (header->Grid() != grid || !header->isValid()) return -1;
            // Headers come first, so a header's child index equals its column.
            return header->Column();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        THyDataGrid* grid = Grid();
        if (!grid) return nullptr;
        const QPoint global(x, y);
        // The header buttons are tried first; a point on none of them falls through to the cell
        // lookup.
        if (grid->HeaderShown()) {
            for (int c = 0; c < grid->ColumnCount(); ++c) {
                const QRect r = GlobalRect(grid->HeaderStrip(), grid->HeaderButton(c)->geometry());
                if (r.contains(global)) return Header(c);
            }
        }
        const auto [row, column] = grid->CellAt(grid->ScrollBox()->mapFromGlobal(global));
        // Cell() turns a position outside the table into null.
        return Cell(row, column);
    }
    QAccessibleInterface* focusChild() const override {
        const THyDataGrid* grid = Grid();
        if (grid && grid->hasFocus() && grid->Table())
            if (QAccessibleInterface* cell = Cell(grid->Table()->CurrentIndex(), 0)) return cell;
        return QAccessibleWidget::focusChild();
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // --- Table ---
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return Cell(row, column); }
    int selectedCellCount() const override {
        // Every selected row counts all of its columns; columns are never selected.
        return selectedRowCount() * (Grid() ? Grid()->ColumnCount() : 0);
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        const THyDataGrid* grid = Grid();
        if (!grid) return cells;
        for (int row : selectedRows())
            for (int c = 0; c < grid->ColumnCount(); ++c) cells.append(Cell(row, c));
        return cells;
    }
    QString columnDescription(int column) const override {
        return Grid() ? Grid()->Caption(column) : QString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    // Scans every row of the model on each call.
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return Grid() ? Grid()->ColumnCount() : 0; }
    int rowCount() const override { return TableRows(Grid()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        const THyDataGrid* grid = Grid();
        // A null grid gives zero rows, so Model() is never reached for it.
        for (int r = 0; r < TableRows(grid); ++r)
            if (grid->Model()->IsSelected(r)) rows.append(r);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return Grid() && row >= 0 && row < TableRows(Grid()) && Grid()->Model()->IsSelected(row);
    }
    bool selectRow(int row) override {
        THyDataGrid* grid = Grid();
        if (!grid || row < 0 || row >= TableRows(grid)) return false;
        // With multiple selection the row is added without moving the current row; otherwise
        // ActivateRow makes it current and selects it.
        if (grid->MultiSelect())
            grid->Model()->SetSelected(row, true);
        else
            ActivateRow(grid, row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override {
        THyDataGrid* grid = Grid();
        if (!grid || row < 0 || row >= TableRows(grid)) return false;
        // The result is what the model's SetSelected reports.
        return grid->Model()->SetSelected(row, false);
    }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {
        // Only the parts beyond the new size are dropped; the rest keep their places.
        if (const THyDataGrid* grid = Grid()) DropCellsBeyond(TableRows(grid), grid->ColumnCount());
    }

private:
    const THyDataGrid* m_key;
    // Mutable because Cell() and Header() are const yet fill the caches.
    mutable QHash<quint64, QAccessible::Id> m_cells;
    mutable QHash<int, QAccessible::Id> m_headers;
};

QList<QAccessibleInterface*> THyGridCellAccessible::columnHeaderCells() const {
    if (!isValid() || !m_grid->HeaderShown()) return {};
    // The header object is shared with the table interface through the registry, so a reader gets
    // the same header from the cell and from the table.
    const auto it = Registry().constFind(m_grid.data());
    if (it == Registry().constEnd()) return {};
    if (QAccessibleInterface* header = (*it)->Header(m_column)) return {header};
    return {};
}

// Reports the grid's changes to assistive technology and serves the popup
// keys. Lives as a child of the grid.
class THyGridAccessNotifier : public QObject {
public:
    explicit THyGridAccessNotifier(THyDataGrid* grid) : QObject(grid), m_grid(grid) {
        setObjectName(QStringLiteral("gridAccessNotifier"));
        const THyDataGridModel* model = grid->Model();
        // Only the row span of a data change matters; it may carry a selection change.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    RowsChanged(topLeft.row(), bottomRight.row());
                });
        // Every change of structure goes through Restructured().
        connect(model, &QAbstractItemModel::modelReset, this, [this] { Restructured(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Restructured(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Restructured(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { Restructured(); });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { Restructured(); });
        // As an event filter the notifier sees the grid's events before the grid does.
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_grid) return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The modifiers must match exactly, so Ctrl+Shift+F10 does not open the popup.
            const bool shiftF10 =
                key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
            if (key->key() == Qt::Key_Menu || shiftF10) {
                PopupAtCurrentRow(m_grid);
                // Returning true consumes the key, so the grid does not also handle it.
                return true;
            }
            // Ctrl+1 ... Ctrl+9: a click on that column's header button.
            const int column = key->key() - Qt::Key_1;
            // Qt::Key_1 to Qt::Key_9 are consecutive codes, so Ctrl+1 gives column 0; any other
            // key falls outside 0 to 8.
            if (key->modifiers() == Qt::ControlModifier && column >= 0 && column < 9 &&
                column < m_grid->ColumnCount() && m_grid->HeaderShown()) {
                m_grid->HeaderButton(column)->click();
                return true;
            }
            return false;
        }
        case QEvent::ContextMenu:
            // Only keyboard context menus are taken; mouse ones reach the grid as usual.
            if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
                PopupAtCurrentRow(m_grid);
                return true;
            }
            return false;
        case QEvent::FocusIn:
            // After the grid itself was reported as focused: the reader
            // goes on to the current row.
            QTimer::singleShot(0, this, [this] { ReportCurrentRow(); });
            // Repainted so that the focus frame is drawn.
            m_grid->ScrollBox()->update();
            return false;
        case QEvent::FocusOut:
            // The focus frame goes.
            m_grid->ScrollBox()->update();
            return false;
        default:
            return false;
        }
    }

private:
    void Emit(QAccessible::Event type, int child) {
        QAccessibleEvent event(m_grid, type);
        // The child is an index among the grid's children; -1 means the grid itself.
        event.setChild(child);
        ReportAccessEvent(&event);
    }

    void ReportCurrentRow() {
        const TDataTable* table = m_grid->Table();
        const int row = table ? table->CurrentIndex() : -1;
        // Nothing is reported while reporting is off, the row is out of range, the grid has no
        // columns, or the grid lacks focus.
        if (!AccessReporting() || row < 0 || row >= TableRows(m_grid) ||
            m_grid->ColumnCount() == 0 || !m_grid->hasFocus())
            return;
        Emit(QAccessible::Focus, CellChildIndex(m_grid, row, 0));
    }

    void CheckCurrentRow() {
        const TDataTable* table = m_grid->Table();
        const int row = table ? table->CurrentIndex() : -1;
        // An unchanged current row is not reported again.
        if (row == m_current) return;
        m_current = row;
        ReportCurrentRow();
    }

    void TakeSnapshot() {
        const int rows = TableRows(m_grid);
        // assign resizes and zeroes the vector, so rows outside the old snapshot start unselected
        // before being read.
        m_selected.assign(size_t(rows), 0);
        for (int r = 0; r < rows; ++r) m_selected[size_t(r)] = m_grid->Model()->IsSelected(r);
        m_snapshotValid = true;
    }

    void RowsChanged(int top, int bottom) {
        const int rows = TableRows(m_grid);
        if (!AccessReporting()) {
            // The snapshot is marked stale so the next change rebuilds it instead of comparing
            // against old values; the current row is tracked so that turning reporting back on
            // does not report a stale move.
            m_snapshotValid = false;
            m_current = m_grid->Table() ? m_grid->Table()->CurrentIndex() : -1;
            return;
        }
        // The first change after a reset, or after the row count changed, only builds the snapshot
        // and reports no selection events.
        if (!m_snapshotValid || int(m_selected.size()) != rows) {
            TakeSnapshot();
        } else {
            std::vector<int> changed;
            // The span is clamped to the table, so a range reaching past the last row is safe.
            for (int r = std::max(0, top); r <= std::min(bottom, rows - 1); ++r) {
                const char selected = m_grid->Model()->IsSelected(r);
                if (selected == m_selected[size_t(r)]) continue;
                m_selected[size_t(r)] = selected;
                changed.push_back(r);
            }
            const int columns = m_grid->ColumnCount();
            // Example: 5 changed rows with 8 columns are 40 events, over 32, so one
            // SelectionWithin is sent; 4 rows with 8 columns send 32 single events.
            if (int(changed.size()) * columns > kMaxSelectionEvents) {
                Emit(QAccessible::SelectionWithin, -1);
            } else {
                for (int r : changed)
                    for (int c = 0; c < columns; ++c)
                        Emit(m_selected[size_t(r)] ? QAccessible::SelectionAdd
                                                   : QAccessible::SelectionRemove,
                             CellChildIndex(m_grid, r, c));
            }
        }
        CheckCurrentRow();
    }

    void Restructured() {
        if (THyGridAccessible* table = Registry().value(m_grid))
            table->DropCellsBeyond(TableRows(m_grid), m_grid->ColumnCount());
        if (!AccessReporting()) {
            m_snapshotValid = false;
            m_current = m_grid->Table() ? m_grid->Table()->CurrentIndex() : -1;
            return;
        }
        // Every kind of structural change is reported as a model reset.
        QAccessibleTableModelChangeEvent event(m_grid,
                                               QAccessibleTableModelChangeEvent::ModelReset);
        ReportAccessEvent(&event);
        // The snapshot is taken after the report and becomes the base for later selection changes.
        TakeSnapshot();
        CheckCurrentRow();
    }

    THyDataGrid* m_grid;
    // One entry per row, nonzero when that row was selected at the last look.
    std::vector<char> m_selected;
    bool m_snapshotValid = false;
    // -1 means no current row has been seen.
    int m_current = -1;
};

QAccessibleInterface* GridFactory(const QString& key, QObject* object) {
    // The key is the class name Qt asks for; only an object of exactly this name gets the table
    // interface.
    if (key == QLatin1String("THyDataGrid"))
        if (auto* grid = qobject_cast<THyDataGrid*>(object)) return new THyGridAccessible(grid);
    return nullptr;
}

} // namespace

void AttachGridAccessibility(THyDataGrid* grid) {
    // The static initializer runs once per process, so the factory is installed on the first call
    // only.
    static const bool installed = [] {
        QAccessible::installFactory(GridFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The notifier's parent is the grid, so it is deleted with the grid.
    new THyGridAccessNotifier(grid);
}
