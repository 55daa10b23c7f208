// The grid's core: construction, configuration, the bound table and its
// selection, scrolling, layout and the keyboard. The other parts of the
// class live beside it: HyDataGridPaint.cpp (cells, header buttons and the
// rows' painting), HyDataGridMouse.cpp (clicks and the row drag) and
// HyDataGridHeader.cpp (column resizing and header clicks).

#include "HyDataGrid.h"

#include "HyDataGridAccessible.h"
#include "HyDataGridBox.h"

#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

using HyDataGridDetail::g_activeRowDrag;

namespace {

// Height of the header strip and of every header button; the box starts this far down whenever the
// header is shown.
constexpr int kHeaderHeight = 18;
constexpr int kScrollBarWidth = 19;
// Tick interval of m_scrollTimer, which drives ScrollTimerTick while it runs.
constexpr int kDragScrollMs = 50;

// Parts of `text` split at `separator` as integers, when there are `count`
// of them and every one is an integer.
bool SplitIntegers(const QString& text, QChar separator, int count, std::vector<int>& values) {
    // Each part is trimmed before conversion, so "60, 28, 0" parses like "60,28,0".
    const QStringList parts = text.split(separator);
    if (parts.size() != count) return false;
    std::vector<int> result;
    result.reserve(size_t(count));
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok) return false;
        result.push_back(value);
    }
    // `values` is assigned only on full success, so a failed parse leaves the caller's vector as
    // it was.
    values = std::move(result);
    return true;
}

// Ends a bulk edit of the model however the edit is left.
class BulkEdit {
public:
    // Begin and end are paired by scope: an early return or exception in the enclosing function
    // still ends the edit.
    explicit BulkEdit(THyDataGridModel* model) : m_model(model) { m_model->BeginBulkEdit(); }
    ~BulkEdit() { m_model->EndBulkEdit(); }
    // Copying would end the same bulk edit twice.
    BulkEdit(const BulkEdit&) = delete;
    BulkEdit& operator=(const BulkEdit&) = delete;

private:
    THyDataGridModel* m_model;
};

} // namespace

THyDataGrid::THyDataGrid(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    m_model = new THyDataGridModel(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->hide();
    m_headerStrip = new QWidget(this);
    m_headerStrip->hide();
    m_box = new THyGridBox(this);
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(kDragScrollMs);
    m_headerFont = QFont(QStringLiteral("Tahoma"));
    m_headerFont.setPointSize(8);
    // The one shared cell is refilled for every cell it paints; this routes its pre-paint hook to
    // the grid, which fills it from the table and the page's handler.
    m_cell.OnBeforePaint = [this](THyCell* cell) { CellBeforePaint(cell); };

    connect(m_scrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTick(); });
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        // Positive dy means the view moved up (scrolled towards the top), so the existing pixels
        // shift down by dy.
        const int dy = m_shownScroll - value;
        m_shownScroll = value;
        // With the focus frame drawn, moving the pixels would move the
        // frame's top and bottom lines with the rows.
        if (dy != 0 && hasFocus())
            m_box->update();
        else if (dy != 0)
            m_box->scroll(0, dy);
    });
    // Only the changed rows are invalidated; UpdateRows trims them to those in sight.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                UpdateRows(topLeft.row(), bottomRight.row());
            });
    // Any change to the number or order of rows drops the cached looks (keyed by cell), renews the
    // scroll range and repaints everything.
    const auto rowsChanged = [this] {
        m_looks.clear();
        LayoutChildren();
        RepaintAll();
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    // Lays out once with the initial zero size so that every child has a geometry before the first
    // resize.
    LayoutChildren();
    AttachGridAccessibility(this);
}

THyDataGrid::~THyDataGrid() {
    if (g_activeRowDrag == this) g_activeRowDrag = nullptr;
    // The model gives the table its handler back; it must not report to a
    // grid that is half destroyed.
    m_model->disconnect(this);
    delete m_model;
    m_model = nullptr;
}

THyDataGrid* THyDataGrid::ActiveRowDrag() {
    // g_activeRowDrag is read through data(), so a grid that has been destroyed reads as null.
    return g_activeRowDrag.data();
}

// --------------------------------------------------------------- settings

void THyDataGrid::SetCellBorders(bool value) {
    // Each of these setters returns early when unchanged, so repeating a setting costs no layout
    // or repaint.
    if (value == m_cellBorders) return;
    m_cellBorders = value;
    LayoutChildren();
    RepaintAll();
}

void THyDataGrid::SetRoundUpRows(bool value) {
    if (value == m_roundUpRows) return;
    m_roundUpRows = value;
    LayoutChildren();
    RepaintAll();
}

int THyDataGrid::SelectionColumn() const {
    return m_model->SelectionColumn();
}

void THyDataGrid::SetSelectionColumn(int column) {
    m_model->SetSelectionColumn(column);
}

void THyDataGrid::SetRowHeight(int pixels) {
    // With cell borders a row steps by height - 1, which must stay positive.
    pixels = std::max(pixels, 2);
    if (pixels == m_rowHeight) return;
    m_rowHeight = pixels;
    m_looks.clear();
    LayoutChildren();
    RepaintAll();
}

void THyDataGrid::SetColumnCount(int count) {
    // A count of 0 is accepted and removes every column and button.
    if (count < 0 || count == ColumnCount()) return;
    // The buttons are rebuilt from scratch, so any earlier captions, tags and arrow modes are
    // lost.
    for (THyHeaderButton* button : m_buttons) delete button;
    m_buttons.clear();
    m_columns.assign(size_t(count), Column{});
    for (int c = 0; c < count; ++c) {
        // Each column gets an equal integer share: with 3 columns every percent is 33, and
        // ComputePixelWidths gives the last column the leftover pixels.
        m_columns[size_t(c)].percent = 100 / count;
        auto* button = new THyHeaderButton(m_headerStrip);
        button->SetTag(c);
        button->setFont(m_headerFont);
        button->SetArrowColor(m_arrowColor);
        if (!m_skinSheet.isEmpty()) button->setStyleSheet(m_skinSheet);
        // The grid filters the buttons' events itself, which is how header moves and presses reach
        // the column-resize code.
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, button] { HeaderClicked(button); });
        button->show();
        m_buttons.push_back(button);
    }
    m_model->SetColumnCount(count);
    m_looks.clear();
    ComputePixelWidths();
    LayoutHeaderButtons();
    RepaintAll();
}

void THyDataGrid::SetCaptions(const QString& text) {
    // Captions split at '.', so a caption cannot itself contain a dot: it would add a part and the
    // whole call would be ignored.
    const QStringList parts = text.split(u'.');
    if (parts.size() != ColumnCount()) return;
    for (int c = 0; c < ColumnCount(); ++c) {
        m_columns[size_t(c)].caption = parts[c];
        m_buttons[size_t(c)]->setText(parts[c]);
    }
    m_model->SetCaptions(parts);
}

QString THyDataGrid::Caption(int column) const {
    if (column < 0 || column >= ColumnCount()) return QString();
    return m_columns[size_t(column)].caption;
}

void THyDataGrid::SetWidths(const QString& text) {
    std::vector<int> values;
    if (!SplitIntegers(text, u'.', ColumnCount(), values)) return;
    // A damaged settings value must not lay out negative or oversized columns.
    if (std::any_of(values.begin(), values.end(), [](int v) { return v < 0 || v > 100; })) return;
    for (int c = 0; c < ColumnCount(); ++c) m_columns[size_t(c)].percent = values[size_t(c)];
    ComputePixelWidths();
    LayoutHeaderButtons();
    RepaintAll();
}

QString THyDataGrid::GetWidths() const {
    QString text;
    // The last column's percent is never written: for percents 60, 28 and any last value this
    // gives "60.28.0", matching what SetWidths reads back.
    for (int c = 0; c + 1 < ColumnCount(); ++c)
        text += QString::number(m_columns[size_t(c)].percent) + u'.';
    return text + u'0';
}

int THyDataGrid::ColumnPercent(int column) const {
    if (column < 0 || column >= ColumnCount()) return 0;
    return m_columns[size_t(column)].percent;
}

int THyDataGrid::ColumnWidth(int column) const {
    if (column < 0 || column >= ColumnCount()) return 0;
    // Only the last column is widened, by LastColumnExtra, so that it ends at the box's right edge
    // despite the overlaps.
    const int extra = column == ColumnCount() - 1 ? LastColumnExtra() : 0;
    return m_columns[size_t(column)].pixels + extra;
}

void THyDataGrid::SetLeftMargins(const QString& text) {
    std::vector<int> values;
    // Margins and alignments use ',' as separator while captions and widths use '.'.
    if (!SplitIntegers(text, u',', ColumnCount(), values)) return;
    for (int c = 0; c < ColumnCount(); ++c) m_columns[size_t(c)].margin = values[size_t(c)];
    RepaintAll();
}

int THyDataGrid::LeftMargin(int column) const {
    if (column < 0 || column >= ColumnCount()) return 0;
    return m_columns[size_t(column)].margin;
}

void THyDataGrid::SetAlignments(const QString& text) {
    std::vector<int> values;
    if (!SplitIntegers(text, u',', ColumnCount(), values)) return;
    for (int c = 0; c < ColumnCount(); ++c) m_columns[size_t(c)].alignment = values[size_t(c)];
    RepaintAll();
}

int THyDataGrid::ColumnAlignment(int column) const {
    if (column < 0 || column >= ColumnCount()) return 0;
    return m_columns[size_t(column)].alignment;
}

void THyDataGrid::SetSortIndicator(int flags, int column) {
    m_sortFlags = flags;
    for (THyHeaderButton* button : m_buttons) {
        int mode = 0;
        // Example: flags 3 with column 2 gives button 2 mode 1 (up arrow); flags 5 gives mode 2;
        // without bit 0 every button is cleared to mode 0.
        if ((flags & 1) && button->Tag() == column) mode = (flags & 2) ? 1 : 2;
        button->SetArrowMode(mode);
    }
}

void THyDataGrid::ShowHeader(bool show) {
    m_headerShown = show;
    LayoutChildren();
    RepaintAll();
}

void THyDataGrid::SetLineColor(const QColor& colour) {
    m_lineColor = colour;
    RepaintAll();
}

void THyDataGrid::SetArrowColor(const QColor& colour) {
    m_arrowColor = colour;
    for (THyHeaderButton* button : m_buttons) button->SetArrowColor(colour);
}

void THyDataGrid::SetHeaderFontName(const QString& name) {
    m_headerFont.setFamily(name);
    for (THyHeaderButton* button : m_buttons) button->setFont(m_headerFont);
}

void THyDataGrid::SetHeaderFontSize(int pointSize) {
    if (pointSize <= 0) return;
    m_headerFont.setPointSize(pointSize);
    for (THyHeaderButton* button : m_buttons) button->setFont(m_headerFont);
}

void THyDataGrid::ApplySkin(const QString& styleSheet) {
    m_skinSheet = styleSheet;
    m_scrollBar->setStyleSheet(styleSheet);
    for (THyHeaderButton* button : m_buttons) button->setStyleSheet(styleSheet);
    // The skin may give the scroll bar another width (see BarWidth), so the box and header are
    // laid out again.
    LayoutChildren();
}

// ------------------------------------------------------------------- table

TDataTable* THyDataGrid::Table() const {
    return m_model->Table();
}

void THyDataGrid::SetTable(TDataTable* table) {
    m_model->SetTable(table);
    Rebuild();
}

void THyDataGrid::Rebuild() {
    // The looks cache is dropped before layout, and the scroll is reset only after LayoutChildren
    // has set the new range.
    m_looks.clear();
    LayoutChildren();
    m_scrollBar->setValue(0);
    RepaintAll();
}

int THyDataGrid::RowCount() const {
    return m_model->rowCount();
}

bool THyDataGrid::IsSelected(int row) const {
    return m_model->IsSelected(row);
}

void THyDataGrid::SetCurrentRow(int row) {
    if (TDataTable* table = Table()) table->SetCurrentIndex(row);
}

void THyDataGrid::RepaintRow(int row) {
    // A negative row or one past the cell rows has no rectangle of its own, so the whole box is
    // invalidated.
    if (row < 0 || row >= CellRowCount())
        RepaintAll();
    else
        UpdateRows(row, row);
}

void THyDataGrid::RepaintAll() {
    m_box->update();
}

void THyDataGrid::UpdateRows(int first, int last) {
    const int pitch = Pitch();
    const int pos = ScrollPosition();
    // Example: pitch 15, position 40 and box height 100 show rows 2 to 9; a request for rows 0..20
    // shrinks to 2..9.
    const int firstShown = pos / pitch;
    const int lastShown = (pos + BoxHeight()) / pitch;
    first = std::max(first, firstShown);
    last = std::min(last, lastShown);
    if (first > last) return;
    // With cell borders a row's bottom line is the next row's top line, which
    // that row paints over anyway: leave it out, so that the next row is not
    // repainted too.
    const int top = first * pitch - pos;
    // Only the very last cell row keeps its bottom frame line inside the rectangle, since no row
    // below paints over it.
    const int bottomLine = last == CellRowCount() - 1 ? Overlap() : 0;
    m_box->update(QRect(0, top, BoxWidth(), (last - first + 1) * pitch + bottomLine));
}

void THyDataGrid::SelectRows(int mode, int a, int b) {
    TDataTable* table = Table();
    if (!table || mode < 0 || mode > 4) return;
    // Only mode 4 swaps, so its range works in either order; in mode 3 a = -1 matches no row and
    // clears all.
    if (mode == 4 && a > b) std::swap(a, b);
    // All row changes below are reported to the model within one bulk edit rather than one by one.
    const BulkEdit bulk(m_model);
    const int count = table->RowCount();
    for (int row = 0; row < count; ++row) {
        const bool selected = IsSelected(row);
        bool wanted = false;
        switch (mode) {
        case 0:
            wanted = false;
            break;
        case 1:
            wanted = true;
            break;
        case 2:
            wanted = !selected;
            break;
        case 3:
            wanted = row == a;
            break;
        default:
            wanted = row >= a && row <= b;
            break;
        }
        // Rows already in the wanted state are not touched, so an unchanged row raises no change.
        if (wanted != selected) m_model->SetSelected(row, wanted);
    }
}

void THyDataGrid::ScrollToRow(int row) {
    const int pitch = Pitch();
    const int pos = ScrollPosition();
    const int top = row * pitch;
    const bool above = top < pos;
    const bool below = top + m_rowHeight > pos + BoxHeight();
    if (!above && !below) return;
    // The row is placed five pitches below the top; for rows 0..4 the value is negative and the
    // scroll bar clamps it to 0.
    int value = (row - 5) * pitch;
    // Fewer than six rows in sight: the row must still end up in view.
    if (top + m_rowHeight > value + BoxHeight()) value = top + m_rowHeight - BoxHeight();
    m_scrollBar->setValue(value);
}

void THyDataGrid::MoveCurrentRow(bool up, bool& handled, bool needsFocus) {
    if (needsFocus && !hasFocus()) return;
    // handled is set before the table and range checks, so a key at either end of the table, or
    // with no table, still counts as handled.
    handled = true;
    TDataTable* table = Table();
    if (!table) return;
    const int current = table->CurrentIndex();
    const int pitch = Pitch();
    if (up) {
        if (current <= 0) return;
        const int row = current - 1;
        SetCurrentRow(row);
        SelectRows(3, row);
        // Moving up scrolls only when the new row's top is above the view, and then puts that top
        // at the view's top.
        if (row * pitch < ScrollPosition()) m_scrollBar->setValue(row * pitch);
    } else {
        if (current >= table->RowCount() - 1) return;
        const int row = current + 1;
        SetCurrentRow(row);
        SelectRows(3, row);
        // Example with borders: row height 16, pitch 15, box height 100, row 10: the row ends at
        // 166, so the value becomes 165 - 100 + 1 = 66.
        if (row * pitch + m_rowHeight > ScrollPosition() + BoxHeight())
            m_scrollBar->setValue((row + 1) * pitch - BoxHeight() + 1);
    }
}

void THyDataGrid::IdleUpdate() {
    // A drop line left behind when the pointer went elsewhere or the last
    // drag-over was refused.
    if (m_dropTargetRow >= 0 && m_dropTargetRow != m_dragSourceRow) {
        // Cursor position is taken from the screen, since no mouse event arrives here.
        const QPoint pointer = m_box->mapFromGlobal(QCursor::pos());
        if (!m_box->rect().contains(pointer) || m_lastDragRefused) SetDropTarget(-1, -1);
    }
    // Rows are placed when they are painted, so after a column resize no row
    // is left with old column positions: nothing more to align here.
}

// ------------------------------------------------------------------ layout

int THyDataGrid::BarWidth() const {
    // A skin's style sheet gives the bar its own width; unskinned it is 19.
    return m_scrollBar->testAttribute(Qt::WA_StyleSheet) ? m_scrollBar->sizeHint().width()
                                                         : kScrollBarWidth;
}

int THyDataGrid::LastColumnExtra() const {
    // With borders each of the count - 1 shared frame lines costs a pixel; the last column gets
    // them back so the columns still span the whole box.
    return m_cellBorders ? std::max(0, ColumnCount() - 1) : 0;
}

int THyDataGrid::ColumnLeft(int column) const {
    int left = 0;
    // With borders each column starts one pixel left of the previous one's end, so neighbouring
    // frames share their line.
    for (int c = 0; c < column; ++c) left += m_columns[size_t(c)].pixels - Overlap();
    return left;
}

int THyDataGrid::BoxWidth() const {
    return m_box->width();
}

int THyDataGrid::BoxHeight() const {
    return m_box->height();
}

int THyDataGrid::ScrollPosition() const {
    return m_scrollBar->value();
}

int THyDataGrid::CellRowCountFor(int boxHeight, bool roundUp) const {
    int fit = 0;
    if (m_cellBorders) {
        const int step = m_rowHeight - 1;
        if (boxHeight > 1) {
            // With borders n rows need n * step + 1 pixels. Example: row height 16, box height
            // 100: 99 / 15 gives 6, and the remainder 9 adds a seventh partly visible row when
            // rounding up.
            fit = (boxHeight - 1) / step;
            if (roundUp && m_roundUpRows && (boxHeight - 1) % step != 0) ++fit;
        }
    } else {
        fit = std::max(0, boxHeight) / m_rowHeight;
    }
    // The result is never below the table's row count, so all table rows are cells even when they
    // overflow the view.
    return std::max(fit, RowCount());
}

int THyDataGrid::CellRowCount() const {
    return CellRowCountFor(BoxHeight(), true);
}

int THyDataGrid::ContentHeightFor(int boxHeight) const {
    // A rounded-up last row only fills the view to its bottom; it is no
    // reason to scroll.
    const int rows = CellRowCountFor(boxHeight, false);
    // The extra Overlap is the last row's bottom frame line: 6 rows at pitch 15 with borders need
    // 91 pixels.
    return rows > 0 ? rows * Pitch() + Overlap() : 0;
}

void THyDataGrid::LayoutChildren() {
    const int headerHeight = m_headerShown ? kHeaderHeight : 0;
    const int boxHeight = std::max(0, height() - headerHeight);
    // The box height is computed before the bar is known, because the bar is placed beside the box
    // and not above it. Example: 20 rows at pitch 15 with borders in 100 pixels give a range of
    // 301 - 100 = 201.
    const int maxScroll = std::max(0, ContentHeightFor(boxHeight) - boxHeight);
    const bool barShown = maxScroll > 0;
    const int barWidth = barShown ? BarWidth() : 0;
    const int innerWidth = std::max(0, width() - barWidth);
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scrollBar->setVisible(barShown);
    m_headerStrip->setGeometry(0, 0, innerWidth, headerHeight);
    m_headerStrip->setVisible(m_headerShown);
    m_box->setGeometry(0, headerHeight, innerWidth, boxHeight);
    m_scrollBar->setSingleStep(Pitch());
    m_scrollBar->setPageStep(10 * Pitch());
    m_scrollBar->setRange(0, maxScroll);
    // Pixel widths are recomputed only when the inner width changes, so a height-only resize keeps
    // them.
    if (innerWidth != m_boxWidth) {
        m_boxWidth = innerWidth;
        ComputePixelWidths();
        RepaintAll();
    }
    LayoutHeaderButtons();
}

void THyDataGrid::ComputePixelWidths() {
    const int count = ColumnCount();
    if (count == 0) return;
    const int width = std::max(0, m_boxWidth);
    int used = 0;
    for (int c = 0; c + 1 < count; ++c) {
        Column& column = m_columns[size_t(c)];
        // Integer division truncates: 33 percent of 250 pixels is 82; the truncation remainders
        // all go to the last column.
        column.pixels = column.percent * width / 100;
        used += column.pixels;
    }
    m_columns.back().pixels = std::max(0, width - used);
}

void THyDataGrid::LayoutHeaderButtons() {
    const int count = ColumnCount();
    int left = 0;
    for (int c = 0; c < count; ++c) {
        const int pixels = m_columns[size_t(c)].pixels;
        // Buttons overlap by one pixel like bordered cells; the last is widened by count - 1 so
        // the header row ends at the inner width.
        const int width = c == count - 1 ? pixels + count - 1 : pixels;
        m_buttons[size_t(c)]->setGeometry(left, 0, width, kHeaderHeight);
        left += pixels - 1;
    }
}

QRect THyDataGrid::CellRect(int row, int column) const {
    return QRect(ColumnLeft(column), row * Pitch() - ScrollPosition(), ColumnWidth(column),
                 m_rowHeight);
}

std::pair<int, int> THyDataGrid::CellAt(const QPoint& pos) const {
    const int count = ColumnCount();
    const int rows = CellRowCount();
    if (count == 0 || rows == 0 || pos.x() < 0 || pos.y() < 0) return {-1, -1};
    const int y = pos.y() + ScrollPosition();
    // y is in content coordinates, so the row follows from the pitch alone.
    int row = y / Pitch();
    if (row >= rows) {
        // The last row's bottom frame lies one pitch below its top.
        if (y >= rows * Pitch() + Overlap()) return {-1, -1};
        row = rows - 1;
    }
    // Columns are searched from the right, so a pixel shared by two bordered columns belongs to
    // the right-hand one.
    for (int c = count - 1; c >= 0; --c) {
        const int left = ColumnLeft(c);
        if (pos.x() >= left) {
            if (pos.x() >= left + ColumnWidth(c)) return {-1, -1};
            return {row, c};
        }
    }
    return {-1, -1};
}

THyHeaderButton* THyDataGrid::HeaderButton(int column) const {
    if (column < 0 || column >= ColumnCount()) return nullptr;
    return m_buttons[size_t(column)];
}

QWidget* THyDataGrid::ScrollBox() const {
    return m_box;
}

void THyDataGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutChildren();
}

void THyDataGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Style and font changes can change the scroll bar's width, so the layout is redone.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        LayoutChildren();
        RepaintAll();
    }
}

void THyDataGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        bool handled = false;
        // With needsFocus false MoveCurrentRow always sets handled, so Up and Down never reach the
        // base class here.
        MoveCurrentRow(event->key() == Qt::Key_Up, handled, false);
        if (handled) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
