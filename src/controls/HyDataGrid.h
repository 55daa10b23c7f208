#pragma once
// The list control of the task page and the music page: one TDataTable shown
// as rows of cells under a header of column buttons.
//
// THyDataGrid is a virtualised view over THyDataGridModel: only the rows in
// sight are painted, each cell through one THyCell that is filled by the
// page's cell-paint handler just before it paints. The grid keeps no state of
// its own about rows: the selection is a bool cell of every table row (the
// selection column) and the current row is the table's current row.
//
// Below the table's last row the grid shows blank rows down to the bottom of
// the view; they are cells too (their row index is at least the table's row
// count) and a click on one clears the selection.
//
// Widths are kept as percentages of the list width ("get widths" gives them
// back as text for the settings) and turned into pixels on every resize; the
// user resizes columns by dragging either edge of a header button.
//
// Rows are reordered by dragging: the drag is a QDrag carrying
// kHyGridRowsMimeType, so other controls (the category tree) can take the
// dragged rows too. While a row drag runs, ActiveRowDrag() names its grid.

#include "HyDataGridModel.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QDrag;
class QPainter;
class QScrollBar;
class QTimer;
class THyDataGrid;
class THyGridBox;

// One cell of the grid as it is about to paint: where it is, and the text and
// colours the page gives it. The grid hands the same object to the cell-paint
// handler for every cell; it is valid only during the call.
class THyCell {
public:
    THyCell() = default;

    int RowIndex() const { return m_rowIndex; }
    void SetRowIndex(int row) { m_rowIndex = row; }
    int ColIndex() const { return m_colIndex; }
    void SetColIndex(int column) { m_colIndex = column; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetSize(int width, int height);

    QString Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    // Background colour.
    QColor Color() const { return m_color; }
    void SetColor(const QColor& colour) { m_color = colour; }
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& colour) { m_fontColor = colour; }
    QFont Font() const { return m_font; }
    void SetFont(const QFont& font) { m_font = font; }
    // A transparent cell paints only its text, picture and pointer.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value) { m_transparent = value; }
    // Horizontal and vertical placement of the text.
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

    QColor ColorHighLight() const { return m_colorHighLight; }
    void SetColorHighLight(const QColor& colour) { m_colorHighLight = colour; }
    QColor ColorShadow() const { return m_colorShadow; }
    void SetColorShadow(const QColor& colour) { m_colorShadow = colour; }
    // A 1-pixel 3-D frame: top and left in ColorHighLight, bottom and right in ColorShadow.
    bool DrawBorder() const { return m_drawBorder; }
    void SetDrawBorder(bool value) { m_drawBorder = value; }
    // Without a frame: a line in ColorShadow along the top, else along the bottom.
    bool DrawTop() const { return m_drawTop; }
    void SetDrawTop(bool value) { m_drawTop = value; }
    bool DrawBottom() const { return m_drawBottom; }
    void SetDrawBottom(bool value) { m_drawBottom = value; }
    // The blue triangle that marks a row (the song playing).
    bool DrawPointer() const { return m_drawPointer; }
    void SetDrawPointer(bool value) { m_drawPointer = value; }
    // Paints over the top frame line so that it does not double the header's border.
    bool EraseTopBorder() const { return m_eraseTopBorder; }
    void SetEraseTopBorder(bool value) { m_eraseTopBorder = value; }
    // MarginLeft applies to left-aligned text only.
    int MarginLeft() const { return m_marginLeft; }
    void SetMarginLeft(int pixels) { m_marginLeft = pixels; }
    int MarginRight() const { return m_marginRight; }
    void SetMarginRight(int pixels) { m_marginRight = pixels; }
    // Placement of the picture: Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment GlyphAlignment() const { return m_glyphAlignment; }
    void SetGlyphAlignment(Qt::Alignment alignment) { m_glyphAlignment = alignment; }
    QPixmap Picture() const { return m_picture; }
    void SetPicture(const QPixmap& picture) { m_picture = picture; }
    // The mouse pointer is over the cell.
    bool MouseIn() const { return m_mouseIn; }
    void SetMouseIn(bool value) { m_mouseIn = value; }
    QString Hint() const { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }

    // Raised first thing in Paint(): the place to set text and colours.
    std::function<void(THyCell* sender)> OnBeforePaint;

    // Paints the cell into `rect`, which has the cell's size.
    void Paint(QPainter& painter, const QRect& rect);
    // The text does not fit the cell (counting MarginLeft).
    bool TextCutOff() const;
    // `text` cut to `width` pixels: the longest run of whole words followed
    // by "...", or of characters when not even the first word fits.
    static QString ElideAtWord(const QString& text, const QFont& font, int width);

private:
    int m_rowIndex = -1;
    int m_colIndex = -1;
    int m_width = 65;
    int m_height = 17;
    QString m_text;
    QColor m_color{Qt::white};
    QColor m_fontColor{Qt::black};
    QFont m_font;
    bool m_transparent = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    QColor m_colorHighLight{128, 128, 128};
    QColor m_colorShadow{128, 128, 128};
    bool m_drawBorder = true;
    bool m_drawTop = false;
    bool m_drawBottom = false;
    bool m_drawPointer = false;
    bool m_eraseTopBorder = false;
    int m_marginLeft = 0;
    int m_marginRight = 0;
    Qt::Alignment m_glyphAlignment = Qt::AlignLeft;
    QPixmap m_picture;
    bool m_mouseIn = false;
    QString m_hint;
};

// A column button of the grid's header: caption, a sort arrow and a tag that
// holds the column index. Its colours are properties so that a skin's style
// sheet can set them (qproperty-faceColor and so on); the object name is
// "toolbutton2", the skin element of these buttons.
class THyHeaderButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QColor faceColor READ FaceColor WRITE SetFaceColor)
    Q_PROPERTY(QColor textColor READ TextColor WRITE SetTextColor)
    Q_PROPERTY(QColor borderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(QColor arrowColor READ ArrowColor WRITE SetArrowColor)
public:
    explicit THyHeaderButton(QWidget* parent = nullptr);

    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // 0 no arrow, 1 ascending (pointing up), 2 descending (pointing down).
    int ArrowMode() const { return m_arrowMode; }
    void SetArrowMode(int mode);

    QColor FaceColor() const { return m_faceColor; }
    void SetFaceColor(const QColor& colour);
    QColor TextColor() const { return m_textColor; }
    void SetTextColor(const QColor& colour);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor& colour);
    QColor ArrowColor() const { return m_arrowColor; }
    void SetArrowColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_tag = 0;
    int m_arrowMode = 0;
    QColor m_faceColor{244, 245, 249};
    QColor m_textColor{47, 48, 69};
    QColor m_borderColor{201, 204, 218};
    QColor m_arrowColor{128, 128, 128};
};

class THyDataGrid : public QWidget {
    Q_OBJECT
public:
    explicit THyDataGrid(QWidget* parent = nullptr);
    ~THyDataGrid() override;

    // --- Configuration, in the order the pages apply it ---
    // Cells draw a 1-pixel frame; neighbouring frames overlap by one pixel.
    bool CellBorders() const { return m_cellBorders; }
    void SetCellBorders(bool value);
    // With cell borders: a partly visible last row gets a cell row too.
    bool RoundUpRows() const { return m_roundUpRows; }
    void SetRoundUpRows(bool value);
    int SelectionColumn() const;
    void SetSelectionColumn(int column);
    // Ctrl and Shift presses extend the selection only when set.
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool value) { m_multiSelect = value; }
    int RowHeight() const { return m_rowHeight; }
    // Also sets the scroll bar's single step (one row) and page step (ten rows).
    void SetRowHeight(int pixels);
    int ColumnCount() const { return int(m_columns.size()); }
    // Ignored below 0 or when unchanged; makes one header button per column.
    void SetColumnCount(int count);
    // Texts split at "."; applied only when there is one part per column.
    void SetCaptions(const QString& text);
    QString Caption(int column) const;
    // Integer percentages split at "."; applied only with one part per column
    // ("60.28.0"). The last column always takes the rest of the width.
    void SetWidths(const QString& text);
    // The percentages of all columns but the last, each followed by ".", then "0".
    QString GetWidths() const;
    int ColumnPercent(int column) const;
    // Width of the column in pixels as laid out (the last column's extra included).
    int ColumnWidth(int column) const;
    // Pixels split at ","; one part per column.
    void SetLeftMargins(const QString& text);
    int LeftMargin(int column) const;
    // 0 left, 1 right, 2 centred, split at ","; one part per column.
    void SetAlignments(const QString& text);
    int ColumnAlignment(int column) const;
    // Bit 0 automatic sorting (header clicks act only when set), bit 1
    // ascending, bit 2 descending. With bit 0 the column's button shows the
    // arrow of bit 1 and every other button none.
    void SetSortIndicator(int flags, int column);
    int SortFlags() const { return m_sortFlags; }
    bool HeaderShown() const { return m_headerShown; }
    void ShowHeader(bool show);
    // Frame colour of every cell.
    QColor LineColor() const { return m_lineColor; }
    void SetLineColor(const QColor& colour);
    QColor ArrowColor() const { return m_arrowColor; }
    void SetArrowColor(const QColor& colour);
    void SetHeaderFontName(const QString& name);
    void SetHeaderFontSize(int pointSize);
    // A skin style sheet for the scroll bar and the header buttons.
    void ApplySkin(const QString& styleSheet);
    // The drop line is painted with the rows; kept for the pages' set-up order.
    void AcquireCanvas() {}
    void ReleaseCanvas() {}

    // --- The table ---
    TDataTable* Table() const;
    // Binds the table (null unbinds), rebuilds and repaints. The table must
    // outlive the binding: unbind or free the grid before freeing the table.
    void SetTable(TDataTable* table);
    THyDataGridModel* Model() const { return m_model; }
    // Rows for the table, scrolled to the top, scroll range renewed.
    void Rebuild();
    // Repaints that row; a row outside the cell rows repaints all.
    void RepaintRow(int row);
    // Selection column of all rows: 0 clear, 1 set, 2 invert, 3 only row a,
    // 4 the rows from a to b inclusive (either order), the others cleared.
    void SelectRows(int mode, int a = -1, int b = -1);
    // Scrolls so that row r shows, five rows below the top, when it is out of sight.
    void ScrollToRow(int row);
    // The Up and Down keys: moves the current row (and the selection) by one.
    // Does nothing when `needsFocus` is set and the grid has no focus;
    // otherwise `handled` is set, also at either end of the table.
    void MoveCurrentRow(bool up, bool& handled, bool needsFocus);
    // Called from the application's idle time while the grid's page is shown.
    void IdleUpdate();
    QScrollBar* ScrollBar() const { return m_scrollBar; }

    // --- State ---
    // Rows of cells: the rows that fit the view, at least the table's rows.
    int CellRowCount() const;
    int ScrollPosition() const;
    int Pitch() const { return m_rowHeight - Overlap(); }
    int Overlap() const { return m_cellBorders ? 1 : 0; }
    // Cell rectangle in the coordinates of the scroll box.
    QRect CellRect(int row, int column) const;
    // Row and column of the cell at a point of the scroll box; -1, -1 when none.
    std::pair<int, int> CellAt(const QPoint& pos) const;
    // The text of a cell whose text is cut off, else empty.
    QString CellHint(int row, int column);
    // The cell as it paints now: text, colours and pointer as the cell-paint
    // handler sets them. A cell outside the cell rows comes back blank.
    THyCell PaintedCell(int row, int column);
    THyHeaderButton* HeaderButton(int column) const;
    QWidget* ScrollBox() const;
    QWidget* HeaderStrip() const { return m_headerStrip; }
    int DragSourceRow() const { return m_dragSourceRow; }
    int DropTargetRow() const { return m_dropTargetRow; }
    // 1 above the target row's middle, 2 below.
    int DropPosition() const { return m_dropPosition; }
    // Cleared while a column is being resized: cells then paint as they last did.
    bool PaintingEnabled() const { return m_paintingEnabled; }
    int ResizeColumn() const { return m_resizeColumn; }
    // First and last cell row re-placed at the last column resize.
    std::pair<int, int> LaidOutRange() const { return {m_laidOutFirst, m_laidOutLast}; }
    // The grid whose row drag is running, if any.
    static THyDataGrid* ActiveRowDrag();

    // --- Events (all optional) ---
    // A mouse press on a cell, before and after the grid acted on it; x and y
    // are screen coordinates.
    std::function<void(THyCell* cell, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                       int y)>
        OnCellMouseDownBefore;
    std::function<void(THyCell* cell, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                       int y)>
        OnCellMouseDown;
    // Click and double click on a cell of a table row.
    std::function<void(THyCell* cell)> OnCellClick;
    std::function<void(THyCell* cell)> OnCellDblClick;
    // A cell is about to paint: set its text, Color, FontColor and DrawPointer.
    std::function<void(THyCell* cell)> OnCellPaint;
    // A press is about to start a row drag; clear `allow` to prevent it.
    std::function<void(THyCell* cell, bool& allow)> OnMayDrag;
    // Rows were moved by a drop, or a header click was handled.
    std::function<void(THyDataGrid* sender)> OnRowsChanged;
    // A header button passed the click rules; its arrow mode is already switched.
    std::function<void(THyHeaderButton* button)> OnHeaderClick;

    // Runs a row drag and returns its result; by default QDrag::exec. Tests
    // replace it to play drag events without a window system.
    using TDragRunner = std::function<Qt::DropAction(QDrag& drag)>;
    void SetDragRunner(TDragRunner runner) { m_dragRunner = std::move(runner); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class THyGridBox;

    struct Column {
        QString caption;
        int percent = 0;
        int pixels = 0;
        int margin = 0;
        int alignment = 0;
    };
    // What a cell painted last, for repaints while painting is disabled.
    struct CellLook {
        QString text;
        QColor color;
        QColor fontColor;
        bool drawPointer = false;
    };

    bool InResizeZone(const THyHeaderButton* button, int x) const;
    int BarWidth() const;
    int LastColumnExtra() const;
    int ColumnLeft(int column) const;
    int BoxWidth() const;
    int BoxHeight() const;
    int CellRowCountFor(int boxHeight, bool roundUp) const;
    int ContentHeightFor(int boxHeight) const;
    int RowCount() const;
    void LayoutChildren();
    void ComputePixelWidths();
    void LayoutHeaderButtons();
    void UpdateScrollRange();
    void UpdateRows(int first, int last);
    void RepaintAll();
    void PrepareCell(THyCell& cell, int row, int column);
    void CellBeforePaint(THyCell* cell);
    bool IsSelected(int row) const;
    void SetCurrentRow(int row);

    // Mouse on the scroll box.
    void CellMouseDown(int row, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                       const QPoint& globalPos);
    void CellMouseUp(int row, int column, Qt::MouseButton button);
    void CellDoubleClick(int row, int column);
    void CellHover(int row, int column);
    void StartRowDrag();
    void EndRowDrag(Qt::DropAction action, bool droppedHere);
    void MoveSelectedRows(int target, int position);
    bool DragOver(const QPoint& pos, const QMimeData* mime);
    void DragLeave();
    void SetDropTarget(int row, int position);
    QRect DropLineRect(int row, int position) const;
    void ScrollTimerTick();

    // Header buttons.
    void HeaderMouseMove(THyHeaderButton* button, int x);
    bool HeaderMousePress(THyHeaderButton* button, int x);
    void HeaderResizeTo(int x);
    void HeaderClicked(THyHeaderButton* button);

    THyDataGridModel* m_model = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QWidget* m_headerStrip = nullptr;
    THyGridBox* m_box = nullptr;
    QTimer* m_scrollTimer = nullptr;
    std::vector<THyHeaderButton*> m_buttons;
    std::vector<Column> m_columns;
    THyCell m_cell;
    QHash<quint64, CellLook> m_looks;

    bool m_cellBorders = false;
    bool m_roundUpRows = true;
    bool m_multiSelect = false;
    int m_rowHeight = 16;
    QColor m_lineColor{240, 240, 240};
    QColor m_arrowColor{128, 128, 128};
    QFont m_headerFont;
    bool m_headerShown = false;
    int m_sortFlags = 0;
    bool m_paintingEnabled = true;
    int m_boxWidth = -1;
    int m_shownScroll = 0;
    QString m_skinSheet;

    int m_dragSourceRow = -1;
    int m_dropTargetRow = -1;
    int m_dropPosition = -1;
    bool m_dragPending = false;
    bool m_dragRunning = false;
    bool m_droppedHere = false;
    bool m_lastDragRefused = false;
    QPoint m_pressPos;
    int m_pressRow = -1;
    int m_pressColumn = -1;
    int m_hoverRow = -1;
    int m_hoverColumn = -1;
    TDragRunner m_dragRunner;

    int m_resizeColumn = -1;
    int m_resizeStartX = -1;
    int m_resizeStartWidth = -1;
    bool m_resizeLeftEdge = false;
    int m_laidOutFirst = 0;
    int m_laidOutLast = -1;
};
