/*
 * Shows a category tree whose nodes are row numbers of an IHyCategoryStore, served through
 * THyCategoryTreeModel, which maps store rows to model indexes and back. Edits go to the store
 * first, and the model is then renewed for that row. Selection changes reach OnChange unless
 * m_silent is set, which guards the internal rebuilds. Drags of the tree's own nodes, of grid rows
 * and of local files all pass through DragOverAt, which finds the target and the drop mode and
 * asks the page's accept handlers, and then through DropAt, which acts on the result. Two timers
 * scroll near the edges and open collapsed nodes while a drag hovers.
 */
#include "HySkinTreeView.h"

#include "HyCategoryTreeModel.h"
#include "HyDataGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace {

// The pointer within this many pixels of the top or bottom edge scrolls.
int EdgeMargin(int rowHeight) {
    // For example, a row height of 20 gives 10, and a row height of 12 gives the floor of 8.
    return std::max(8, rowHeight / 2);
}

// The suffix is lowered first, so "Song.MP3" counts as audio.
bool IsAudioName(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("mp3") || suffix == QLatin1String("wma") ||
           suffix == QLatin1String("wav");
}

// A small folder picture, closed or open, for the default images.
QPixmap FolderPixmap(bool open, const QColor& colour) {
    // Coordinates end in .5 so the one-pixel pen falls on whole pixels under antialiasing; the
    // open picture adds a lighter, slanted flap over the body.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawRect(QRectF(1.5, 3.5, 6, 2));
    p.drawRect(QRectF(1.5, 5.5, 13, 8));
    if (open) {
        p.setBrush(colour.lighter(125));
        const QPointF flap[] = {{1.5, 13.5}, {4.5, 8.5}, {15.5, 8.5}, {14.5, 13.5}};
        p.drawPolygon(flap, 4);
    }
    return pixmap;
}

} // namespace

// Auto scroll and the built-in drop indicator are off because ScrollTick and paintEvent do that
// work themselves.
THySkinTreeView::THySkinTreeView(QWidget* parent)
    : QTreeView(parent), m_model(new THyCategoryTreeModel(this)), m_scrollTimer(new QTimer(this)),
      m_expandTimer(new QTimer(this)) {
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoScroll(false);
    m_model->SetImages(
        {FolderPixmap(false, QColor(240, 200, 90)), FolderPixmap(true, QColor(240, 200, 90))});

    m_scrollTimer->setObjectName(QStringLiteral("ScrollTimer"));
    m_scrollTimer->setInterval(ScrollInterval);
    connect(m_scrollTimer, &QTimer::timeout, this, [this]() {
        // While a drag is over the view, the last drag position drives scrolling; otherwise the
        // live cursor position mapped into the viewport does.
        ScrollTick(m_dragInside ? m_dragPos : viewport()->mapFromGlobal(QCursor::pos()));
    });
    m_expandTimer->setObjectName(QStringLiteral("ExpandTimer"));
    m_expandTimer->setInterval(ExpandInterval);
    // A single shot, so each hover starts at most one expand.
    m_expandTimer->setSingleShot(true);
    connect(m_expandTimer, &QTimer::timeout, this, [this]() { ExpandTimerTimer(); });

    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Reports the store row of the new current node; rebuilds that set m_silent do not
                // reach the page.
                if (!m_silent && OnChange) OnChange(m_model->RowOf(current));
            });
}

THySkinTreeView::~THySkinTreeView() = default;

// --- Data ---

void THySkinTreeView::Bind(IHyCategoryStore* store) {
    // Releasing an owned store while another is bound: when the model still reads it, the model is
    // unbound first under m_silent, so no OnChange fires. The new store is only remembered here;
    // the model reads it at the next LoadNodes.
    if (m_ownedStore && store != m_ownedStore.get()) {
        // The nodes must not outlive the store they read.
        if (m_model->Store() == m_ownedStore.get()) {
            m_silent = true;
            m_model->Bind(nullptr);
            m_silent = false;
        }
        m_ownedStore.reset();
    }
    m_store = store;
}

void THySkinTreeView::BindOwned(std::unique_ptr<IHyCategoryStore> store) {
    // Bind runs before the new store is taken over, so any earlier owned store is unbound and
    // freed while the new one is not yet in m_ownedStore.
    IHyCategoryStore* bound = store.get();
    Bind(bound);
    m_ownedStore = std::move(store);
}

void THySkinTreeView::Unbind() {
    // A running node drag is ended first, so its timers, indicator and drag callbacks are finished
    // before the store goes away.
    if (m_dragRow >= 0) EndNodeDrag();
    m_silent = true;
    m_model->SetEditRow(-1);
    reset();
    m_store = nullptr;
    m_model->Bind(nullptr);
    // The owned store is freed only after the model has let go of it.
    m_ownedStore.reset();
    m_contextRow = -1;
    m_silent = false;
}

void THySkinTreeView::LoadNodes() {
    m_silent = true;
    // Rebinding rebuilds the nodes; m_silent keeps the current index changes it causes from
    // reaching OnChange.
    m_model->Bind(m_store);
    m_silent = false;
}

// Only opens nodes the store marks as expanded; nodes that are already open stay open even when
// the store says closed.
void THySkinTreeView::Refresh(bool reload) {
    if (reload) LoadNodes();
    if (!m_store) return;
    m_model->RenewAllTexts();
    for (int row : m_model->RowsInOrder())
        if (m_store->IsExpanded(row)) expand(m_model->IndexOfRow(row));
}

QModelIndex THySkinTreeView::FindNode(int row) const {
    return m_model->IndexOfRow(row);
}

void THySkinTreeView::UpdateCount(int row) {
    if (!m_store) return;
    m_store->UpdateCount(row);
    m_model->RenewText(row);
}

// The store chooses where the new row goes. When the model finds no node for it, the row is still
// returned but nothing is selected; otherwise the new node becomes current, which does fire
// OnChange.
int THySkinTreeView::AddCategory(int contextRow, const QString& name, bool asChild) {
    if (!m_store) return -1;
    const int row = m_store->AddCategory(name, contextRow, asChild);
    if (row < 0) return -1;
    const QModelIndex node = m_model->AddNode(row);
    if (!node.isValid()) return row;
    if (node.parent().isValid()) expand(node.parent());
    setCurrentIndex(node);
    scrollTo(node);
    return row;
}

// The model loses the node only when the store agreed to delete it; a context row pointing at it
// is dropped so the menu cannot act on a removed node.
bool THySkinTreeView::DeleteCategory(int row) {
    if (!m_store || !m_store->DeleteCategory(row)) return false;
    m_model->RemoveNode(row);
    if (m_contextRow == row) m_contextRow = -1;
    return true;
}

bool THySkinTreeView::ClearCategory(int row) {
    if (!m_store) return false;
    // The node text is renewed even when clearing fails, so it always shows what the store holds.
    const bool ok = m_store->ClearCategory(row);
    m_model->RenewText(row);
    return ok;
}

bool THySkinTreeView::SelectCategory(int row) {
    const QModelIndex node = m_model->IndexOfRow(row);
    // False for an unknown row or the node already current; OnChange only fires when the selection
    // really moves.
    if (!node.isValid() || node == currentIndex()) return false;
    setCurrentIndex(node);
    scrollTo(node);
    return true;
}

bool THySkinTreeView::ExpandCategory(int row) {
    const QModelIndex node = m_model->IndexOfRow(row);
    if (!node.isValid()) return false;
    expand(node);
    return true;
}

// Walks from the node up to the root, putting each name in front, for example "Music >> Rock >>
// Ballads".
QString THySkinTreeView::PathText(int row) const {
    if (!m_store) return {};
    QStringList names;
    for (QModelIndex node = m_model->IndexOfRow(row); node.isValid(); node = node.parent())
        names.prepend(m_store->CategoryName(m_model->RowOf(node)));
    return names.join(QStringLiteral(" >> "));
}

// Writes back only the flags that differ from the view.
void THySkinTreeView::StoreExpandedStates() {
    if (!m_store) return;
    for (int row : m_model->RowsInOrder()) {
        const bool expanded = isExpanded(m_model->IndexOfRow(row));
        if (m_store->IsExpanded(row) != expanded) m_store->SetExpanded(row, expanded);
    }
}

int THySkinTreeView::SelectedRow() const {
    return m_model->RowOf(currentIndex());
}

// --- Renaming ---

void THySkinTreeView::StartRename(bool context) {
    // From the context menu, the right-clicked node is made current first; SetEditRow is set
    // before edit() so the model serves that row for editing, and closeEditor clears it again.
    const int row = context ? m_contextRow : SelectedRow();
    const QModelIndex node = m_model->IndexOfRow(row);
    if (!node.isValid()) return;
    if (context) setCurrentIndex(node);
    m_model->SetEditRow(row);
    scrollTo(node);
    edit(node);
}

bool THySkinTreeView::Renaming() const {
    return state() == QAbstractItemView::EditingState;
}

// The edited row is read before SetEditRow(-1) clears it. OnEdited fires whenever an edit was
// started, whatever the end hint.
void THySkinTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTreeView::closeEditor(editor, hint);
    // The name is read-only again; the node shows its count once more.
    const int edited = m_model->EditRow();
    m_model->SetEditRow(-1);
    const int row = SelectedRow();
    if (row >= 0) UpdateCount(row);
    if (OnEdited && edited >= 0) OnEdited(edited);
}

void THySkinTreeView::keyPressEvent(QKeyEvent* event) {
    // F2 renames the selected node, as in file managers.
    if (event->key() == Qt::Key_F2 && state() != QAbstractItemView::EditingState) {
        StartRename(false);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void THySkinTreeView::mousePressEvent(QMouseEvent* event) {
    // A right click only opens the menu: the selection (the category shown)
    // stays; the node under the pointer is highlighted as the context node.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

// --- Popup menu ---

bool THySkinTreeView::PopupAt(const QPoint& viewportPos, const QPoint& globalPos) {
    // No menu while a drag is running or when no menu is set, and none over empty space.
    if (!m_popup || m_dragKind != TDragKind::None || m_dragRow >= 0) return false;
    const QModelIndex node = indexAt(viewportPos);
    if (!node.isValid()) return false;
    m_contextRow = m_model->RowOf(node);
    // The highlight stays until ClearContextHighlight is called.
    m_contextHighlight = true;
    viewport()->update();
    m_popup->popup(globalPos);
    return true;
}

void THySkinTreeView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint pos = event->pos();
    QPoint global = event->globalPos();
    // For the menu key, the menu opens under the current node, 8 px in from its left edge. A mouse
    // position arrives in view coordinates and is mapped to the viewport, because indexAt works in
    // viewport coordinates.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid()) {
        // The menu key opens the menu of the selected node.
        const QRect rect = visualRect(currentIndex());
        pos = rect.center();
        global = viewport()->mapToGlobal(QPoint(rect.left() + 8, rect.bottom()));
    } else {
        pos = viewport()->mapFrom(this, event->pos());
    }
    PopupAt(pos, global);
    event->accept();
}

void THySkinTreeView::ClearContextHighlight() {
    if (!m_contextHighlight) return;
    m_contextHighlight = false;
    viewport()->update();
}

void THySkinTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The context node and the node a drop goes into are drawn as selected.
    const int row = m_model->RowOf(index);
    // Only the option copy is marked selected; the real selection model is untouched.
    if ((m_contextHighlight && row == m_contextRow) ||
        (m_indicatorMode == dmInto && row == m_indicatorRow)) {
        QStyleOptionViewItem highlighted(option);
        highlighted.state |= QStyle::State_Selected;
        QTreeView::drawRow(painter, highlighted, index);
        return;
    }
    QTreeView::drawRow(painter, option, index);
}

// --- Drag and drop ---

THySkinTreeView::TDragKind THySkinTreeView::KindOf(const QMimeData* mime) {
    // Checked in this order: a category drag wins over grid rows, and grid rows win over URLs. One
    // local URL is enough to count as files.
    if (!mime) return TDragKind::None;
    if (mime->hasFormat(QLatin1String(kHyCategoryMimeType))) return TDragKind::Node;
    if (mime->hasFormat(QLatin1String(kHyGridRowsMimeType))) return TDragKind::Songs;
    if (mime->hasUrls())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) return TDragKind::Files;
    return TDragKind::None;
}

// A folder contributes only its own files, sorted by name; subfolders are not entered, and names
// without an audio suffix are skipped.
QStringList THySkinTreeView::AudioFilesOf(const QList<QUrl>& urls) {
    QStringList files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir dir(path);
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                if (IsAudioName(name)) files << dir.absoluteFilePath(name);
        } else if (info.isFile() && IsAudioName(path)) {
            files << info.absoluteFilePath();
        }
    }
    return files;
}

// For example, a top of 0 and a bottom of 21 give thirds of 7: y below 7 is above, y over 14 is
// below, and the rest is into.
int THySkinTreeView::DropModeFor(int y, int top, int bottom) {
    const int third = (bottom - top) / 3;
    if (y < top + third) return dmAbove;
    if (y > bottom - third) return dmBelow;
    return dmInto;
}

// The dragged row is the current node. The scroll timer runs for the whole drag, including while
// the pointer is outside the tree.
void THySkinTreeView::BeginNodeDrag() {
    m_dragRow = SelectedRow();
    m_dragKind = TDragKind::Node;
    ClearIndicator();
    m_accepted = false;
    ForgetExpand();
    m_scrollTimer->start();
    if (OnDragStarting) OnDragStarting();
}

void THySkinTreeView::EndNodeDrag() {
    m_scrollTimer->stop();
    ForgetExpand();
    ClearIndicator();
    m_dragRow = -1;
    m_dragKind = TDragKind::None;
    m_dragInside = false;
    viewport()->update();
    if (OnDragEnding) OnDragEnding();
}

void THySkinTreeView::ForgetExpand() {
    m_expandRow = -1;
    m_expandTimer->stop();
}

void THySkinTreeView::SetIndicator(int row, int index, int mode) {
    // Repaints only when something changed, since this runs on every drag move.
    if (m_indicatorRow == row && m_indicatorIndex == index && m_indicatorMode == mode) return;
    m_indicatorRow = row;
    m_indicatorIndex = index;
    m_indicatorMode = mode;
    viewport()->update();
}

void THySkinTreeView::ClearIndicator() {
    SetIndicator(-1, -1, dmNone);
}

// Stores the pointer for ScrollTick and sets m_accepted, which ScrollTick reads, before any early
// return.
bool THySkinTreeView::DragOverAt(const QPoint& pos, TDragKind kind) {
    m_accepted = false;
    m_dragPos = pos;
    m_dragInside = true;
    const QModelIndex node = indexAt(pos);
    if (!node.isValid() || kind == TDragKind::None) {
        ClearIndicator();
        return false;
    }
    const int row = m_model->RowOf(node);
    // Only a node with children that is shown closed may be opened by hovering.
    const bool collapsedParent = m_model->rowCount(node) > 0 && !isExpanded(node);

    if (kind != TDragKind::Node) {
        // Songs or files: any node may take them; hovering anywhere over a
        // collapsed node opens it after a while.
        bool accept = true;
        // The page may refuse the target row by clearing accept.
        if (OnDragOverIsAccept2) OnDragOverIsAccept2(row, accept);
        if (!accept) {
            ClearIndicator();
            return false;
        }
        // The timer restarts only when the hovered node changes, so staying over one node lets it
        // run out.
        if (m_expandRow != row) {
            ForgetExpand();
            if (collapsedParent) {
                m_expandRow = row;
                m_expandTimer->start();
            }
        }
        m_accepted = true;
        SetIndicator(row, m_model->AbsoluteIndex(node), dmInto);
        return true;
    }

    // A category: never onto itself or below itself.
    if (m_dragRow < 0 || !m_store || m_store->IsInSubtree(row, m_dragRow)) {
        ForgetExpand();
        ClearIndicator();
        return false;
    }
    const QRect rect = visualRect(node);
    const int mode = DropModeFor(pos.y(), rect.top(), rect.top() + rect.height());
    bool accept = true;
    if (OnDragOverIsAccept)
        OnDragOverIsAccept(m_dragRow, m_model->LevelsBelow(m_model->IndexOfRow(m_dragRow)), row,
                           mode, accept);
    if (!accept) {
        ForgetExpand();
        ClearIndicator();
        return false;
    }
    m_accepted = true;
    const int absolute = m_model->AbsoluteIndex(node);
    // Same node and same mode as before: the expand timer keeps running.
    if (absolute == m_indicatorIndex && mode == m_indicatorMode) return true;
    ForgetExpand();
    // Only a drop into a closed parent opens it.
    if (mode == dmInto && collapsedParent) {
        m_expandRow = row;
        m_expandTimer->start();
    }
    SetIndicator(row, absolute, mode);
    return true;
}

void THySkinTreeView::DragLeft() {
    m_dragInside = false;
    ForgetExpand();
    // The tree's own node drag continues after leaving, so the scroll timer can keep following the
    // cursor; a foreign drag is forgotten.
    if (m_dragKind != TDragKind::Node) {
        // A drag from another control ends here as far as the tree knows.
        m_scrollTimer->stop();
        m_dragKind = TDragKind::None;
    }
    ClearIndicator();
}

bool THySkinTreeView::DropAt(const QPoint& pos, TDragKind kind, Qt::KeyboardModifiers modifiers,
                             const QStringList& files, QObject* source) {
    // A last DragOverAt at the drop point fixes the target and mode, which are copied before
    // ClearIndicator resets them.
    m_dropModifiers = modifiers;
    const bool accepted = DragOverAt(pos, kind);
    const int target = m_indicatorRow;
    const int mode = m_indicatorMode;
    ForgetExpand();
    ClearIndicator();
    if (kind != TDragKind::Node) {
        m_scrollTimer->stop();
        m_dragKind = TDragKind::None;
    }
    if (!accepted || target < 0) return false;

    switch (kind) {
    case TDragKind::Songs:
        // Songs carry no node row, so -1 goes as the moved row, with the source that sent them.
        if (OnDragDropFinished) OnDragDropFinished(source, -1, target);
        return true;
    case TDragKind::Files:
        if (OnFilesDropped) OnFilesDropped(files, target);
        return true;
    case TDragKind::Node: {
        const int moved = m_dragRow;
        // The drop mode passes to the store as a THyNodeDrop. After a move, the tree is rebuilt
        // with its open nodes and selection kept, and the moved node is scrolled into view.
        if (!m_store->MoveCategory(moved, target, static_cast<THyNodeDrop>(mode))) return false;
        ReloadKeepingState();
        if (mode == dmInto) expand(m_model->IndexOfRow(target));
        scrollTo(m_model->IndexOfRow(moved));
        if (OnDragDropFinished) OnDragDropFinished(this, moved, target);
        return true;
    }
    case TDragKind::None:
        break;
    }
    return false;
}

// Open nodes and the selection are recorded by store row before the reload, because the old model
// indexes no longer hold afterwards.
void THySkinTreeView::ReloadKeepingState() {
    QSet<int> expanded;
    for (int row : m_model->RowsInOrder())
        if (isExpanded(m_model->IndexOfRow(row))) expanded.insert(row);
    const int selected = SelectedRow();
    m_silent = true;
    m_model->Reload();
    for (int row : m_model->RowsInOrder())
        if (expanded.contains(row)) expand(m_model->IndexOfRow(row));
    SelectSilently(selected);
    m_silent = false;
}

void THySkinTreeView::SelectSilently(int row) {
    // The previous flag is put back, so a caller that is already silent stays silent.
    const bool silent = m_silent;
    m_silent = true;
    const QModelIndex node = m_model->IndexOfRow(row);
    if (node.isValid()) setCurrentIndex(node);
    m_silent = silent;
}

void THySkinTreeView::ScrollTick(const QPoint& pointer) {
    // During a node drag, the band goes once the pointer is off every node or the last check
    // refused the spot.
    if (m_dragKind == TDragKind::Node && m_indicatorIndex >= 0 &&
        (!indexAt(pointer).isValid() || !m_accepted))
        ClearIndicator();
    QScrollBar* bar = verticalScrollBar();
    if (!bar || !bar->isVisible()) return;
    // Moves one scroll step per tick while the pointer lies within the edge margin, which is taken
    // from the height of the first row.
    const int margin = EdgeMargin(sizeHintForRow(0));
    if (pointer.y() < margin && bar->value() > bar->minimum())
        bar->setValue(bar->value() - 1);
    else if (pointer.y() > viewport()->height() - margin && bar->value() < bar->maximum())
        bar->setValue(bar->value() + 1);
}

void THySkinTreeView::ExpandTimerTimer() {
    m_expandTimer->stop();
    // The row is cleared before expand, so a new hover can arm the timer again.
    const QModelIndex node = m_model->IndexOfRow(m_expandRow);
    m_expandRow = -1;
    if (node.isValid()) expand(node);
    viewport()->update();
}

// For into, the node's own rectangle. For above or below, a 3 px band centred on the node's top or
// bottom edge, starting after the indentation. For example, a node at level 1 with an indentation
// of 20 starts at x 40.
QRect THySkinTreeView::IndicatorRect() const {
    const QModelIndex node = m_model->IndexOfRow(m_indicatorRow);
    if (!node.isValid() || m_indicatorMode == dmNone) return {};
    const QRect text = visualRect(node);
    if (text.isEmpty()) return {};
    if (m_indicatorMode == dmInto) return text;
    int level = 0;
    for (QModelIndex p = node.parent(); p.isValid(); p = p.parent()) ++level;
    const int left = indentation() * (level + 1);
    const int y = m_indicatorMode == dmAbove ? text.top() : text.top() + text.height();
    return QRect(left, y - 1, viewport()->width() - left, 3);
}

void THySkinTreeView::paintEvent(QPaintEvent* event) {
    // The indicator is drawn over the rows after the base paint.
    QTreeView::paintEvent(event);
    const QRect rect = IndicatorRect();
    if (rect.isEmpty()) return;
    QPainter painter(viewport());
    const QColor colour = palette().color(QPalette::Highlight).darker(130);
    if (m_indicatorMode == dmInto) {
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(1, 1, -1, -1));
    } else {
        painter.fillRect(rect, colour);
        // Small end marks make the band easy to see over any skin.
        painter.fillRect(QRect(rect.left(), rect.top() - 2, 2, rect.height() + 4), colour);
    }
}

void THySkinTreeView::startDrag(Qt::DropActions) {
    // No drag while renaming or without a current node.
    if (!currentIndex().isValid() || state() == QAbstractItemView::EditingState) return;
    BeginNodeDrag();
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kHyCategoryMimeType), QByteArray::number(m_dragRow));
    drag->setMimeData(mime);
    // The nested loop of exec or of the runner may destroy the view; the QPointer stops
    // EndNodeDrag from touching it then.
    QPointer<THySkinTreeView> self(this);
    if (m_dragRunner) {
        // A drag runner replaces exec; the drag object is then freed later.
        m_dragRunner(*drag);
        drag->deleteLater();
    } else {
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    }
    if (self) EndNodeDrag();
}

void THySkinTreeView::dragEnterEvent(QDragEnterEvent* event) {
    const TDragKind kind = KindOf(event->mimeData());
    // A category drag from another tree is not ours to take.
    if (kind == TDragKind::None || (kind == TDragKind::Node && m_dragRow < 0)) {
        event->ignore();
        return;
    }
    if (kind != TDragKind::Node) {
        m_dragKind = kind;
        m_scrollTimer->start();
    }
    m_dragInside = true;
    event->acceptProposedAction();
}

void THySkinTreeView::dragMoveEvent(QDragMoveEvent* event) {
    const TDragKind kind = KindOf(event->mimeData());
    if (kind == TDragKind::None || (kind == TDragKind::Node && m_dragRow < 0)) {
        event->ignore();
        return;
    }
    if (DragOverAt(event->position().toPoint(), kind)) {
        // Files are copied, songs are copied when Ctrl is held, and everything else moves.
        if (kind == TDragKind::Files)
            event->setDropAction(Qt::CopyAction);
        else if (kind == TDragKind::Songs && (event->modifiers() & Qt::ControlModifier))
            event->setDropAction(Qt::CopyAction);
        else
            event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void THySkinTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    DragLeft();
    event->accept();
}

void THySkinTreeView::dropEvent(QDropEvent* event) {
    const TDragKind kind = KindOf(event->mimeData());
    QStringList files;
    if (kind == TDragKind::Files) files = AudioFilesOf(event->mimeData()->urls());
    QObject* source = event->source();
    // For songs, the grid running the row drag is named as the source in place of the event's
    // source.
    if (kind == TDragKind::Songs && THyDataGrid::ActiveRowDrag())
        source = THyDataGrid::ActiveRowDrag();
    if (DropAt(event->position().toPoint(), kind, event->modifiers(), files, source)) {
        event->setDropAction(kind == TDragKind::Songs && (event->modifiers() & Qt::ControlModifier)
                                 ? Qt::CopyAction
                                 : (kind == TDragKind::Files ? Qt::CopyAction : Qt::MoveAction));
        event->accept();
    } else {
        event->ignore();
    }
}
