// The music page's search box and its information panel (tags of the
// selected song, edited in place).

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

// A first press, with the box hidden or empty, only reveals and focuses the box and sets
// m_searchRestart. Later presses search for its text.
void TfrmMusic::sbSearchClick() {
    if (editQueryName->isHidden() || editQueryName->text().isEmpty()) {
        editQueryName->show();
        sbClearSearch->show();
        sbClearSearch->raise();
        LayoutHeader();
        editQueryName->setFocus();
        // Makes the next Search begin at row 0 instead of after the current row.
        m_searchRestart = true;
        return;
    }
    Search(editQueryName->text());
}

void TfrmMusic::sbClearSearchClick() {
    editQueryName->clear();
    editQueryName->hide();
    sbClearSearch->hide();
    LayoutHeader();
}

// The search begins in the tree's selected category, or the shown one when nothing is selected,
// and walks the categories in tree order. On a miss it beeps, if Beep is set, and returns false.
bool TfrmMusic::Search(const QString& text) {
    TDataTable* songs = ShownTable();
    // Example: with current index 4 and no restart, the search begins at row 5, so repeated
    // presses step through the matches. A current index of -1 also gives row 0.
    const int startRow = m_searchRestart || !songs ? 0 : songs->CurrentIndex() + 1;
    int start = tvType->SelectedRow();
    if (start < 0) start = ShownCategory();
    const TSongHit hit =
        SearchSongs(*m_library, tvType->Model()->RowsInOrder(), start, startRow, text);
    // A negative category means no match. The restart flag makes the next press start over from
    // row 0, wrapping the search.
    if (hit.category < 0) {
        m_searchRestart = true;
        if (Beep) Beep();
        return false;
    }
    // When the tree cannot select the hit's category, that category is shown directly, unless it
    // is already the shown one.
    if (!tvType->SelectCategory(hit.category) && hit.category != ShownCategory())
        ShowCategory(hit.category, true);
    // Read again because showing another category changes which table is shown.
    songs = ShownTable();
    m_list->SelectRows(3, hit.row);
    songs->SetCurrentIndex(hit.row);
    m_list->ScrollToRow(hit.row);
    m_list->RepaintRow(-1);
    // The next press continues after this hit.
    m_searchRestart = false;
    return true;
}

// Does nothing without a current song. The list is scrolled last, after the panel is shown and
// sized, so the current row is brought into view in the space the panel leaves.
void TfrmMusic::ShowInfo() {
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0) return;
    pnlInfo->show();
    SetInfoHeight(m_infoHeight);
    LayoutInfo();
    FillInfo();
    m_list->ScrollToRow(songs->CurrentIndex());
}

void TfrmMusic::FillInfo() {
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0) return;
    TRow* song = songs->Rows(songs->CurrentIndex());
    // While set, editTitleChange returns at once. Any change handler run by these setText calls
    // therefore doesn't write the text back into the row.
    m_filling = true;
    editTitle->setText(CellText(song, scTitle));
    editArtist->setText(CellText(song, scArtist));
    editAlbum->setText(CellText(song, scAlbum));
    m_filling = false;
    const QChar separator = Global().formats.decimalSeparator;
    lblFormatText->setText(SongFormatLine(*song, separator));
    lblLengthText->setText(SongLengthLine(*song, separator));
    lblFileNameText->setText(SongFileLine(*song, PageText(5, 79)));
    // The tooltip holds the full path; eventFilter opens this folder from it, and an empty tooltip
    // disables that.
    lblFileNameText->setToolTip(CellText(song, scPath));
}

// Tags 0, 1 and 2 pick title, artist and album and write to cells scTitle+0..2. The three columns
// must therefore follow scTitle in the order of edits[]. Example: tag 1 copies editArtist into
// cell scTitle+1. Other tags are ignored.
void TfrmMusic::editTitleChange(int tag) {
    if (m_filling) return;
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0 || tag < 0 || tag > 2) return;
    const THyEdit* edits[] = {editTitle, editArtist, editAlbum};
    const int row = songs->CurrentIndex();
    songs->Rows(row)->Cells(scTitle + tag).SetText(edits[tag]->text());
    m_list->RepaintRow(row);
}

void TfrmMusic::sbCloseInfoClick() {
    pnlInfo->hide();
    TDataTable* songs = ShownTable();
    if (songs && songs->CurrentIndex() >= 0) m_list->ScrollToRow(songs->CurrentIndex());
}

// Only the shown table matters, and only while the panel is open. Index -1 (no current song)
// closes the panel; any other index refills it.
void TfrmMusic::SongRowIndexChanged(TDataTable* songs, int index) {
    if (songs != ShownTable() || !pnlInfo->isVisible()) return;
    if (index < 0)
        pnlInfo->hide();
    else
        FillInfo();
}

bool TfrmMusic::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblFileNameText) {
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
        // A left-button release, Return or Space opens the folder, but only when OpenFolder is set
        // and a path is stored. Otherwise the event goes on to the base filter.
        if ((click || key) && OpenFolder && !lblFileNameText->toolTip().isEmpty()) {
            OpenFolder(lblFileNameText->toolTip());
            return true;
        }
    } else if (watched == trbProgress && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click sets the position under the pointer at once.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Maps x across the slider's width onto its range: with range 0..1000 and width 200, x =
        // 50 gives 250. Returning true keeps the slider's own press handling from running.
        const int value =
            QStyle::sliderValueFromPosition(trbProgress->minimum(), trbProgress->maximum(),
                                            int(mouse->position().x()), trbProgress->width());
        trbProgress->setValue(value);
        m_playback->SeekBar(value);
        return true;
    } else if (watched == lblState && event->type() == QEvent::Resize) {
        PlaceStateText();
    } else if (watched == pnlInfo && event->type() == QEvent::Resize) {
        LayoutInfo();
    } else if (m_list && (watched == m_list || watched == m_list->ScrollBox()) &&
               event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
               !(static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier)) {
        // Filtered on both the grid and its scroll box because key events can reach either. Only
        // the keypad modifier is allowed.
        DeleteKeyPressed();
        return true;
    } else if (m_list && (watched == m_list || watched == m_list->ScrollBox()) &&
               event->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu key opens the song menu at the current row (a right
        // click opens it through the grid's mouse handler).
        TDataTable* songs = ShownTable();
        // With no table or current row, row is -1 and the menu opens at row 0's cell instead.
        const int row = songs ? songs->CurrentIndex() : -1;
        const QRect cell = m_list->CellRect(std::max(0, row), 0);
        pmSong->popup(m_list->ScrollBox()->mapToGlobal(cell.bottomLeft()));
        return true;
    } else if (m_list && watched == m_list->ScrollBox()) {
        // Audio files from a file manager go to the shown category; the
        // grid's own row drags pass on.
        const QEvent::Type type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData* mime = drop->mimeData();
            // The grid's own row drags carry kHyGridRowsMimeType and are left to the grid.
            // External URL drags are accepted on enter and move as well so the copy cursor shows,
            // but files are added only on Drop.
            if (mime && !mime->hasFormat(QLatin1String(kHyGridRowsMimeType)) && mime->hasUrls()) {
                if (type == QEvent::Drop) {
                    AddFilesAsync(THySkinTreeView::AudioFilesOf(mime->urls()), ShownCategory());
                }
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                return true;
            }
        }
    }
    // Every event not consumed above goes on to the base class.
    return QWidget::eventFilter(watched, event);
}
