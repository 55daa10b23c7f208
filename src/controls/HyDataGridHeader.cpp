// The header: resizing a column by dragging either edge of its button, and
// header clicks that switch the sort arrow.

#include "HyDataGrid.h"

#include "HyDataGridBox.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// Floor for any column width; HeaderResizeTo also leaves the last column at least this wide.
constexpr int kMinColumnWidth = 30;
// Pixels at each edge of a header button that start a resize instead of a click.
constexpr int kResizeZone = 9;
constexpr int kMinHeaderForResize = 160;

} // namespace

// ------------------------------------------------------------------ header

bool THyDataGrid::InResizeZone(const THyHeaderButton* button, int x) const {
    // Below this box width resizing is switched off. Tag 0 has no left zone because no column lies
    // before it, and the last column has no right zone because its width is always the remainder.
    if (m_boxWidth <= kMinHeaderForResize) return false;
    const int tag = button->Tag();
    return (x < kResizeZone && tag > 0) ||
           (x >= button->width() - kResizeZone && tag < ColumnCount() - 1);
}

bool THyDataGrid::eventFilter(QObject* watched, QEvent* event) {
    // Only buttons sitting directly in the header strip are handled; everything else goes to the
    // base class.
    auto* button = qobject_cast<THyHeaderButton*>(watched);
    if (!button || button->parentWidget() != m_headerStrip)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const int x = int(static_cast<QMouseEvent*>(event)->position().x());
        // While a resize runs, every move resizes and is consumed, so the button gets no hover
        // handling.
        if (m_resizeColumn >= 0) {
            HeaderResizeTo(x);
            return true;
        }
        HeaderMouseMove(button, x);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        return HeaderMousePress(button, int(mouse->position().x()));
    }
    case QEvent::MouseButtonRelease:
        if (m_resizeColumn >= 0) {
            // The press that began a resize never becomes a header click.
            m_resizeColumn = -1;
            m_paintingEnabled = true;
            RepaintAll();
            return true;
        }
        return false;
    case QEvent::Leave:
        if (m_resizeColumn < 0) button->unsetCursor();
        return false;
    default:
        return false;
    }
}

void THyDataGrid::HeaderMouseMove(THyHeaderButton* button, int x) {
    if (InResizeZone(button, x))
        button->setCursor(Qt::SplitHCursor);
    else
        button->unsetCursor();
}

bool THyDataGrid::HeaderMousePress(THyHeaderButton* button, int x) {
    // Returning true consumes the press, so the button never starts the click that HeaderClicked
    // would handle. Painting stays off until the release.
    if (!InResizeZone(button, x)) return false;
    m_resizeColumn = button->Tag();
    m_resizeStartX = x;
    m_resizeStartWidth = button->width();
    m_resizeLeftEdge = x < kResizeZone;
    m_paintingEnabled = false;
    return true;
}

void THyDataGrid::HeaderResizeTo(int x) {
    const int count = ColumnCount();
    // Dragging a left edge resizes the column before it. For the right edge, with a start width of
    // 100 at x=95, moving to x=120 gives 120+100-95 = 125.
    const int column = m_resizeLeftEdge ? m_resizeColumn - 1 : m_resizeColumn;
    if (column < 0 || column >= count - 1) return;
    const int headerWidth = m_boxWidth;
    // x is relative to the pressed button; dragging its left edge resizes the
    // column before it, which moves the pressed button along.
    int width = m_resizeLeftEdge ? m_buttons[size_t(column)]->width() + x - m_resizeStartX
                                 : x + m_resizeStartWidth - m_resizeStartX;
    if (width < kMinColumnWidth) {
        width = kMinColumnWidth;
    } else {
        // Example: a header 400 wide with three columns, column 0 dragged to 300 and column 1 at
        // 100. The sum is 400, which is above 370, so the width drops by 30 to 270 and the last
        // column keeps 30.
        int sum = 0;
        for (int c = 0; c + 1 < count; ++c)
            sum += c == column ? width : m_columns[size_t(c)].pixels;
        // The last column keeps at least the minimum width.
        if (sum > headerWidth - kMinColumnWidth) width -= sum - (headerWidth - kMinColumnWidth);
    }
    m_columns[size_t(column)].pixels = width;
    int used = 0;
    for (int c = 0; c + 1 < count; ++c) {
        Column& col = m_columns[size_t(c)];
        // Round half to even, as the percentages were always rounded.
        col.percent = int(std::nearbyint(double(col.pixels) / headerWidth * 100.0));
        used += col.pixels;
    }
    // The last column takes whatever is left, so the widths always add up to the header width.
    m_columns.back().pixels = headerWidth - used;
    LayoutHeaderButtons();

    const int pitch = Pitch();
    const int pos = ScrollPosition();
    // Two rows of margin on each side of the visible rows: at position 250 with pitch 25 the first
    // laid-out row is 8.
    m_laidOutFirst = std::max(0, pos / pitch - 2);
    m_laidOutLast = std::min(CellRowCount() - 1, (pos + BoxHeight()) / pitch + 2);
    RepaintAll();
}

void THyDataGrid::HeaderClicked(THyHeaderButton* button) {
    // A click does nothing during a resize, when bit 0 of m_sortFlags is clear, or when no handler
    // is set.
    if (m_resizeColumn >= 0 || !(m_sortFlags & 1) || !OnHeaderClick) return;
    // Mode 1 becomes 2 and any other mode becomes 1, so a first click on an unsorted column gives
    // 1. Every other button returns to 0.
    button->SetArrowMode(button->ArrowMode() == 1 ? 2 : 1);
    for (THyHeaderButton* other : m_buttons)
        if (other != button) other->SetArrowMode(0);
    OnHeaderClick(button);
    if (OnRowsChanged) OnRowsChanged(this);
    RepaintAll();
}
