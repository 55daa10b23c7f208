// Painting: one cell, a header button, and the rows in sight of the scroll
// box, each cell filled by the page's cell-paint handler just before it paints.

#include "HyDataGrid.h"

#include "HyDataGridBox.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <exception>

namespace {

// The mark that ElideAtWord adds to cut text, made of three plain dots.
const QString kEllipsis = QStringLiteral("...");

// A column's alignment code: 1 is right, 2 is centre, and any other value is left.
Qt::Alignment HorizontalAlignment(int code) {
    switch (code) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// The row goes in the high 32 bits and the column in the low 32 bits, so each cell gets its own
// key; row 3 and column 2 give 0x0000000300000002. Passing through quint32 keeps a negative value
// from spilling into the other half.
quint64 LookKey(int row, int column) {
    return (quint64(quint32(row)) << 32) | quint32(column);
}

} // namespace

// ================================================================== THyCell

void THyCell::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
}

// Compares the text plus the left margin with the width last set by SetSize; empty text never
// counts as cut off.
bool THyCell::TextCutOff() const {
    if (m_text.isEmpty()) return false;
    return QFontMetrics(m_font).horizontalAdvance(m_text) + m_marginLeft > m_width;
}

// Text that fits comes back as it is. Otherwise the result is the longest prefix ending at a word
// end that leaves room for the dots, or, when no word fits, the longest prefix by characters.
QString THyCell::ElideAtWord(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width) return text;
    const int dots = fm.horizontalAdvance(kEllipsis);
    // When even the dots do not fit, the dots alone come back, wider than the space.
    if (dots >= width) return kEllipsis;
    // Longest run of whole words that leaves room for the dots.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    int best = 0;
    // toNextBoundary returns -1 past the end, which stops the loop.
    for (qsizetype pos = words.toNextBoundary(); pos > 0; pos = words.toNextBoundary()) {
        // A boundary at the very end would keep the whole text, which was already found too wide.
        if (pos >= text.size()) break;
        int end = int(pos);
        while (end > 0 && text[end - 1].isSpace()) --end;
        if (end == 0) continue;
        // Prefix widths only grow, so the first one that overflows ends the search.
        if (fm.horizontalAdvance(text.left(end)) + dots > width) break;
        best = end;
    }
    if (best == 0) {
        // Not even the first word fits: cut it by characters.
        int low = 0;
        int high = int(text.size());
        while (low < high) {
            // Mid is rounded up so the loop always shrinks; low always fits, since a zero-length
            // prefix leaves only the dots, which fit. For a width of 40, dots 10 wide and
            // characters 8 wide, it settles on 3 characters (34 fits, 42 does not).
            const int mid = (low + high + 1) / 2;
            if (fm.horizontalAdvance(text.left(mid)) + dots <= width)
                low = mid;
            else
                high = mid - 1;
        }
        best = low;
    }
    return text.left(best) + kEllipsis;
}

void THyCell::Paint(QPainter& painter, const QRect& rect) {
    // The size is set before OnBeforePaint, so the handler sees this cell's real size. save and
    // restore keep its pen, font and brush from leaking into the next cell.
    SetSize(rect.width(), rect.height());
    if (OnBeforePaint) OnBeforePaint(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A transparent cell leaves the background beneath it, with no fill and no lines.
    if (!m_transparent) {
        painter.fillRect(rect, m_color);
        // With a full border, highlight lines on the top and left and shadow lines on the bottom
        // and right give a raised look; otherwise a single top line wins over a bottom line.
        if (m_drawBorder) {
            painter.setPen(m_colorHighLight);
            painter.drawLine(rect.topLeft(), rect.topRight());
            painter.drawLine(rect.topLeft(), rect.bottomLeft());
            painter.setPen(m_colorShadow);
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
            painter.drawLine(rect.topRight(), rect.bottomRight());
        } else if (m_drawTop) {
            painter.setPen(m_colorShadow);
            painter.drawLine(rect.topLeft(), rect.topRight());
        } else if (m_drawBottom) {
            painter.setPen(m_colorShadow);
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        }
        // Repaints the top line in the fill colour, keeping its two end pixels, so the first row
        // under the header shows no doubled line. A width above 2 leaves at least one pixel to
        // repaint.
        if (m_eraseTopBorder && rect.width() > 2) {
            painter.setPen(m_color);
            painter.drawLine(rect.left() + 1, rect.top(), rect.right() - 1, rect.top());
        }
    }
    if (!m_text.isEmpty()) {
        QRect textRect = rect;
        // The left margin applies only to left-aligned text; the right margin always applies.
        if (!(m_alignment & (Qt::AlignRight | Qt::AlignHCenter)))
            textRect.setLeft(textRect.left() + m_marginLeft);
        textRect.setRight(textRect.right() - m_marginRight);
        // Margins that use up the whole cell leave no room, and the text is then skipped.
        if (textRect.width() > 0) {
            painter.setFont(m_font);
            painter.setPen(m_fontColor);
            painter.drawText(textRect, int(m_alignment) | Qt::TextSingleLine,
                             ElideAtWord(m_text, m_font, textRect.width()));
        }
    }
    if (!m_picture.isNull()) {
        // The picture sits 5 px from the left, 3 px from the right edge when aligned right, or
        // centred, and is always centred vertically. With a cell 100 wide and a picture 16 wide,
        // right gives x 81 and centre gives x 42.
        int x = 5;
        if (m_glyphAlignment & Qt::AlignRight)
            x = rect.width() - m_picture.width() - 3;
        else if (m_glyphAlignment & Qt::AlignHCenter)
            x = (rect.width() - m_picture.width()) / 2;
        const int y = (rect.height() - m_picture.height()) / 2;
        painter.drawPixmap(rect.left() + x, rect.top() + y, m_picture);
    }
    if (m_drawPointer) {
        // A blue triangle pointing right, with its tip 8 px in and 6 px tall, centred on the row.
        const int mid = rect.top() + rect.height() / 2;
        const int left = rect.left();
        const QPolygon triangle(
            {QPoint(left + 8, mid), QPoint(left + 5, mid - 3), QPoint(left + 5, mid + 3)});
        painter.setPen(QColor(0, 0, 255));
        painter.setBrush(QColor(0, 0, 255));
        painter.drawPolygon(triangle);
    }
    painter.restore();
}

// ========================================================== THyHeaderButton

THyHeaderButton::THyHeaderButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("toolbutton2"));
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void THyHeaderButton::SetArrowMode(int mode) {
    // The same mode again causes no repaint.
    if (mode == m_arrowMode) return;
    m_arrowMode = mode;
    update();
}

void THyHeaderButton::SetFaceColor(const QColor& colour) {
    m_faceColor = colour;
    update();
}

void THyHeaderButton::SetTextColor(const QColor& colour) {
    m_textColor = colour;
    update();
}

void THyHeaderButton::SetBorderColor(const QColor& colour) {
    m_borderColor = colour;
    update();
}

void THyHeaderButton::SetArrowColor(const QColor& colour) {
    m_arrowColor = colour;
    update();
}

void THyHeaderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    // Pressed darkens the face and hover lightens it a little; the gradient runs from a slightly
    // lighter top to the face colour at the bottom.
    QColor face = m_faceColor;
    if (isDown())
        face = face.darker(106);
    else if (underMouse())
        face = face.lighter(102);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, face.lighter(103));
    gradient.setColorAt(1, face);
    painter.fillRect(r, gradient);
    painter.setPen(m_borderColor);
    // Shrunk by one pixel, since a one-pixel pen draws a rectangle one pixel wider and taller than
    // it is given.
    painter.drawRect(r.adjusted(0, 0, -1, -1));

    constexpr int arrowRoom = 12;
    QRect textRect = r.adjusted(3, 0, -3, 0);
    // Arrow modes 1 and 2 take 6 px from each side, so the text stays centred yet clears the
    // arrow. At a width of 100, the text runs from 9 to 90.
    if (m_arrowMode == 1 || m_arrowMode == 2) textRect.adjust(arrowRoom / 2, 0, -arrowRoom / 2, 0);
    const QFontMetrics fm(font());
    painter.setPen(m_textColor);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     fm.elidedText(text(), Qt::ElideRight, textRect.width()));

    // Mode 1 points up and mode 2 points down: a triangle 8 wide and 4 high, centred 8 px from the
    // right edge. Other modes draw no arrow.
    if (m_arrowMode == 1 || m_arrowMode == 2) {
        const int cx = r.right() - 8;
        const int cy = r.top() + r.height() / 2;
        QPolygon arrow;
        if (m_arrowMode == 1)
            arrow << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 2);
        else
            arrow << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 2);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_arrowColor);
        painter.drawPolygon(arrow);
    }
}
// ============================================================ the grid cells

void THyDataGrid::PrepareCell(THyCell& cell, int row, int column) {
    // Every property is reset on each call, because the box reuses one cell (m_cell) for all cells
    // and a handler's change must not carry over. Rows at or past RowCount get empty text. The
    // column index is not checked here.
    const Column& col = m_columns[size_t(column)];
    cell.SetRowIndex(row);
    cell.SetColIndex(column);
    cell.SetSize(ColumnWidth(column), m_rowHeight);
    cell.SetText(row < RowCount() ? m_model->index(row, column).data().toString() : QString());
    cell.SetColor(Qt::white);
    cell.SetFontColor(palette().color(QPalette::Text));
    cell.SetFont(font());
    cell.SetTransparent(false);
    cell.SetAlignment(HorizontalAlignment(col.alignment) | Qt::AlignVCenter);
    cell.SetColorHighLight(m_lineColor);
    cell.SetColorShadow(m_lineColor);
    cell.SetDrawBorder(m_cellBorders);
    cell.SetDrawTop(false);
    cell.SetDrawBottom(false);
    cell.SetDrawPointer(false);
    // Only the first row under a shown header erases its top line.
    cell.SetEraseTopBorder(row == 0 && m_headerShown);
    cell.SetMarginLeft(col.margin);
    cell.SetMarginRight(0);
    cell.SetPicture(QPixmap());
    cell.SetMouseIn(row == m_hoverRow && column == m_hoverColumn);
}

// While painting is disabled, the cell gets the look cached for it at its last paint and the page
// handler is skipped; otherwise the handler runs and its result is cached.
void THyDataGrid::CellBeforePaint(THyCell* cell) {
    const quint64 key = LookKey(cell->RowIndex(), cell->ColIndex());
    if (!m_paintingEnabled) {
        // A column is being resized: paint as last time, without the page.
        const auto it = m_looks.constFind(key);
        // Without a cached look, the cell keeps the defaults from PrepareCell.
        if (it != m_looks.constEnd()) {
            cell->SetText(it->text);
            cell->SetColor(it->color);
            cell->SetFontColor(it->fontColor);
            cell->SetDrawPointer(it->drawPointer);
        }
        return;
    }
    if (OnCellPaint) {
        // A page handler that fails on one row (a damaged cell) must not take
        // the whole list down with it: that cell paints with the defaults.
        try {
            // Only std::exception is caught; other exceptions still leave the handler.
            OnCellPaint(cell);
        } catch (const std::exception&) {
        }
    }
    // Bounds the cache. With 100 rows and 5 columns, it is cleared once it holds more than 3280
    // looks, after which only the current cell's look is stored.
    if (m_looks.size() > 4 * (CellRowCount() + 64) * std::max(1, ColumnCount())) m_looks.clear();
    m_looks.insert(key,
                   CellLook{cell->Text(), cell->Color(), cell->FontColor(), cell->DrawPointer()});
}

THyCell THyDataGrid::PaintedCell(int row, int column) {
    // The cell as it would paint, after the page handler has run; out-of-range cells come back as
    // a default THyCell.
    THyCell cell;
    if (row < 0 || column < 0 || column >= ColumnCount() || row >= CellRowCount()) return cell;
    PrepareCell(cell, row, column);
    CellBeforePaint(&cell);
    return cell;
}

QString THyDataGrid::CellHint(int row, int column) {
    if (row < 0 || column < 0 || column >= ColumnCount() || row >= CellRowCount()) return QString();
    THyCell cell;
    PrepareCell(cell, row, column);
    CellBeforePaint(&cell);
    // Gives the full text only when it is cut off in the cell, so the hint shows what the cell
    // hides.
    return cell.TextCutOff() ? cell.Text() : QString();
}

QRect THyDataGrid::DropLineRect(int row, int position) const {
    // Position 1 puts the line at the row's top; any other value puts it at the row's bottom less
    // the overlap. With a pitch of 20 and a scroll of 30, row 3 has its top at 30.
    const int top = row * Pitch() - ScrollPosition();
    const int y = position == 1 ? top : top + m_rowHeight - Overlap();
    return QRect(0, y, BoxWidth(), 2);
}

void THyGridBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect clip = event->rect();
    painter.fillRect(clip, Qt::white);
    THyDataGrid& grid = *m_grid;
    const int columns = grid.ColumnCount();
    if (columns == 0) return;
    const int pitch = grid.Pitch();
    const int pos = grid.ScrollPosition();
    // Rows overlap by the frame line with cell borders; a later row paints over
    // the line it shares with the row above, so the row owning a pixel is the
    // last one that covers it.
    const int first = std::max(0, (clip.top() + pos) / pitch);
    // Rows come from the clip by pitch. With a pitch of 20, a scroll of 35 and a clip from 0 to
    // 99, rows 1 to 6 are painted, capped at the last cell row.
    const int last = std::min(grid.CellRowCount() - 1, (clip.bottom() + pos) / pitch);
    for (int row = first; row <= last; ++row) {
        for (int c = 0; c < columns; ++c) {
            const QRect rect = grid.CellRect(row, c);
            // Cells outside the clip are skipped without running the page handler for them.
            if (!rect.intersects(clip)) continue;
            grid.PrepareCell(grid.m_cell, row, c);
            grid.m_cell.Paint(painter, rect);
        }
    }
    if (grid.hasFocus()) {
        // The keyboard is in the list: a dotted frame inside the rows shows it
        // even when no row is current.
        painter.setPen(QPen(grid.palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The box's own rectangle less one pixel, so the dotted frame lies fully inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // No line while the pointer is over the row being dragged.
    if (grid.m_dropTargetRow >= 0 && grid.m_dropTargetRow != grid.m_dragSourceRow) {
        // Yellow inverted over the rows, as the drop line always looked.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(grid.DropLineRect(grid.m_dropTargetRow, grid.m_dropPosition),
                         QColor(255, 255, 0));
    }
}
