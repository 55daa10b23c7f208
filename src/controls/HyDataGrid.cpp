#include "HyDataGrid.h"

#include "HyDataGridAccessible.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kHeaderHeight = 18;
constexpr int kScrollBarWidth = 19;
constexpr int kMinColumnWidth = 30;
constexpr int kResizeZone = 9;
constexpr int kMinHeaderForResize = 160;
constexpr int kDragScrollMs = 50;
const QString kEllipsis = QStringLiteral("...");

QPointer<THyDataGrid> g_activeRowDrag;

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

// Parts of `text` split at `separator` as integers, when there are `count`
// of them and every one is an integer.
bool SplitIntegers(const QString& text, QChar separator, int count, std::vector<int>& values) {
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
    values = std::move(result);
    return true;
}

quint64 LookKey(int row, int column) {
    return (quint64(quint32(row)) << 32) | quint32(column);
}

// Ends a bulk edit of the model however the edit is left.
class BulkEdit {
public:
    explicit BulkEdit(THyDataGridModel* model) : m_model(model) { m_model->BeginBulkEdit(); }
    ~BulkEdit() { m_model->EndBulkEdit(); }
    BulkEdit(const BulkEdit&) = delete;
    BulkEdit& operator=(const BulkEdit&) = delete;

private:
    THyDataGridModel* m_model;
};

} // namespace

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

// ================================================================== THyCell

void THyCell::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
}

bool THyCell::TextCutOff() const {
    if (m_text.isEmpty()) return false;
    return QFontMetrics(m_font).horizontalAdvance(m_text) + m_marginLeft > m_width;
}

QString THyCell::ElideAtWord(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width) return text;
    const int dots = fm.horizontalAdvance(kEllipsis);
    if (dots >= width) return kEllipsis;
    // Longest run of whole words that leaves room for the dots.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    int best = 0;
    for (qsizetype pos = words.toNextBoundary(); pos > 0; pos = words.toNextBoundary()) {
        if (pos >= text.size()) break;
        int end = int(pos);
        while (end > 0 && text[end - 1].isSpace()) --end;
        if (end == 0) continue;
        if (fm.horizontalAdvance(text.left(end)) + dots > width) break;
        best = end;
    }
    if (best == 0) {
        // Not even the first word fits: cut it by characters.
        int low = 0;
        int high = int(text.size());
        while (low < high) {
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
    SetSize(rect.width(), rect.height());
    if (OnBeforePaint) OnBeforePaint(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!m_transparent) {
        painter.fillRect(rect, m_color);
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
        if (m_eraseTopBorder && rect.width() > 2) {
            painter.setPen(m_color);
            painter.drawLine(rect.left() + 1, rect.top(), rect.right() - 1, rect.top());
        }
    }
    if (!m_text.isEmpty()) {
        QRect textRect = rect;
        if (!(m_alignment & (Qt::AlignRight | Qt::AlignHCenter)))
            textRect.setLeft(textRect.left() + m_marginLeft);
        textRect.setRight(textRect.right() - m_marginRight);
        if (textRect.width() > 0) {
            painter.setFont(m_font);
            painter.setPen(m_fontColor);
            painter.drawText(textRect, int(m_alignment) | Qt::TextSingleLine,
                             ElideAtWord(m_text, m_font, textRect.width()));
        }
    }
    if (!m_picture.isNull()) {
        int x = 5;
        if (m_glyphAlignment & Qt::AlignRight)
            x = rect.width() - m_picture.width() - 3;
        else if (m_glyphAlignment & Qt::AlignHCenter)
            x = (rect.width() - m_picture.width()) / 2;
        const int y = (rect.height() - m_picture.height()) / 2;
        painter.drawPixmap(rect.left() + x, rect.top() + y, m_picture);
    }
    if (m_drawPointer) {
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
    painter.drawRect(r.adjusted(0, 0, -1, -1));

    constexpr int arrowRoom = 12;
    QRect textRect = r.adjusted(3, 0, -3, 0);
    if (m_arrowMode == 1 || m_arrowMode == 2) textRect.adjust(arrowRoom / 2, 0, -arrowRoom / 2, 0);
    const QFontMetrics fm(font());
    painter.setPen(m_textColor);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     fm.elidedText(text(), Qt::ElideRight, textRect.width()));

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

// ============================================================== THyDataGrid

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
    m_cell.OnBeforePaint = [this](THyCell* cell) { CellBeforePaint(cell); };

    connect(m_scrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTick(); });
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        const int dy = m_shownScroll - value;
        m_shownScroll = value;
        // With the focus frame drawn, moving the pixels would move the
        // frame's top and bottom lines with the rows.
        if (dy != 0 && hasFocus())
            m_box->update();
        else if (dy != 0)
            m_box->scroll(0, dy);
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                UpdateRows(topLeft.row(), bottomRight.row());
            });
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
    return g_activeRowDrag.data();
}

// --------------------------------------------------------------- settings

void THyDataGrid::SetCellBorders(bool value) {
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
    if (count < 0 || count == ColumnCount()) return;
    for (THyHeaderButton* button : m_buttons) delete button;
    m_buttons.clear();
    m_columns.assign(size_t(count), Column{});
    for (int c = 0; c < count; ++c) {
        m_columns[size_t(c)].percent = 100 / count;
        auto* button = new THyHeaderButton(m_headerStrip);
        button->SetTag(c);
        button->setFont(m_headerFont);
        button->SetArrowColor(m_arrowColor);
        if (!m_skinSheet.isEmpty()) button->setStyleSheet(m_skinSheet);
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
    const int extra = column == ColumnCount() - 1 ? LastColumnExtra() : 0;
    return m_columns[size_t(column)].pixels + extra;
}

void THyDataGrid::SetLeftMargins(const QString& text) {
    std::vector<int> values;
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
    const int firstShown = pos / pitch;
    const int lastShown = (pos + BoxHeight()) / pitch;
    first = std::max(first, firstShown);
    last = std::min(last, lastShown);
    if (first > last) return;
    // With cell borders a row's bottom line is the next row's top line, which
    // that row paints over anyway: leave it out, so that the next row is not
    // repainted too.
    const int top = first * pitch - pos;
    const int bottomLine = last == CellRowCount() - 1 ? Overlap() : 0;
    m_box->update(QRect(0, top, BoxWidth(), (last - first + 1) * pitch + bottomLine));
}

void THyDataGrid::SelectRows(int mode, int a, int b) {
    TDataTable* table = Table();
    if (!table || mode < 0 || mode > 4) return;
    if (mode == 4 && a > b) std::swap(a, b);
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
    int value = (row - 5) * pitch;
    // Fewer than six rows in sight: the row must still end up in view.
    if (top + m_rowHeight > value + BoxHeight()) value = top + m_rowHeight - BoxHeight();
    m_scrollBar->setValue(value);
}

void THyDataGrid::MoveCurrentRow(bool up, bool& handled, bool needsFocus) {
    if (needsFocus && !hasFocus()) return;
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
        if (row * pitch < ScrollPosition()) m_scrollBar->setValue(row * pitch);
    } else {
        if (current >= table->RowCount() - 1) return;
        const int row = current + 1;
        SetCurrentRow(row);
        SelectRows(3, row);
        if (row * pitch + m_rowHeight > ScrollPosition() + BoxHeight())
            m_scrollBar->setValue((row + 1) * pitch - BoxHeight() + 1);
    }
}

void THyDataGrid::IdleUpdate() {
    // A drop line left behind when the pointer went elsewhere or the last
    // drag-over was refused.
    if (m_dropTargetRow >= 0 && m_dropTargetRow != m_dragSourceRow) {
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
    return m_cellBorders ? std::max(0, ColumnCount() - 1) : 0;
}

int THyDataGrid::ColumnLeft(int column) const {
    int left = 0;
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
            fit = (boxHeight - 1) / step;
            if (roundUp && m_roundUpRows && (boxHeight - 1) % step != 0) ++fit;
        }
    } else {
        fit = std::max(0, boxHeight) / m_rowHeight;
    }
    return std::max(fit, RowCount());
}

int THyDataGrid::CellRowCount() const {
    return CellRowCountFor(BoxHeight(), true);
}

int THyDataGrid::ContentHeightFor(int boxHeight) const {
    // A rounded-up last row only fills the view to its bottom; it is no
    // reason to scroll.
    const int rows = CellRowCountFor(boxHeight, false);
    return rows > 0 ? rows * Pitch() + Overlap() : 0;
}

void THyDataGrid::LayoutChildren() {
    const int headerHeight = m_headerShown ? kHeaderHeight : 0;
    const int boxHeight = std::max(0, height() - headerHeight);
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
    int row = y / Pitch();
    if (row >= rows) {
        // The last row's bottom frame lies one pitch below its top.
        if (y >= rows * Pitch() + Overlap()) return {-1, -1};
        row = rows - 1;
    }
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
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        LayoutChildren();
        RepaintAll();
    }
}

void THyDataGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        bool handled = false;
        MoveCurrentRow(event->key() == Qt::Key_Up, handled, false);
        if (handled) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// ----------------------------------------------------------------- painting

void THyDataGrid::PrepareCell(THyCell& cell, int row, int column) {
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
    cell.SetEraseTopBorder(row == 0 && m_headerShown);
    cell.SetMarginLeft(col.margin);
    cell.SetMarginRight(0);
    cell.SetPicture(QPixmap());
    cell.SetMouseIn(row == m_hoverRow && column == m_hoverColumn);
}

void THyDataGrid::CellBeforePaint(THyCell* cell) {
    const quint64 key = LookKey(cell->RowIndex(), cell->ColIndex());
    if (!m_paintingEnabled) {
        // A column is being resized: paint as last time, without the page.
        const auto it = m_looks.constFind(key);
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
            OnCellPaint(cell);
        } catch (const std::exception&) {
        }
    }
    if (m_looks.size() > 4 * (CellRowCount() + 64) * std::max(1, ColumnCount())) m_looks.clear();
    m_looks.insert(key,
                   CellLook{cell->Text(), cell->Color(), cell->FontColor(), cell->DrawPointer()});
}

THyCell THyDataGrid::PaintedCell(int row, int column) {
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
    return cell.TextCutOff() ? cell.Text() : QString();
}

QRect THyDataGrid::DropLineRect(int row, int position) const {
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
    const int last = std::min(grid.CellRowCount() - 1, (clip.bottom() + pos) / pitch);
    for (int row = first; row <= last; ++row) {
        for (int c = 0; c < columns; ++c) {
            const QRect rect = grid.CellRect(row, c);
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
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (grid.m_dropTargetRow >= 0 && grid.m_dropTargetRow != grid.m_dragSourceRow) {
        // Yellow inverted over the rows, as the drop line always looked.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(grid.DropLineRect(grid.m_dropTargetRow, grid.m_dropPosition),
                         QColor(255, 255, 0));
    }
}

// -------------------------------------------------------------------- mouse

void THyGridBox::mousePressEvent(QMouseEvent* event) {
    const auto [row, column] = m_grid->CellAt(event->position().toPoint());
    if (row < 0) {
        m_grid->setFocus(Qt::MouseFocusReason);
        return;
    }
    m_grid->m_pressPos = event->position().toPoint();
    m_grid->m_pressRow = row;
    m_grid->m_pressColumn = column;
    m_grid->CellMouseDown(row, column, event->button(), event->modifiers(),
                          event->globalPosition().toPoint());
}

void THyGridBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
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
    QCoreApplication::sendEvent(m_grid->m_scrollBar, event);
}

bool THyGridBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [row, column] = m_grid->CellAt(help->pos());
        const QString hint = row >= 0 ? m_grid->CellHint(row, column) : QString();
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
            m_scrollTimer->start();
        }
    }
    if (OnCellMouseDown) OnCellMouseDown(&cell, button, modifiers, globalPos.x(), globalPos.y());
}

void THyDataGrid::CellMouseUp(int row, int column, Qt::MouseButton button) {
    const bool sameCell = row >= 0 && row == m_pressRow && column == m_pressColumn;
    m_pressRow = -1;
    m_pressColumn = -1;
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
    auto* drag = new QDrag(this);
    drag->setMimeData(m_model->mimeData(rows));
    QPointer<THyDataGrid> self(this);
    g_activeRowDrag = this;
    m_dragRunning = true;
    m_droppedHere = false;
    m_lastDragRefused = false;
    Qt::DropAction action = Qt::IgnoreAction;
    if (m_dragRunner) {
        action = m_dragRunner(*drag);
        drag->deleteLater();
    } else {
        action = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    }
    if (g_activeRowDrag == this) g_activeRowDrag = nullptr;
    if (!self) return;
    m_dragRunning = false;
    EndRowDrag(action, m_droppedHere);
}

void THyDataGrid::EndRowDrag(Qt::DropAction action, bool droppedHere) {
    m_scrollTimer->stop();
    m_dragPending = false;
    TDataTable* table = Table();
    // A drag that nobody accepted (or a press released without moving) ends
    // without a change.
    if (table && (droppedHere || action != Qt::IgnoreAction)) {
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
    if (row < 0 || row >= RowCount()) {
        m_lastDragRefused = true;
        SetDropTarget(-1, -1);
        return false;
    }
    m_lastDragRefused = false;
    const QRect rect = CellRect(row, column);
    SetDropTarget(row, pos.y() < rect.top() + rect.height() / 2 ? 1 : 2);
    return true;
}

void THyDataGrid::DragLeave() {
    SetDropTarget(-1, -1);
}

void THyDataGrid::SetDropTarget(int row, int position) {
    if (row == m_dropTargetRow && position == m_dropPosition) return;
    if (m_dropTargetRow >= 0 && m_dropTargetRow != m_dragSourceRow)
        m_box->update(DropLineRect(m_dropTargetRow, m_dropPosition));
    m_dropTargetRow = row;
    m_dropPosition = position;
    if (row >= 0 && row != m_dragSourceRow) m_box->update(DropLineRect(row, position));
}

void THyDataGrid::ScrollTimerTick() {
    if (m_scrollBar->isHidden()) return;
    const QPoint pointer = m_box->mapFromGlobal(QCursor::pos());
    if (pointer.y() < 0)
        m_scrollBar->setValue(m_scrollBar->value() - m_scrollBar->singleStep());
    else if (pointer.y() >= m_box->height())
        m_scrollBar->setValue(m_scrollBar->value() + m_scrollBar->singleStep());
}

void THyGridBox::dragEnterEvent(QDragEnterEvent* event) {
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
        m_grid->m_droppedHere = true;
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ------------------------------------------------------------------ header

bool THyDataGrid::InResizeZone(const THyHeaderButton* button, int x) const {
    if (m_boxWidth <= kMinHeaderForResize) return false;
    const int tag = button->Tag();
    return (x < kResizeZone && tag > 0) ||
           (x >= button->width() - kResizeZone && tag < ColumnCount() - 1);
}

bool THyDataGrid::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<THyHeaderButton*>(watched);
    if (!button || button->parentWidget() != m_headerStrip)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const int x = int(static_cast<QMouseEvent*>(event)->position().x());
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
    m_columns.back().pixels = headerWidth - used;
    LayoutHeaderButtons();

    const int pitch = Pitch();
    const int pos = ScrollPosition();
    m_laidOutFirst = std::max(0, pos / pitch - 2);
    m_laidOutLast = std::min(CellRowCount() - 1, (pos + BoxHeight()) / pitch + 2);
    RepaintAll();
}

void THyDataGrid::HeaderClicked(THyHeaderButton* button) {
    if (m_resizeColumn >= 0 || !(m_sortFlags & 1) || !OnHeaderClick) return;
    button->SetArrowMode(button->ArrowMode() == 1 ? 2 : 1);
    for (THyHeaderButton* other : m_buttons)
        if (other != button) other->SetArrowMode(0);
    OnHeaderClick(button);
    if (OnRowsChanged) OnRowsChanged(this);
    RepaintAll();
}
