/*
 * Tests the category tree view bound to a music library. Each fixture loads a library from a
 * temporary folder, binds a shown tree view to it, and then drives the view through its direct
 * hooks (DragOverAt, DropAt, PopupAt, StartRename) rather than through real mouse drags.
 * Assertions check both the view's nodes and the library table (Parent, Children, CategoryName,
 * IsExpanded), so every change made in the view must also reach the table. Node drags run in the
 * order BeginNodeDrag, DragOverAt, DropAt, EndNodeDrag. The On... callbacks record what the view
 * reports to its owner and let the owner refuse a drop.
 */
#include "HySkinTreeView.h"

#include "HyCategoryTreeModel.h"
#include "HyDataTable.h"
#include "MusicCategoryStore.h"
#include "MusicLibrary.h"
#include "SongReadJob.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "QtTestApp.h"
#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Lets googletest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The default library: "C35" (row 0) with the children "C36" (1) and "C37"
// (2), then the top-level categories "C38" (3) to "C44" (9).
struct TreeFixture {
    // Declared first so it is destroyed last, after the library and tree that use its files.
    QTemporaryDir dir;
    std::unique_ptr<TMusicLibrary> library;
    // Declared after the library so the view is destroyed before the library it is bound to.
    std::unique_ptr<THySkinTreeView> tree;

    TreeFixture() {
        // The widget application must exist before any widget is built.
        TestWidgetApp();
        TMusicLibraryConfig config;
        config.dataFolder = dir.path() + u'/';
        config.dataFileKey = QStringLiteral("TreeKey");
        // Maps each message entry to "C<entry>", which is where the default names come from: entry
        // 35 gives "C35".
        config.msgText = [](int, int entry) { return QStringLiteral("C%1").arg(entry); };
        // Reports success for every file without reading it, so no real audio is needed.
        config.reader = [](const QString&, TMusicFileInfo&) { return true; };
        library = std::make_unique<TMusicLibrary>(config);
        // The library is loaded before Bind and LoadNodes, so the view sees the ten default
        // categories.
        library->LoadLibrary();
        tree = std::make_unique<THySkinTreeView>();
        tree->resize(220, 400);
        tree->Bind(library.get());
        tree->LoadNodes();
        tree->show();
        // Pumps events until the tree is shown, so visualRect, which Point relies on, has real
        // geometry.
        EXPECT_TRUE(ServeUntil([this] { return tree->isVisible(); }));
    }

    // Returns a viewport point in the given row's node, 5 px in from the left, in the chosen
    // vertical band.
    QPoint Point(int row, int part) const {
        const QRect r = tree->visualRect(tree->FindNode(row));
        // part 0: upper third, 1: middle, 2: lower third
        const int y = part == 0 ? r.top() + 1 : part == 1 ? r.center().y() : r.bottom() - 1;
        return QPoint(r.left() + 5, y);
    }

    // Adds count songs with distinct paths in one call; the node text changes only after
    // UpdateCount.
    void AddSongs(int category, int count) {
        std::vector<TReadSong> songs;
        for (int i = 0; i < count; ++i) {
            TReadSong song;
            song.path = QStringLiteral("/music/%1/%2.mp3").arg(category).arg(i);
            song.info.format = QStringLiteral("MP3");
            songs.push_back(song);
        }
        library->AddReadSongs(category, songs);
    }
};

TEST(CategoryTree, LoadsTheNodesInTreeOrderWithPathsAndCounts) {
    TreeFixture f;
    THyCategoryTreeModel* model = f.tree->Model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->NodeCount(), 10);
    // Eight top-level rows: C35 plus the seven categories C38 to C44. Its two children live under
    // row 0.
    EXPECT_EQ(model->rowCount(), 8);
    // Depth-first order: parent 0, then its children 1 and 2, then 3 to 9.
    EXPECT_EQ(model->RowsInOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(model->AbsoluteIndex(f.tree->FindNode(3)), 3);
    // Node 0 has one level below it, because its children have none.
    EXPECT_EQ(model->LevelsBelow(f.tree->FindNode(0)), 1);
    // Ancestor names are joined with " >> ".
    EXPECT_EQ(f.tree->PathText(2), "C35 >> C37");
    EXPECT_EQ(f.tree->PathText(4), "C39");

    // A node with no songs shows its bare name, with songs name(count).
    f.AddSongs(4, 12);
    f.tree->UpdateCount(4);
    EXPECT_EQ(f.tree->FindNode(4).data().toString(), "C39(12)");
    EXPECT_EQ(f.tree->FindNode(5).data().toString(), "C40");
    // The path never carries the counts.
    EXPECT_EQ(f.tree->PathText(4), "C39");
}

// DropModeFor(y, top, bottom) gives 1 for above, 3 for into and 2 for below. With 0 to 18, y 5 is
// the last upper pixel, 6 to 12 are the middle, and 13 is the first lower pixel.
TEST(CategoryTree, DropModeFollowsTheThirdsOfTheRow) {
    // Row from 0 to 18: a third is 6 pixels.
    const struct {
        int y;
        int mode;
    } cases[] = {{0, 1}, {5, 1}, {6, 3}, {12, 3}, {13, 2}, {17, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(THySkinTreeView::DropModeFor(c.y, 0, 18), c.mode) << "y " << c.y;
}

TEST(CategoryTree, DraggingACategoryMovesItAboveBelowOrIntoTheTarget) {
    const struct {
        const char* name;
        int drag;
        int target;
        int part;
        int parent;
        // Expected Children(parent) in order; a parent of -1 means the top level.
        std::vector<int> siblings;
    } cases[] = {
        {"above a top-level node", 3, 0, 0, -1, {3, 0, 4, 5, 6, 7, 8, 9}},
        {"into a node: its last child", 3, 0, 1, 0, {1, 2, 3}},
        {"below the last child: its last sibling", 5, 2, 2, 0, {1, 2, 5}},
        {"below a middle child", 4, 1, 2, 0, {1, 4, 2}},
        {"a child out to the top level", 1, 9, 2, -1, {0, 3, 4, 5, 6, 7, 8, 9, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so earlier moves do not change later cases.
        TreeFixture f;
        // Expanded so that child rows 1 and 2 have visual rects that Point can aim at.
        f.tree->expandAll();
        f.tree->SelectCategory(c.drag);
        // -2 differs from every valid row and from -1, which proves the callback actually ran.
        int finishedSrc = -2;
        int finishedDes = -2;
        QObject* source = nullptr;
        f.tree->OnDragDropFinished = [&](QObject* s, int src, int des) {
            source = s;
            finishedSrc = src;
            finishedDes = des;
        };
        f.tree->BeginNodeDrag();
        ASSERT_TRUE(
            f.tree->DragOverAt(f.Point(c.target, c.part), THySkinTreeView::TDragKind::Node));
        // Part 0 maps to mode 1 (above), 1 to mode 3 (into) and 2 to mode 2 (below).
        EXPECT_EQ(f.tree->IndicatorMode(), c.part == 0 ? 1 : c.part == 1 ? 3 : 2);
        EXPECT_FALSE(f.tree->IndicatorRect().isEmpty());
        ASSERT_TRUE(
            f.tree->DropAt(f.Point(c.target, c.part), THySkinTreeView::TDragKind::Node, {}));
        f.tree->EndNodeDrag();
        // The move must reach the library table, not only the view's nodes.
        EXPECT_EQ(f.library->Parent(c.drag), c.parent);
        EXPECT_EQ(f.library->Children(c.parent), c.siblings);
        // The nodes follow the table, and the moved node stays selected.
        EXPECT_EQ(f.tree->FindNode(c.drag).parent(), f.tree->FindNode(c.parent));
        EXPECT_EQ(f.tree->SelectedRow(), c.drag);
        EXPECT_EQ(source, f.tree.get());
        EXPECT_EQ(finishedSrc, c.drag);
        EXPECT_EQ(finishedDes, c.target);
        // -1 means the drop indicator was cleared after the drop.
        EXPECT_EQ(f.tree->IndicatorIndex(), -1);
    }
}

TEST(CategoryTree, ACategoryIsNeverDroppedOnItselfOrItsDescendants) {
    TreeFixture f;
    f.tree->expandAll();
    f.tree->SelectCategory(0);
    f.tree->BeginNodeDrag();
    // Every third of node 0 and of its children 1 and 2 is refused.
    for (int target : {0, 1, 2}) {
        for (int part : {0, 1, 2}) {
            EXPECT_FALSE(
                f.tree->DragOverAt(f.Point(target, part), THySkinTreeView::TDragKind::Node))
                << "target " << target << " part " << part;
            EXPECT_EQ(f.tree->IndicatorIndex(), -1);
            EXPECT_TRUE(f.tree->IndicatorRect().isEmpty());
        }
    }
    // Dropping is refused as well, and the table keeps its original shape.
    EXPECT_FALSE(f.tree->DropAt(f.Point(1, 1), THySkinTreeView::TDragKind::Node, {}));
    EXPECT_EQ(f.library->Parent(0), -1);
    EXPECT_EQ(f.library->Children(0), (std::vector<int>{1, 2}));

    // The owner may refuse a drop, too; the indicator then goes.
    f.tree->OnDragOverIsAccept = [](int, int levels, int des, int mode, bool& accept) {
        // levels is LevelsBelow of the dragged node 0, which is 1.
        EXPECT_EQ(levels, 1);
        // Refuses only a drop into node 3, so a drop above node 3 stays accepted.
        accept = !(des == 3 && mode == 3);
    };
    EXPECT_TRUE(f.tree->DragOverAt(f.Point(3, 0), THySkinTreeView::TDragKind::Node));
    EXPECT_FALSE(f.tree->DragOverAt(f.Point(3, 1), THySkinTreeView::TDragKind::Node));
    EXPECT_EQ(f.tree->IndicatorIndex(), -1);
    // Empty space below the nodes refuses.
    EXPECT_FALSE(f.tree->DragOverAt(QPoint(5, 390), THySkinTreeView::TDragKind::Node));
    f.tree->EndNodeDrag();
}

TEST(CategoryTree, HoveringOverACollapsedNodeExpandsItAfterHalfASecond) {
    TreeFixture f;
    const QModelIndex parent = f.tree->FindNode(0);
    ASSERT_FALSE(f.tree->isExpanded(parent));

    // A category over the upper or lower third: no expansion.
    f.tree->SelectCategory(3);
    f.tree->BeginNodeDrag();
    // For a category drag, the upper and lower thirds mean above or below, so they must not arm
    // the expand timer.
    for (int part : {0, 2}) {
        f.tree->DragOverAt(f.Point(0, part), THySkinTreeView::TDragKind::Node);
        EXPECT_EQ(f.tree->ExpandRow(), -1);
        EXPECT_FALSE(f.tree->ExpandTimer()->isActive());
    }
    // Over the middle: expanded when the timer's 500 ms are up, not at once
    // (a loaded machine makes it later; a coarse timer may fire up to 5 %
    // early, and both clocks round to whole milliseconds, so the bound
    // leaves room below 475 ms).
    QElapsedTimer since;
    since.start();
    f.tree->DragOverAt(f.Point(0, 1), THySkinTreeView::TDragKind::Node);
    EXPECT_EQ(f.tree->ExpandRow(), 0);
    EXPECT_EQ(f.tree->ExpandTimer()->interval(), 500);
    EXPECT_TRUE(f.tree->ExpandTimer()->isActive());
    EXPECT_FALSE(f.tree->isExpanded(parent));
    // Runs the event loop until the timer's slot expands the node.
    ASSERT_TRUE(ServeUntil([&] { return f.tree->isExpanded(parent); }));
    EXPECT_GE(since.elapsed(), 450);
    EXPECT_FALSE(f.tree->ExpandTimer()->isActive());
    f.tree->EndNodeDrag();

    // Songs: anywhere over the node, the upper third included.
    f.tree->collapse(parent);
    f.tree->DragOverAt(f.Point(0, 0), THySkinTreeView::TDragKind::Songs);
    EXPECT_EQ(f.tree->ExpandRow(), 0);
    // Calls the timer's slot directly instead of waiting the 500 ms.
    f.tree->ExpandTimerTimer();
    EXPECT_TRUE(f.tree->isExpanded(parent));
    // Ends the hover of the songs drag.
    f.tree->DragLeft();
}

TEST(CategoryTree, SongsAndFilesDroppedOnANodeGoToTheirHandlers) {
    TreeFixture f;
    QObject grid;
    int songTarget = -1;
    QObject* songSource = nullptr;
    f.tree->OnDragDropFinished = [&](QObject* source, int src, int des) {
        EXPECT_EQ(src, -1);
        songSource = source;
        songTarget = des;
    };
    QStringList files;
    int fileTarget = -1;
    f.tree->OnFilesDropped = [&](const QStringList& paths, int des) {
        files = paths;
        fileTarget = des;
    };
    // Arguments are point, kind, modifiers, file paths and the drag source. A songs drop moves no
    // category, so src is -1.
    EXPECT_TRUE(f.tree->DropAt(f.Point(4, 0), THySkinTreeView::TDragKind::Songs,
                               Qt::ControlModifier, {}, &grid));
    EXPECT_EQ(songTarget, 4);
    EXPECT_EQ(songSource, &grid);
    // The modifiers of the last drop are kept for the owner to read.
    EXPECT_TRUE(f.tree->DropModifiers() & Qt::ControlModifier);
    EXPECT_TRUE(f.tree->DropAt(f.Point(5, 1), THySkinTreeView::TDragKind::Files, {},
                               {QStringLiteral("/a.mp3")}));
    EXPECT_EQ(fileTarget, 5);
    EXPECT_EQ(files, QStringList{QStringLiteral("/a.mp3")});
    // The owner's refusal holds.
    f.tree->OnDragOverIsAccept2 = [](int des, bool& accept) { accept = des != 6; };
    EXPECT_FALSE(f.tree->DropAt(f.Point(6, 1), THySkinTreeView::TDragKind::Songs, {}));
}

TEST(CategoryTree, AudioFilesOfADropKeepTheOrderAndSkipOtherFiles) {
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + QStringLiteral("/album/sub"));
    for (const char* name : {"album/b.MP3", "album/a.wav", "album/notes.txt", "album/.hidden.mp3",
                             "album/sub/deep.mp3", "one.wma", "cover.jpg"}) {
        QFile file(root + u'/' + QString::fromLatin1(name));
        // Opening for writing creates each file empty.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QList<QUrl> urls = {QUrl::fromLocalFile(root + QStringLiteral("/one.wma")),
                              QUrl::fromLocalFile(root + QStringLiteral("/cover.jpg")),
                              QUrl::fromLocalFile(root + QStringLiteral("/album")),
                              QUrl(QStringLiteral("https://example.org/x.mp3"))};
    EXPECT_EQ(THySkinTreeView::AudioFilesOf(urls),
              (QStringList{root + QStringLiteral("/one.wma"), root + QStringLiteral("/album/a.wav"),
                           root + QStringLiteral("/album/b.MP3")}));
}

TEST(CategoryTree, RenamingAcceptsOneToThirtyCharacters) {
    const struct {
        QString name;
        bool accepted;
    } cases[] = {{QString(), false},
                 {QString(31, u'x'), false},
                 {QString(30, u'y'), true},
                 {QStringLiteral("Jazz"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        TreeFixture f;
        // Songs are added so the node reads "C38(2)", which shows that the editor strips the
        // count.
        f.AddSongs(3, 2);
        f.tree->UpdateCount(3);
        f.tree->SelectCategory(3);
        f.tree->StartRename(false);
        ASSERT_TRUE(f.tree->Renaming());
        auto* editor = f.tree->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // The editor shows the plain name, without the count.
        EXPECT_EQ(editor->text(), "C38");
        editor->setText(c.name);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return commits the edit; renaming may end later, so events are served until it does.
        EXPECT_TRUE(ServeUntil([&] { return !f.tree->Renaming(); }));
        // A refused name leaves the old name in the table.
        const QString expected = c.accepted ? c.name : QStringLiteral("C38");
        EXPECT_EQ(f.library->CategoryName(3), expected);
        EXPECT_EQ(f.tree->FindNode(3).data().toString(), expected + QStringLiteral("(2)"));
        // Read-only again: the node takes no editor until renaming starts.
        EXPECT_FALSE(f.tree->Model()->flags(f.tree->FindNode(3)) & Qt::ItemIsEditable);
    }
}

TEST(CategoryTree, PopupOpensOnlyOverANodeAndHighlightsIt) {
    TreeFixture f;
    QMenu menu;
    f.tree->SetPopupMenu(&menu);
    // Empty space below the nodes gives no menu and no context row.
    EXPECT_FALSE(f.tree->PopupAt(QPoint(5, 390), QPoint()));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(f.tree->ContextRow(), -1);

    // The right button leaves the selection alone.
    f.tree->SelectCategory(2);
    // A full right click on row 5 while row 2 is selected.
    QTest::mousePress(f.tree->viewport(), Qt::RightButton, {}, f.Point(5, 1));
    QTest::mouseRelease(f.tree->viewport(), Qt::RightButton, {}, f.Point(5, 1));
    EXPECT_EQ(f.tree->SelectedRow(), 2);
    // Closes the menu in case the right click opened it.
    menu.close();
    // PopupAt takes the viewport point and the global position for the menu.
    EXPECT_TRUE(f.tree->PopupAt(f.Point(5, 1), f.tree->mapToGlobal(f.Point(5, 1))));
    EXPECT_EQ(f.tree->ContextRow(), 5);
    EXPECT_TRUE(f.tree->ContextHighlighted());
    menu.close();
    f.tree->ClearContextHighlight();
    EXPECT_FALSE(f.tree->ContextHighlighted());

    // No menu while a category is dragged.
    f.tree->SelectCategory(3);
    f.tree->BeginNodeDrag();
    EXPECT_FALSE(f.tree->PopupAt(f.Point(5, 1), QPoint()));
    f.tree->EndNodeDrag();
}

TEST(CategoryTree, AddDeleteSelectAndExpandedStates) {
    TreeFixture f;
    std::vector<int> changes;
    f.tree->OnChange = [&](int row) { changes.push_back(row); };

    // A new sibling goes after the context node's siblings and is selected.
    const int added = f.tree->AddCategory(1, QStringLiteral("New"), false);
    EXPECT_EQ(added, 10);
    EXPECT_EQ(f.library->Children(0), (std::vector<int>{1, 2, 10}));
    EXPECT_EQ(f.tree->SelectedRow(), 10);
    EXPECT_EQ(changes.back(), 10);
    // true adds the new category as a child of the context row.
    const int child = f.tree->AddCategory(10, QStringLiteral("Child"), true);
    EXPECT_EQ(f.library->Parent(child), 10);
    EXPECT_EQ(f.tree->PathText(child), "C35 >> New >> Child");

    // Returns false when nothing changes, and also for an unknown row such as 99.
    EXPECT_FALSE(f.tree->SelectCategory(child)); // already selected
    EXPECT_TRUE(f.tree->SelectCategory(4));
    EXPECT_FALSE(f.tree->SelectCategory(99));

    // Only a category without children goes.
    EXPECT_FALSE(f.tree->DeleteCategory(10));
    EXPECT_TRUE(f.tree->DeleteCategory(child));
    EXPECT_FALSE(f.tree->FindNode(child).isValid());
    // 11 is the ten defaults plus "New"; the deleted child no longer counts.
    EXPECT_EQ(f.tree->Model()->NodeCount(), 11);

    // Expanded states go into the table and come back on refresh.
    f.tree->collapseAll();
    EXPECT_TRUE(f.tree->ExpandCategory(0));
    // Writes the view's expanded flags into the library table.
    f.tree->StoreExpandedStates();
    EXPECT_TRUE(f.library->IsExpanded(0));
    EXPECT_FALSE(f.library->IsExpanded(10));
    // A second view bound to the same table gets its expanded states back from Refresh.
    THySkinTreeView other;
    other.Bind(f.library.get());
    other.LoadNodes();
    other.Refresh(false);
    EXPECT_TRUE(other.isExpanded(other.FindNode(0)));
    EXPECT_FALSE(other.isExpanded(other.FindNode(10)));
}

} // namespace
