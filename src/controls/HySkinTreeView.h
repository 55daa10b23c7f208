#pragma once
// The category tree of the music page: a tree view over
// THyCategoryTreeModel that carries out the category changes of a category
// store (add, rename, move, delete, clear, counts, expanded states) and
// lets the user move a category by dragging it above, below or into another
// node. While a drag runs it draws a drop indicator (a band between nodes,
// a frame around the node dropped into), scrolls when the pointer rests at
// the top or bottom edge, and expands a collapsed node that the pointer
// rests on for half a second. It also takes drops of songs from a data grid
// and of audio files from a file manager onto a node, and opens its popup
// menu only over a node, which then is the context node.
//
// Drag handling is split into public steps (begin, drag over, drop, end) so
// that tests play drags without a window system; the Qt drag events call
// the same steps.

#include <QMenu>
#include <QPointer>
#include <QTreeView>

#include "HyCategoryStore.h"

#include <functional>
#include <memory>
#include <type_traits>

class QDrag;
class QTimer;
class THyCategoryTreeModel;

// Mime type of a category drag; its data is the dragged category row.
inline constexpr char kHyCategoryMimeType[] = "application/x-orbalume-category";

class THySkinTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int ScrollInterval = 50;
    static constexpr int ExpandInterval = 500;

    // What is being dragged over the tree.
    enum class TDragKind { None, Node, Songs, Files };
    // Where a node is dropped: above, below or into the target node.
    enum TDropMode : int { dmNone = 0, dmAbove = 1, dmBelow = 2, dmInto = 3 };

    explicit THySkinTreeView(QWidget* parent = nullptr);
    ~THySkinTreeView() override;

    // --- Data ---
    // Binds the store (not owned; null unbinds); loads nothing.
    void Bind(IHyCategoryStore* store);
    // Binds a library through the store its own side makes of it: a
    // MakeCategoryStore(library) declared beside the library's type (the
    // music library's is in MusicCategoryStore.h). The tree owns that store.
    template <class TLibrary,
              std::enable_if_t<!std::is_convertible_v<TLibrary*, IHyCategoryStore*>, int> = 0>
    void Bind(TLibrary* library) {
        if (library)
            BindOwned(MakeCategoryStore(library));
        else
            Bind(static_cast<IHyCategoryStore*>(nullptr));
    }
    // Closes an open name editor without taking its text and drops all
    // nodes and the store (before the store goes away).
    void Unbind();
    IHyCategoryStore* Store() const { return m_store; }
    THyCategoryTreeModel* Model() const { return m_model; }
    // Builds all nodes from the category table (top level down).
    void LoadNodes();
    // With reload: rebuilds all nodes. Then renews every node's text and
    // expands every node whose expanded cell is set.
    void Refresh(bool reload);
    // The node of a category row; invalid when none.
    QModelIndex FindNode(int row) const;
    // Count cell := rows of the loaded song table; renews the node's text.
    void UpdateCount(int row);
    // Adds a category after the context node's siblings or as its last child
    // (-1: at the top level) and selects it. Returns its row, -1 on failure.
    int AddCategory(int contextRow, const QString& name, bool asChild);
    // Deletes a category without children (the library's rule) and its node.
    bool DeleteCategory(int row);
    // Removes every song of the category and renews its node.
    bool ClearCategory(int row);
    // False when there is no node or it is already selected; otherwise
    // selects it (the change handler then runs) and returns true.
    bool SelectCategory(int row);
    // Expands the node (not its children); false when there is none.
    bool ExpandCategory(int row);
    // The names from the top-level ancestor down to the node, joined by " >> ".
    QString PathText(int row) const;
    // Every node's expanded state into its row's expanded cell.
    void StoreExpandedStates();
    // The category of the selected node; -1 when none.
    int SelectedRow() const;

    // --- Renaming ---
    // Starts the in-place editor on the context node (which is selected
    // first) or on the selected node, showing the plain name.
    void StartRename(bool context);
    bool Renaming() const;

    // --- Popup menu ---
    // Opened by a right click (or the menu key) over a node only.
    void SetPopupMenu(QMenu* menu) { m_popup = menu; }
    QMenu* PopupMenu() const { return m_popup; }
    // The node the menu was last opened over, drawn highlighted until
    // ClearContextHighlight().
    int ContextRow() const { return m_contextRow; }
    bool ContextHighlighted() const { return m_contextHighlight; }
    void ClearContextHighlight();
    // Opens the menu for the node at a viewport point; false (no menu) when
    // no node lies there or a drag runs.
    bool PopupAt(const QPoint& viewportPos, const QPoint& globalPos);

    // --- Drag and drop ---
    // Drag node := the selected node; starts the scroll timer.
    void BeginNodeDrag();
    // Stops the timers and forgets the indicator.
    void EndNodeDrag();
    // A drag over a viewport point; returns whether a drop there is accepted.
    bool DragOverAt(const QPoint& pos, TDragKind kind);
    // A drop at a viewport point. Songs and files go to the node's handlers;
    // a node is moved by the indicator's mode. False when refused.
    bool DropAt(const QPoint& pos, TDragKind kind, Qt::KeyboardModifiers modifiers,
                const QStringList& files = {}, QObject* source = nullptr);
    // The pointer left the tree during a drag.
    void DragLeft();
    // Mode for a pointer at y over a node whose row spans [top, bottom).
    static int DropModeFor(int y, int top, int bottom);
    // The audio files among the local files of a drop (".mp3", ".wma",
    // ".wav", any case), with the files of dropped folders (not their
    // sub-folders), in the order given.
    static QStringList AudioFilesOf(const QList<QUrl>& urls);

    bool NodeDragging() const { return m_dragRow >= 0; }
    int DragRow() const { return m_dragRow; }
    int IndicatorRow() const { return m_indicatorRow; }
    int IndicatorIndex() const { return m_indicatorIndex; }
    int IndicatorMode() const { return m_indicatorMode; }
    bool Accepted() const { return m_accepted; }
    int ExpandRow() const { return m_expandRow; }
    QTimer* ScrollTimer() const { return m_scrollTimer; }
    QTimer* ExpandTimer() const { return m_expandTimer; }
    // Modifiers of the last drop (a Ctrl key copies songs).
    Qt::KeyboardModifiers DropModifiers() const { return m_dropModifiers; }
    // Viewport rectangle of the drop indicator; empty when none.
    QRect IndicatorRect() const;
    // One tick of the scroll timer, with the pointer at a viewport point.
    void ScrollTick(const QPoint& pointer);
    // The expand timer's action.
    void ExpandTimerTimer();

    // Runs a node drag; by default QDrag::exec. Tests replace it.
    using TDragRunner = std::function<Qt::DropAction(QDrag& drag)>;
    void SetDragRunner(TDragRunner runner) { m_dragRunner = std::move(runner); }

    // --- Events (all optional) ---
    // A category drag over a node: dragged row, levels below it, target row,
    // mode; `accept` comes preset to true.
    std::function<void(int srcRow, int srcChildLevels, int desRow, int mode, bool& accept)>
        OnDragOverIsAccept;
    // A drag from another control (songs, files) over a node.
    std::function<void(int desRow, bool& accept)> OnDragOverIsAccept2;
    // A drop is done: the drag source (this tree when a category moved, the
    // data grid for songs), the moved category (-1 for songs) and the target.
    std::function<void(QObject* source, int srcRow, int desRow)> OnDragDropFinished;
    // Audio files dropped on a node.
    std::function<void(const QStringList& paths, int desRow)> OnFilesDropped;
    std::function<void()> OnDragStarting;
    std::function<void()> OnDragEnding;
    // The name editor closed (the name may have changed).
    std::function<void(int row)> OnEdited;
    // The selected node changed (not while the tree rebuilds itself).
    std::function<void(int row)> OnChange;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static TDragKind KindOf(const QMimeData* mime);
    void SetIndicator(int row, int index, int mode);
    void ClearIndicator();
    void ForgetExpand();
    // Rebuilds the nodes keeping the expanded nodes and the selection,
    // without raising OnChange.
    void ReloadKeepingState();
    void SelectSilently(int row);
    void BindOwned(std::unique_ptr<IHyCategoryStore> store);

    IHyCategoryStore* m_store = nullptr;
    // The store made by Bind(library), when the tree made it.
    std::unique_ptr<IHyCategoryStore> m_ownedStore;
    THyCategoryTreeModel* m_model = nullptr;
    QPointer<QMenu> m_popup;
    QTimer* m_scrollTimer = nullptr;
    QTimer* m_expandTimer = nullptr;
    TDragRunner m_dragRunner;

    int m_contextRow = -1;
    bool m_contextHighlight = false;
    bool m_silent = false;
    int m_dragRow = -1;
    TDragKind m_dragKind = TDragKind::None;
    int m_indicatorRow = -1;
    int m_indicatorIndex = -1;
    int m_indicatorMode = dmNone;
    bool m_accepted = false;
    int m_expandRow = -1;
    QPoint m_dragPos;
    bool m_dragInside = false;
    Qt::KeyboardModifiers m_dropModifiers;
};
