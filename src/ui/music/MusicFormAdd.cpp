// The music page's add-files queue (songs read on a worker thread, one
// request after another, with progress) and drops on the category tree.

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

// A drop onto the category already shown does nothing. Any drag that did not start in the tree
// transfers the selected songs into desRow; a drag inside the tree only renews the path label.
void TfrmMusic::tvTypeDragDropFinished(QObject* source, int srcRow, int desRow) {
    if (desRow == ShownCategory()) return;
    if (source != tvType) {
        // With Ctrl held at the drop the songs are copied; without it, TransferSelected is called
        // with copy false.
        const bool copy = tvType->DropModifiers() & Qt::ControlModifier;
        m_library->TransferSelected(desRow, copy);
        m_playback->SongsTransferred(desRow);
        m_list->RepaintRow(-1);
        // The source and the target category both change their song counts, so both tree nodes are
        // renewed.
        tvType->UpdateCount(ShownCategory());
        tvType->UpdateCount(desRow);
        return;
    }
    // For a drag inside the tree the header shows the path text the tree builds for srcRow.
    lblPath->setText(tvType->PathText(srcRow));
}

// A job exists from StartNextAdd until SongsRead moves it out, so this is true while a request is
// being read.
bool TfrmMusic::Adding() const {
    return m_job != nullptr;
}

// Empty lists and negative categories are ignored. A request is only queued while a job runs, and
// SongsRead starts it afterwards, so requests are read in the order they were made.
void TfrmMusic::AddFilesAsync(const QStringList& paths, int category) {
    if (paths.isEmpty() || category < 0) return;
    m_addQueue.push_back({paths, category, QString()});
    if (!m_job) StartNextAdd();
}

// Takes the oldest request and drops paths the category already holds. A request with no paths and
// no folder tree is skipped by recursing to the next one, so this returns either with a job
// running or with the queue empty. Nothing starts once destruction has begun.
void TfrmMusic::StartNextAdd() {
    if (m_addQueue.empty() || m_destroying) return;
    AddRequest request = std::move(m_addQueue.front());
    m_addQueue.erase(m_addQueue.begin());
    // Paths the category lists already are not read again.
    QStringList paths;
    // When EnsureSongs returns no table, paths stays empty and a plain file request is skipped.
    if (TDataTable* songs = m_library->EnsureSongs(request.category)) {
        for (const QString& path : request.paths)
            if (TMusicLibrary::FindSong(*songs, path) < 0) paths << path;
    }
    // A tree request goes on with no paths, because the job lists the folder itself.
    if (paths.isEmpty() && request.tree.isEmpty()) {
        StartNextAdd();
        return;
    }
    m_addCategory = request.category;
    // Only the first request of a run keeps the line to restore; later ones
    // would keep the progress text.
    if (sbCancelAdd->isHidden()) {
        // A hidden cancel button means no run is under way, so the asked and skipped counters
        // start again at zero.
        m_stateBeforeAdd = m_stateText;
        m_addAsked = 0;
        m_addSkipped = 0;
    }
    m_job = std::make_unique<TSongReadJob>(paths, m_library->Config().reader);
    if (!request.tree.isEmpty()) m_job->AddFolderTree(request.tree);
    sbCancelAdd->show();
    LayoutControlStrip();
    setCursor(Qt::BusyCursor);
    // The first progress line shows 0 done of the paths kept; for a tree-only request that total
    // is 0.
    ShowAddProgress(0, int(paths.size()));
    // The category is copied into the completion callback because a later request overwrites
    // m_addCategory.
    const int category = request.category;
    m_job->Start(
        this, [this](int done, int total) { ShowAddProgress(done, total); },
        [this, category](std::vector<TReadSong> songs, bool cancelled) {
            SongsRead(category, std::move(songs), cancelled);
        });
}

// Replaces %1 with done and %2 with total, for example 3 and 10. The caption flag is off only
// while the line is set, then restored.
void TfrmMusic::ShowAddProgress(int done, int total) {
    QString text = PageText(kPageTexts, 0);
    text.replace(QLatin1String("%1"), QString::number(done));
    text.replace(QLatin1String("%2"), QString::number(total));
    const bool caption = m_stateCaption;
    m_stateCaption = false;
    SetStateText(text);
    m_stateText = m_stateText.isEmpty() ? text : m_stateText;
    m_stateCaption = caption;
}

void TfrmMusic::SongsRead(int category, std::vector<TReadSong> songs, bool cancelled) {
    // The job object stays until this call returns.
    std::unique_ptr<TSongReadJob> job = std::move(m_job);
    // Songs are added even after a cancel, so whatever was read before it is kept.
    const int added = m_library->AddReadSongs(category, songs);
    // Cancelled jobs are left out of the counts: their unread files would otherwise count as
    // refused. Example: Total 10 with 7 songs read adds 10 asked and 3 skipped.
    if (!cancelled) {
        m_addAsked += job->Total();
        m_addSkipped += job->Total() - int(songs.size());
    }
    // The shown category is redrawn in full; any other category only gets its count renewed.
    if (category == ShownCategory())
        ShowCategory(-1, false);
    else
        tvType->UpdateCount(category);
    // A cancel drops the queued requests too, so the run ends here.
    if (cancelled) m_addQueue.clear();
    if (OnSongsAdded) OnSongsAdded(category, added);
    // The next request keeps the cancel button shown, so its counts add to this run's.
    if (!m_addQueue.empty()) {
        StartNextAdd();
        return;
    }
    sbCancelAdd->hide();
    unsetCursor();
    // Example: 2 refused out of 12 asked over the whole run fills %1 with 2 and %2 with 12. With
    // none refused, the status line from before the run comes back.
    if (m_addSkipped > 0) {
        // Files the reader refused are named by count and reason, never
        // dropped without a word.
        QString text = PageText(kPageTexts, 9);
        text.replace(QLatin1String("%1"), QString::number(m_addSkipped));
        text.replace(QLatin1String("%2"), QString::number(m_addAsked));
        SetStateText(text);
    } else {
        SetStateText(m_stateBeforeAdd);
    }
    LayoutControlStrip();
}

void TfrmMusic::CancelAdding() {
    if (m_job) m_job->Cancel();
}

void TfrmMusic::WaitForAdding() {
    while (m_job) {
        m_job->Wait();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}
