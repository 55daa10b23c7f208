// The music page's menus: categories, songs, "More" (adding files and
// folders, clearing the list) and the play mode.

#include "MusicForm.h"
#include "MusicFormParts.h"

#include "Global.h"
#include "HyCategoryTreeModel.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyFileUtils.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySkinTreeView.h"
#include "HyStdCtrls.h"
#include "HySysUtils.h"
#include "LazyIcon.h"
#include "MusicCategoryStore.h"
#include "MusicLibrary.h"
#include "MusicSettings.h"
#include "Settings.h"
#include "TableCells.h"
#include "SongInfoLines.h"
#include "SongReadJob.h"
#include "SongSearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

using namespace MusicPage;

// Builds the category, song, "More" and play-mode menus; only the last two are attached to buttons
// here. pmType, pmSong and pmPlayMode run their Popup method on aboutToShow, so enabled and
// checked states are set just before each showing. Every action reaches its handler through a
// lambda.
void TfrmMusic::CreateMenus() {
    pmType = new QMenu(this);
    pmType->setObjectName(QStringLiteral("pmType"));
    muTypeNew = pmType->addAction(QStringLiteral("新建分类"));
    muTypeNewChild = pmType->addAction(QStringLiteral("新建子分类"));
    muTypeModifyName = pmType->addAction(QStringLiteral("重命名"));
    muTypeDelete = pmType->addAction(QStringLiteral("删除分类"));
    pmType->addSeparator();
    muTypeSortAuto = pmType->addAction(QStringLiteral("自动排序"));
    // Its check state is copied from the category's sfAutoSort flag each time pmTypePopup runs.
    muTypeSortAuto->setCheckable(true);

    pmSong = new QMenu(this);
    pmSong->setObjectName(QStringLiteral("pmSong"));
    muSongInfo = pmSong->addAction(QStringLiteral("歌曲信息"));
    muSongOpenFolder = pmSong->addAction(QStringLiteral("打开文件夹"));
    muSongSetToTimers = pmSong->addAction(QStringLiteral("设定到定时器"));
    pmSong->addSeparator();
    muSongSelectAll = pmSong->addAction(QStringLiteral("全选"));
    muSongSelectInvert = pmSong->addAction(QStringLiteral("反选"));
    pmSong->addSeparator();
    muSongDelete = pmSong->addAction(QStringLiteral("从列表中删除"));
    muSongDeleteFile = pmSong->addAction(QStringLiteral("删除文件"));

    pmMenu = new QMenu(this);
    pmMenu->setObjectName(QStringLiteral("pmMenu"));
    muAddFile = pmMenu->addAction(QStringLiteral("添加文件..."));
    muAddFolder = pmMenu->addAction(QStringLiteral("添加文件夹..."));
    muAddFolderTree = pmMenu->addAction(QStringLiteral("添加文件夹及子文件夹..."));
    pmMenu->addSeparator();
    muClear = pmMenu->addAction(QStringLiteral("删除全部"));
    sbMenu->setMenu(pmMenu);

    pmPlayMode = new QMenu(this);
    pmPlayMode->setObjectName(QStringLiteral("pmPlayMode"));
    muPlayMode0 = pmPlayMode->addAction(QStringLiteral("单曲"));
    muPlayMode1 = pmPlayMode->addAction(QStringLiteral("顺序"));
    muPlayMode2 = pmPlayMode->addAction(QStringLiteral("随机"));
    pmPlayMode->addSeparator();
    muPlayModeCycle = pmPlayMode->addAction(QStringLiteral("循环播放"));
    // Each mode item carries its index 0, 1 or 2 as data. The lambda captures tag by value, so
    // each item passes its own index to muPlayModeClick.
    int tag = 0;
    for (QAction* item : {muPlayMode0, muPlayMode1, muPlayMode2}) {
        item->setCheckable(true);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag]() { muPlayModeClick(tag); });
        ++tag;
    }
    muPlayModeCycle->setCheckable(true);
    sbPlayMode->setMenu(pmPlayMode);

    connect(pmType, &QMenu::aboutToShow, this, [this]() { pmTypePopup(); });
    // When the menu closes, the highlight the tree put on the right-clicked row is cleared.
    connect(pmType, &QMenu::aboutToHide, this, [this]() { tvType->ClearContextHighlight(); });
    connect(muTypeNew, &QAction::triggered, this, [this]() { muTypeNewClick(false); });
    connect(muTypeNewChild, &QAction::triggered, this, [this]() { muTypeNewClick(true); });
    connect(muTypeModifyName, &QAction::triggered, this, [this]() { muTypeModifyNameClick(); });
    connect(muTypeDelete, &QAction::triggered, this, [this]() { muTypeDeleteClick(); });
    connect(muTypeSortAuto, &QAction::triggered, this, [this]() { muTypeSortAutoClick(); });
    connect(pmSong, &QMenu::aboutToShow, this, [this]() { pmSongPopup(); });
    connect(muSongDelete, &QAction::triggered, this, [this]() { muSongDeleteClick(false); });
    connect(muSongDeleteFile, &QAction::triggered, this, [this]() { muSongDeleteClick(true); });
    connect(muSongSelectAll, &QAction::triggered, this, [this]() { muSongSelectAllClick(false); });
    connect(muSongSelectInvert, &QAction::triggered, this,
            [this]() { muSongSelectAllClick(true); });
    connect(muSongInfo, &QAction::triggered, this, [this]() { ShowInfo(); });
    connect(muSongOpenFolder, &QAction::triggered, this, [this]() { muSongOpenFolderClick(); });
    connect(muSongSetToTimers, &QAction::triggered, this, [this]() { muSongSetToTimersClick(); });
    connect(muAddFile, &QAction::triggered, this, [this]() { muAddFileClick(); });
    connect(muAddFolder, &QAction::triggered, this, [this]() { muAddFolderClick(false); });
    connect(muAddFolderTree, &QAction::triggered, this, [this]() { muAddFolderClick(true); });
    connect(muClear, &QAction::triggered, this, [this]() { muClearClick(); });
    connect(pmPlayMode, &QMenu::aboutToShow, this, [this]() { pmPlayModePopup(); });
    // The cycle item is checkable, so triggered delivers its new check state.
    connect(muPlayModeCycle, &QAction::triggered, this,
            [this](bool checked) { muPlayModeCycleClick(checked); });
}

// Delete is offered only for an existing node with no children, while at least two nodes exist and
// the node is not the playing category.
void TfrmMusic::pmTypePopup() {
    const int context = tvType->ContextRow();
    const QModelIndex node = tvType->FindNode(context);
    muTypeDelete->setEnabled(node.isValid() && tvType->Model()->rowCount(node) == 0 &&
                             tvType->Model()->NodeCount() >= 2 && context != PlayingCategory());
    // When EnsureSongs returns null, auto sort is both unchecked and disabled. It is also disabled
    // for any category but the shown one, because muTypeSortAutoClick changes only ShownTable().
    TDataTable* songs = m_library->EnsureSongs(context);
    muTypeSortAuto->setChecked(songs && (CellInt(songs->HeaderRow(), shSortFlags) & sfAutoSort));
    muTypeSortAuto->setEnabled(songs && context == ShownCategory());
}

void TfrmMusic::muTypeNewClick(bool asChild) {
    // A negative row means no category was added, so no rename starts.
    const int row = tvType->AddCategory(tvType->ContextRow(), PageText(0, 72), asChild);
    if (row >= 0) tvType->StartRename(false);
}

void TfrmMusic::muTypeModifyNameClick() {
    tvType->StartRename(true);
}

void TfrmMusic::muTypeDeleteClick() {
    const int context = tvType->ContextRow();
    const QModelIndex node = tvType->FindNode(context);
    // These checks are repeated at click time; a missing node or the playing category is refused
    // without a message.
    if (!node.isValid() || context == PlayingCategory()) return;
    // The category's own name: the node's text carries its song count.
    const QString text = PageText(0, 68) + QStringLiteral(" \"") +
                         m_library->CategoryName(context) + QStringLiteral("\" ") + PageText(0, 69);
    // Without an AskYesNo hook nothing is deleted.
    if (AskYesNo && AskYesNo(text, PageText(0, 0))) tvType->DeleteCategory(context);
}

// Does nothing without a shown table.
void TfrmMusic::muTypeSortAutoClick() {
    TDataTable* songs = ShownTable();
    if (!songs) return;
    int flags = CellInt(songs->HeaderRow(), shSortFlags);
    // OR sets only sfAutoSort and AND with its complement clears only it, so the other sort flags
    // stay.
    flags = muTypeSortAuto->isChecked() ? (flags | sfAutoSort) : (flags & ~sfAutoSort);
    songs->Header(shSortFlags).SetAsInteger(flags);
    // The header indicator is renewed from the new flags and the stored sort key before the table
    // is sorted again and the list repainted.
    m_list->SetSortIndicator(flags, CellInt(songs->HeaderRow(), shSortKey));
    m_library->SortShownTable();
    m_list->RepaintRow(-1);
}

// All states depend on the shown table's current row; with no table the row is -1 and only items
// not tied to a row can stay enabled.
void TfrmMusic::pmSongPopup() {
    TDataTable* songs = ShownTable();
    const int current = songs ? songs->CurrentIndex() : -1;
    const bool hasCurrent = current >= 0;
    muSongInfo->setEnabled(hasCurrent);
    muSongOpenFolder->setEnabled(hasCurrent);
    muSongSelectInvert->setEnabled(hasCurrent);
    muSongSelectAll->setEnabled(songs && songs->RowCount() > 0);
    // A song counts as playing only when both its category and its row match the engine's.
    const bool isPlaying = ShownCategory() == PlayingCategory() && current == PlayingRow();
    const bool removable = hasCurrent && !isPlaying;
    muSongDelete->setEnabled(removable);
    muSongDeleteFile->setEnabled(removable);
    // Handing to a timer also needs the TaskEditorIsMusic hook to be set and to return true.
    muSongSetToTimers->setEnabled(removable && TaskEditorIsMusic && TaskEditorIsMusic());
}

void TfrmMusic::muSongDeleteClick(bool deleteFiles) {
    // Only deleting the files asks here. Removal from the list asks in DeleteKeyPressed, not in
    // the menu.
    if (deleteFiles && !(AskYesNo && AskYesNo(PageText(5, 49), PageText(0, 0)))) return;
    m_library->RemoveSelected(deleteFiles);
    // The engine hears of the removal before the list is repainted and the shown category's count
    // renewed.
    m_playback->SongsRemoved();
    m_list->RepaintRow(-1);
    tvType->UpdateCount(ShownCategory());
}

void TfrmMusic::DeleteKeyPressed() {
    // The key removes what "Remove from List" would, after a question.
    pmSongPopup();
    if (!muSongDelete->isEnabled()) {
        if (Beep) Beep();
        return;
    }
    if (!(AskYesNo && AskYesNo(PageText(kPageTexts, 11), PageText(0, 0)))) return;
    muSongDeleteClick(false);
}

void TfrmMusic::muSongSelectAllClick(bool invert) {
    // 2 inverts the selection and 1 selects every row.
    m_list->SelectRows(invert ? 2 : 1);
}

void TfrmMusic::muSongOpenFolderClick() {
    TDataTable* songs = ShownTable();
    // Without a current row or an OpenFolder hook nothing happens.
    if (!songs || songs->CurrentIndex() < 0 || !OpenFolder) return;
    OpenFolder(CellText(songs->Rows(songs->CurrentIndex()), scPath));
}

void TfrmMusic::muSongSetToTimersClick() {
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0 || !SetToTimer) return;
    const int row = songs->CurrentIndex();
    // The task gets the shown category, the row index and the song's title cell.
    SetToTimer(ShownCategory(), row, CellText(songs->Rows(row), scTitle));
}

void TfrmMusic::muAddFileClick() {
    if (!ChooseFiles) return;
    // Both lower- and upper-case extensions are listed in the filter.
    const QString filter =
        PageText(0, 84) + QStringLiteral(" (*.mp3 *.wma *.wav *.MP3 *.WMA *.WAV)");
    const QStringList files = ChooseFiles(MusicSetting(msLastFolder), filter);
    if (files.isEmpty()) return;
    // The folder of the first chosen file becomes the start folder of the next file dialog.
    SetMusicSetting(msLastFolder, QFileInfo(files.first()).absolutePath());
    AddFilesAsync(files, ShownCategory());
}

void TfrmMusic::muAddFolderClick(bool subfolders) {
    if (!ChooseFolder) return;
    const QString folder = ChooseFolder(PageText(0, 30, true), MusicFolder());
    if (folder.isEmpty()) return;
    // A tree request goes straight into the queue with an empty path list, because AddFilesAsync
    // refuses empty lists; StartNextAdd keeps it because its tree is set.
    if (subfolders) {
        // With no shown category the tree request is dropped, just as AddFilesAsync drops a
        // negative category.
        if (ShownCategory() < 0) return;
        m_addQueue.push_back({QStringList(), ShownCategory(), folder});
        if (!m_job) StartNextAdd();
        return;
    }
    const std::optional<QStringList> files = ListFiles(folder, QStringLiteral("*"), true);
    // No list or an empty one adds nothing.
    if (files && !files->isEmpty()) AddFilesAsync(*files, ShownCategory());
}

void TfrmMusic::muClearClick() {
    // Nothing is cleared without a yes from the AskYesNo hook.
    if (!(AskYesNo && AskYesNo(PageText(0, 70), PageText(0, 0)))) return;
    const int category = ShownCategory();
    tvType->ClearCategory(category);
    // After the tree empties the category and the engine is told, the list is rebuilt and scrolled
    // back to its top.
    m_playback->CategoryCleared(category);
    m_list->Rebuild();
    m_list->RepaintRow(-1);
    m_list->ScrollBar()->setValue(0);
}

void TfrmMusic::pmPlayModePopup() {
    // Only the item whose index equals the engine's mode is checked, so a mode outside 0 to 2
    // leaves all three unchecked.
    const int mode = m_playback->PlayMode();
    muPlayMode0->setChecked(mode == 0);
    muPlayMode1->setChecked(mode == 1);
    muPlayMode2->setChecked(mode == 2);
    muPlayModeCycle->setChecked(m_playback->Repeat());
}

void TfrmMusic::muPlayModeClick(int mode) {
    m_playback->SetPlayMode(mode);
    // Running the popup again moves the check to the chosen mode.
    pmPlayModePopup();
}

void TfrmMusic::muPlayModeCycleClick(bool checked) {
    m_playback->SetRepeat(checked);
    // m_repeat mirrors the engine's setting for Repeat().
    m_repeat = checked;
}
