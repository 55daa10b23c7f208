#pragma once
// Internal to the data grid's units (HyDataGrid*.cpp): the scroll box that
// shows the rows and the grid whose row drag runs. Nothing outside the grid
// includes this.

#include "HyDataGrid.h"

#include <QPointer>
#include <QWidget>

namespace HyDataGridDetail {

// The grid whose row drag is running; cleared when the drag ends or the grid
// goes away.
inline QPointer<THyDataGrid> g_activeRowDrag;

} // namespace HyDataGridDetail

// The scroll box: the part of the grid that shows the rows. It paints the
// cell rows in sight and passes mouse and drag events to the grid.
class THyGridBox : public QWidget {
public:
    explicit THyGridBox(THyDataGrid* grid) : QWidget(grid), m_grid(grid) {
        setMouseTracking(true);
        setAcceptDrops(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    THyDataGrid* m_grid;
};
