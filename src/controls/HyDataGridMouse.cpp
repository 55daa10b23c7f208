// The mouse on the rows: presses, clicks and double clicks that select rows
// and reach the page's handlers, tool tips of cut-off cells, and the row drag
// that reorders the selected rows (or carries them to another control).

#include "HyDataGrid.h"

#include "HyDataGridBox.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

using HyDataGridDetail::g_activeRowDrag;

// -------------------------------------------------------------------- mouse

void THyGridBox::mousePressEvent(QMouseEvent* event) {
    // A press below the rows or outside any cell only takes focus.
    const auto [row, column] = m_grid->CellAt(event->position().toPoint());
    if (row < 0) {
        m_grid->setFocus(Qt::MouseFocusReason);
        return;
    }
    // Kept for the drag distance check and to match the release for a click.
    m_grid->m_pressPos = event->position().toPoint();
    m_grid->m_pressRow = row;
    m_grid->m_pressColumn = column;
    m_grid->CellMouseDown(row, column, event->button(), event->modifiers(),
                          event->globalPosition().toPoint());
}

void THyGridBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The drag starts only once a press has armed it, the left button is still down and the
    // pointer has moved the platform drag distance (measured as a Manhattan length).
    if (m_grid->m_dragPending && (event->buttons() & Qt::LeftButton) &&
        (pos - m_grid->m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_grid->StartRowDrag();
        return;
    }
    const auto [row, column] = m_grid->CellAt(pos);
    m_grid->CellHover(row, column);
}

void THyGridBox::mouseReleaseEvent(QMouseEvent* event) {
    const auto [row, column] = m_grid->CellAt(event->position().toPoint());
    m_grid->CellMouseUp(row, column, event->button());
}

void THyGridBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const auto [row, column] = m_grid->CellAt(event->position().toPoint());
    m_grid->CellDoubleClick(row, column);
}

void THyGridBox::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_grid->CellHover(-1, -1);
}

void THyGridBox::wheelEvent(QWheelEvent* event) {
    // Wheel scrolling is handed to the grid's scroll bar.
    QCoreApplication::sendEvent(m_grid->m_scrollBar, event);
}

bool THyGridBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [row, column] = m_grid->CellAt(help->pos());
        const QString hint = row >= 0 ? m_grid->CellHint(row, column) : QString();
        // Without a hint any shown tip is hidden. Otherwise the tip stays up while the pointer is
        // inside the cell's rect.
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), hint, this, m_grid->CellRect(row, column));
        }
        return true;
    }
    return QWidget::event(event);
}

void THyDataGrid::CellHover(int row, int column) {
    m_hoverRow = row;
    m_hoverColumn = column;
}

void THyDataGrid::CellMouseDown(int row, int column, Qt::MouseButton button,
                                Qt::KeyboardModifiers modifiers, const QPoint& globalPos) {
    setFocus(Qt::MouseFocusReason);
    THyCell cell;
    cell.SetRowIndex(row);
    cell.SetColIndex(column);
    cell.SetSize(ColumnWidth(column), m_rowHeight);
    if (OnCellMouseDownBefore)
        OnCellMouseDownBefore(&cell, button, modifiers, globalPos.x(), globalPos.y());

    // Selection rules: a press on a blank row clears the selection and the current row. Another
    // button keeps an existing selection when the row is already selected. Ctrl toggles the row
    // and Shift spans from the current row. A plain left press makes the row current and may arm a
    // drag.
    TDataTable* table = Table();
    const int count = RowCount();
    if (!table) {
        // Nothing bound: there is nothing to select.
    } else if (row >= count) {
        SelectRows(0);
        SetCurrentRow(-1);
    } else if (button != Qt::LeftButton) {
        SetCurrentRow(row);
        if (!IsSelected(row)) SelectRows(3, row);
    } else if (m_multiSelect && (modifiers & Qt::ControlModifier)) {
        m_model->SetSelected(row, !IsSelected(row));
        // The row becomes current when the toggle selected it, and the current row is cleared when
        // it unselected it.
        SetCurrentRow(IsSelected(row) ? row : -1);
    } else if (m_multiSelect && (modifiers & Qt::ShiftModifier) && table->CurrentIndex() >= 0) {
        SelectRows(4, table->CurrentIndex(), row);
    } else {
        SetCurrentRow(row);
        if (!IsSelected(row)) SelectRows(3, row);
        bool allow = true;
        if (OnMayDrag) OnMayDrag(&cell, allow);
        if (allow) {
            // The drag itself starts once the pointer moves.
            m_dragSourceRow = row;
            SetDropTarget(-1, -1);
            m_dragPending = true;
            // The timer runs from the press on, so auto-scroll works during the whole drag;
            // EndRowDrag stops it.
            m_scrollTimer->start();
        }
    }
    // OnCellMouseDownBefore sees the selection as it was, and this handler sees it after the
    // change.
    if (OnCellMouseDown) OnCellMouseDown(&cell, button, modifiers, globalPos.x(), globalPos.y());
}

void THyDataGrid::CellMouseUp(int row, int column, Qt::MouseButton button) {
    // A click needs the release on the same real cell as the press.
    const bool sameCell = row >= 0 && row == m_pressRow && column == m_pressColumn;
    m_pressRow = -1;
    m_pressColumn = -1;
    // A press released without moving passes IgnoreAction, so nothing moves.
    if (m_dragPending) EndRowDrag(Qt::IgnoreAction, false);
    if (sameCell && button == Qt::LeftButton && row < RowCount() && OnCellClick) {
        THyCell cell;
        cell.SetRowIndex(row);
        cell.SetColIndex(column);
        cell.SetSize(ColumnWidth(column), m_rowHeight);
        OnCellClick(&cell);
    }
}

void THyDataGrid::CellDoubleClick(int row, int column) {
    // Qt delivers the second press of a double click as this event alone,
    // so there is no extra press to skip.
    m_pressRow = -1;
    m_pressColumn = -1;
    if (row < 0 || row >= RowCount() || !OnCellDblClick) return;
    THyCell cell;
    cell.SetRowIndex(row);
    cell.SetColIndex(column);
    cell.SetSize(ColumnWidth(column), m_rowHeight);
    OnCellDblClick(&cell);
}

// ---------------------------------------------------------------- row drag

void THyDataGrid::StartRowDrag() {
    m_dragPending = false;
    m_pressRow = -1;
    m_pressColumn = -1;
    QModelIndexList rows;
    if (ColumnCount() > 0)
        for (int r = 0; r < RowCount(); ++r)
            if (IsSelected(r)) rows.append(m_model->index(r, 0));
    // Every selected row is dragged, not only the pressed one.
    auto* drag = new QDrag(this);
    drag->setMimeData(m_model->mimeData(rows));
    // exec runs a nested event loop in which the grid may be destroyed; the guard detects that.
    QPointer<THyDataGrid> self(this);
    g_activeRowDrag = this;
    m_dragRunning = true;
    m_droppedHere = false;
    m_lastDragRefused = false;
    Qt::DropAction action = Qt::IgnoreAction;
    // When a runner is installed it takes the place of exec and decides the resulting action.
    if (m_dragRunner) {
        action = m_dragRunner(*drag);
        drag->deleteLater();
    } else {
        action = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    }
    if (g_activeRowDrag == this) g_activeRowDrag = nullptr;
    if (!self) return;
    m_dragRunning = false;
    // m_droppedHere is set by the box's dropEvent during the drag.
    EndRowDrag(action, m_droppedHere);
}

void THyDataGrid::EndRowDrag(Qt::DropAction action, bool droppedHere) {
    m_scrollTimer->stop();
    m_dragPending = false;
    TDataTable* table = Table();
    // A drag that nobody accepted (or a press released without moving) ends
    // without a change.
    if (table && (droppedHere || action != Qt::IgnoreAction)) {
        // A drop onto one of this grid's rows reorders it. Otherwise the drop went to another
        // control and only the current row stays selected.
        if (m_dropTargetRow >= 0) {
            MoveSelectedRows(m_dropTargetRow, m_dropPosition);
            RepaintAll();
            if (OnRowsChanged) OnRowsChanged(this);
        } else if (table->CurrentIndex() >= 0) {
            // Dropped on another control.
            SelectRows(3, table->CurrentIndex());
        }
    }
    SetDropTarget(-1, -1);
    m_dragSourceRow = -1;
}

void THyDataGrid::MoveSelectedRows(int target, int position) {
    TDataTable* table = Table();
    const int count = table->RowCount();
    if (count == 0 || target < 0 || target >= count) return;
    const int source = m_dragSourceRow;
    int insert = target;
    // Example: source 1 onto target 4, upper half, gives insert 3. Source 5 onto target 2, lower
    // half, also gives insert 3.
    if (source < target && position == 1)
        insert = target - 1;
    else if (target < source && position == 2)
        insert = target + 1;
    insert = std::clamp(insert, 0, count - 1);

    std::vector<int> selected;
    for (int r = 0; r < count; ++r)
        if (IsSelected(r)) selected.push_back(r);
    int movedDown = 0; // rows taken from above the insertion index
    int movedUp = 0;   // rows taken from below it
    // Example with rows 1 and 2 selected and insert 4: row 1 moves to 4, then old row 2, now at 1,
    // also moves to 4, which leaves them at 3 and 4 in order. Rows 6 and 7 onto insert 3 land at 3
    // and 4.
    for (int k : selected) {
        if (k <= insert) {
            table->MoveRow(k - movedDown, insert);
            ++movedDown;
        } else {
            // Rows from above now end at the insertion index: the rows from
            // below go after them, so the dragged rows keep their order.
            const int to = insert + movedUp + (movedDown > 0 ? 1 : 0);
            table->MoveRow(k, std::min(to, count - 1));
            ++movedUp;
        }
    }
}

bool THyDataGrid::DragOver(const QPoint& pos, const QMimeData* mime) {
    if (ActiveRowDrag() != this || !mime ||
        !mime->hasFormat(QString::fromLatin1(kHyGridRowsMimeType)))
        return false;
    const auto [row, column] = CellAt(pos);
    // A blank row or a point outside the cells refuses the drop and clears the drop line.
    if (row < 0 || row >= RowCount()) {
        m_lastDragRefused = true;
        SetDropTarget(-1, -1);
        return false;
    }
    m_lastDragRefused = false;
    const QRect rect = CellRect(row, column);
    // Upper half of the row gives position 1, lower half gives 2.
    SetDropTarget(row, pos.y() < rect.top() + rect.height() / 2 ? 1 : 2);
    return true;
}

void THyDataGrid::DragLeave() {
    SetDropTarget(-1, -1);
}

void THyDataGrid::SetDropTarget(int row, int position) {
    if (row == m_dropTargetRow && position == m_dropPosition) return;
    // Only the old and new drop line strips are repainted; the source row never shows a line.
    if (m_dropTargetRow >= 0 && m_dropTargetRow != m_dragSourceRow)
        m_box->update(DropLineRect(m_dropTargetRow, m_dropPosition));
    m_dropTargetRow = row;
    m_dropPosition = position;
    if (row >= 0 && row != m_dragSourceRow) m_box->update(DropLineRect(row, position));
}

void THyDataGrid::ScrollTimerTick() {
    if (m_scrollBar->isHidden()) return;
    const QPoint pointer = m_box->mapFromGlobal(QCursor::pos());
    // Scrolls one step while the pointer is above or below the box and the scroll bar is visible.
    if (pointer.y() < 0)
        m_scrollBar->setValue(m_scrollBar->value() - m_scrollBar->singleStep());
    else if (pointer.y() >= m_box->height())
        m_scrollBar->setValue(m_scrollBar->value() + m_scrollBar->singleStep());
}

void THyGridBox::dragEnterEvent(QDragEnterEvent* event) {
    // Only this grid's own running drag is taken; drags from elsewhere are ignored.
    if (THyDataGrid::ActiveRowDrag() != m_grid) {
        event->ignore();
        return;
    }
    // Taken even over a blank row, so that the moves that follow arrive here.
    m_grid->DragOver(event->position().toPoint(), event->mimeData());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void THyGridBox::dragMoveEvent(QDragMoveEvent* event) {
    if (m_grid->DragOver(event->position().toPoint(), event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void THyGridBox::dragLeaveEvent(QDragLeaveEvent* event) {
    m_grid->DragLeave();
    event->accept();
}

void THyGridBox::dropEvent(QDropEvent* event) {
    if (m_grid->DragOver(event->position().toPoint(), event->mimeData())) {
        // Recorded so that StartRowDrag knows the drop landed here, whatever action exec returns.
        m_grid->m_droppedHere = true;
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}
