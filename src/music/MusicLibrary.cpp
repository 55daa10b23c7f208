// Music library store.

#include "MusicLibrary.h"

#include "DataSafety.h"
#include "FilePresence.h"
#include "HyAudio.h"
#include "HyMsgText.h"
#include "SongPathSet.h"
#include "SongReadJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Cell readers that never throw: a damaged data file must not take the page
// down. A missing cell or a text that is no number reads as `fallback`.
int IntCell(const TRow* row, int index, int fallback = 0) {
    // The const_cast is needed because Cells() is not const. An EConvertError from AsInteger
    // becomes `fallback`; for example, a cell holding "abc" read with fallback -1 yields -1.
    if (!row || index >= row->CellCount()) return fallback;
    try {
        return const_cast<TRow*>(row)->Cells(index).AsInteger();
    } catch (const EConvertError&) {
        return fallback;
    }
}

// A missing row, a short row or an unconvertible cell all read as false, so a damaged flag counts
// as unset.
bool BoolCell(const TRow* row, int index) {
    if (!row || index >= row->CellCount()) return false;
    try {
        return const_cast<TRow*>(row)->Cells(index).AsBoolean();
    } catch (const EConvertError&) {
        return false;
    }
}

// Text needs no conversion and so no catch. Only a missing row or cell gives an empty string.
QString TextCell(const TRow* row, int index) {
    if (!row || index >= row->CellCount()) return QString();
    return const_cast<TRow*>(row)->Cells(index).Text();
}

// Appends empty cells until the row has at least `cells` cells and leaves a longer row as it is,
// so later Cells(index) calls below `cells` stay in range.
void PadRow(TRow* row, int cells) {
    while (row->CellCount() < cells) row->Add(QString());
}

// A container whose body could not be deciphered (a file written with
// another data-file key) reads as one row of one empty cell.
// The category table's own rules, which a container without checksum
// cannot guard: numbers where numbers belong, parents inside the table, no
// row longer than a category row.
QString CategoryTableProblem(const TDataTable& table) {
    // Returns an empty string when the table passes. Otherwise it returns a message for the first
    // problem found, naming the row counted from 1.
    auto& t = const_cast<TDataTable&>(table);
    // Header cell 0 holds the saved shown category (see SavedShownCategory), so it must be an
    // integer.
    if (FirstNonIntegerCell(t.HeaderRow(), {0}) >= 0)
        return QStringLiteral("the shown category is no number");
    // A table of one row with one cell passes without row checks. When that cell is empty,
    // LoadLibrary treats the table as undecipherable and builds the default library.
    if (t.RowCount() == 1 && t.Rows(0)->CellCount() == 1) return QString();
    for (int i = 0; i < t.RowCount(); ++i) {
        TRow* row = t.Rows(i);
        const QString where = QStringLiteral("category row %1: ").arg(i + 1);
        if (row->CellCount() > kCategoryCellCount) return where + QStringLiteral("too many cells");
        if (FirstNonIntegerCell(row, {ccOrder, ccParent}, false) >= 0 ||
            FirstNonIntegerCell(row, {ccKind, ccDeleted, ccCount}) >= 0)
            return where + QStringLiteral("a number cell holds no number");
        // The parent must be -1 (top level) or a row index. With 10 rows, for example, a parent of
        // 10 or -2 is reported. Self-parents and cycles pass this check; TreeOrder and IsInSubtree
        // handle them.
        const int parent = row->Cells(ccParent).Text().toInt();
        if (parent < -1 || parent >= t.RowCount())
            return where + QStringLiteral("parent %1 out of range").arg(parent);
    }
    return QString();
}

// A song table's own rules: the first cell of a song is always 0, numbers
// where numbers belong, no row longer than a song row.
QString SongTableProblem(const TDataTable& table) {
    auto& t = const_cast<TDataTable&>(table);
    // The header's sort cells must be integers, because SortSongs and ShowCategory read them as
    // numbers and flags.
    if (FirstNonIntegerCell(t.HeaderRow(), {shSortPending, shSortFlags, shSortKey}) >= 0)
        return QStringLiteral("the sort settings are no numbers");
    if (t.RowCount() == 1 && t.Rows(0)->CellCount() == 1) return QString();
    for (int i = 0; i < t.RowCount(); ++i) {
        TRow* row = t.Rows(i);
        const QString where = QStringLiteral("song row %1: ").arg(i + 1);
        if (row->CellCount() > kSongCellCount) return where + QStringLiteral("too many cells");
        // An empty first cell is accepted as well as "0".
        const QString zero = row->Cells(scZero).Text();
        if (!zero.isEmpty() && zero != QLatin1String("0"))
            return where + QStringLiteral("the first cell is not 0");
        if (FirstNonIntegerCell(row, {scDuration, scSampleRate, scBitRate, scChannels}) >= 0)
            return where + QStringLiteral("a number cell holds no number");
    }
    return QString();
}

// This is the one-row, one-empty-cell shape of a body that could not be deciphered.
bool IsUndecipherable(const TDataTable& table) {
    return table.RowCount() == 1 && table.Rows(0)->CellCount() == 1 &&
           table.Rows(0)->Cells(0).StoredText().isEmpty();
}

// Title of a file without a title tag: its name up to the first ".".
QString TitleFromFileName(const QString& path) {
    // For example, "/m/Song.live.mp3" gives "Song", a name without a dot stays whole, and "/m/.x"
    // gives an empty title.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString DefaultCategoryName(const TMsgTextFunction& msgText, int entry) {
    // A supplied msgText function takes precedence. Without one, the global MsgText is used, and
    // if it throws a std::exception the name stays empty.
    if (msgText) return msgText(5, entry);
    try {
        return MsgText(5, entry);
    } catch (const std::exception&) {
        return QString(); // no message table in this program: the user names it
    }
}

} // namespace

// A song table read by a worker thread: the worker fills `table` and
// `error`, which the library reads only after joining it.
struct TMusicLibrary::TPendingRead {
    // The category is -1 until ReadSongsInBackground sets it.
    int category = -1;
    std::unique_ptr<TDataTable> table;
    QString error;
    // Joined by TakePendingRead, LoadLibrary or the destructor. The struct must not be destroyed
    // while the worker runs, because the worker writes into it through a raw pointer.
    std::thread worker;
};

TMusicLibrary::TMusicLibrary(TMusicLibraryConfig config) : m_config(std::move(config)) {
    // Without a reader, the default one reads tags through ReadAudioInfo. The code page is
    // captured by value, so the lambda does not depend on m_config afterwards.
    if (!m_config.reader) {
        const int codePage = m_config.codePage;
        m_config.reader = [codePage](const QString& path, TMusicFileInfo& info) {
            return ReadAudioInfo(path, info, codePage);
        };
    }
}

TMusicLibrary::~TMusicLibrary() {
    *m_alive = false;
    if (m_pending) m_pending->worker.join();
}

QString TMusicLibrary::CategoryFile() const {
    // For example, a dataFolder of "/d/" gives "/d/Music.dat". The name is appended directly, so
    // the folder must end with a separator.
    return m_config.dataFolder + QLatin1String("Music.dat");
}

QString TMusicLibrary::SongFile(int category) const {
    // For example, category 3 gives "/d/Music/3.dat". DeleteCategory only marks rows, so a row
    // index stays a stable file name.
    return m_config.dataFolder + QLatin1String("Music/") + QString::number(category) +
           QLatin1String(".dat");
}

// ---------------------------------------------------------------- library

void TMusicLibrary::LoadLibrary() {
    // A table still being read belongs to the library loaded before.
    if (m_pending) {
        // Waits for the worker before dropping it, because the worker writes into the TPendingRead
        // it points at.
        m_pending->worker.join();
        m_pending.reset();
    }
    m_lastError.clear();
    // Makes sure the Music subfolder for the per-category song files exists.
    MakePrivateFolder(m_config.dataFolder + QLatin1String("Music"));
    // Song tables of the previous library are dropped here without being saved.
    m_songs.clear();
    m_shown = -1;
    m_categories = std::make_unique<TDataTable>(m_config.dataFileKey, HyColumns({ccName}));
    try {
        // A damaged file is set aside first (the user is told).
        LoadDataTable(*m_categories, CategoryFile(), 0, 0, CategoryTableProblem);
    } catch (const EFileError& e) {
        // The file exists but cannot be read: work on the default library and
        // never write over the file.
        m_lastError = QString::fromStdString(e.what());
        m_categories->SetFileName(QString());
    }
    // An empty table or an undeciphered body is replaced by the default library.
    if (m_categories->RowCount() == 0 || IsUndecipherable(*m_categories)) BuildDefaultLibrary();
    // The header gets at least 10 cells, and every row is padded to a full category row. Shorter
    // rows then read their missing cells as empty instead of going out of range.
    PadRow(m_categories->HeaderRow(), 10);
    for (int i = 0; i < m_categories->RowCount(); ++i)
        PadRow(m_categories->Rows(i), kCategoryCellCount);
    // Sizes m_songs to the category count; every entry starts unloaded.
    SyncSongArray();
}

void TMusicLibrary::BuildDefaultLibrary() {
    TDataTable& t = *m_categories;
    t.BeginUpdate();
    t.Clear();
    // Between BeginUpdate and EndUpdate(cmTableInit), the table is rebuilt with
    // kDefaultCategoryCount rows of full width.
    t.InitEmpty(kDefaultCategoryCount, kCategoryCellCount);
    // (order, parent) of rows 0 to 9: one top-level category with two
    // children, then seven more top-level categories.
    static const int layout[kDefaultCategoryCount][2] = {
        {0, -1}, {0, 0}, {1, 0}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, -1}};
    // With the layout, row 1 {0,0} is the first child of row 0 and row 2 {1,0} the second, while
    // row 3 {1,-1} follows row 0 at the top level.
    for (int i = 0; i < kDefaultCategoryCount; ++i) {
        TRow* row = t.Rows(i);
        row->Cells(ccOrder).SetAsInteger(layout[i][0]);
        row->Cells(ccParent).SetAsInteger(layout[i][1]);
        // Names come from consecutive message-table entries, one per row.
        row->Cells(ccName).SetText(DefaultCategoryName(m_config.msgText, 35 + i));
        row->Cells(ccKind).SetText(QStringLiteral("0"));
        row->Cells(ccDeleted).SetText(QStringLiteral("0"));
        row->Cells(ccCount).SetText(QStringLiteral("0"));
    }
    PadRow(t.HeaderRow(), 10);
    // Records row 1 as the saved shown category, so that is the category SavedShownCategory
    // reports for a fresh library.
    t.Header(0).SetAsInteger(1);
    t.EndUpdate(cmTableInit);
}

void TMusicLibrary::SyncSongArray() {
    const size_t count = size_t(CategoryCount());
    // Never shrinks m_songs. Rows stay in the table after deletion, and LoadLibrary clears the
    // vector before the first call.
    if (m_songs.size() < count) m_songs.resize(count);
}

int TMusicLibrary::CategoryCount() const {
    return m_categories ? m_categories->RowCount() : 0;
}

int TMusicLibrary::SavedShownCategory() const {
    // Reads the category shown at the last SaveAll. It gives -1 when the cell is absent or not a
    // number.
    return m_categories ? IntCell(m_categories->HeaderRow(), 0, -1) : -1;
}

// ---------------------------------------------------------------- songs

namespace {

// A song table read from its file (load steps 2 to 4), or the reason it
// could not be read. Touches nothing shared, so several run at once.
struct TReadTable {
    // Holds the table even when `error` is set. In that case the table is empty and has no file
    // name.
    std::unique_ptr<TDataTable> table;
    QString error;
};

TReadTable ReadSongTable(const QString& file, const QString& key) {
    TReadTable read;
    auto songs = std::make_unique<TDataTable>(key, HyColumns({scTitle, scArtist, scAlbum, scPath}));
    try {
        LoadDataTable(*songs, file, 0, 0, SongTableProblem);
    } catch (const EFileError& e) {
        read.error = QString::fromStdString(e.what());
        songs->Clear();
        // Clearing the file name keeps the later SaveAll from writing this table back to that
        // path.
        songs->SetFileName(QString()); // never write over a file that could not be read
    }
    // An undeciphered body becomes an empty table rather than one song with empty cells.
    if (IsUndecipherable(*songs)) songs->Clear();
    PadRow(songs->HeaderRow(), 10);
    // Flags of 0, which is also what a missing or non-numeric cell reads as, are replaced by
    // auto-sort ascending.
    if (IntCell(songs->HeaderRow(), shSortFlags) == 0)
        songs->Header(shSortFlags).SetAsInteger(sfAutoSort | sfAscending);
    // The paths are collected first and handed together to TFilePresence. scPresent is then
    // recomputed on every load, whatever the file held.
    QStringList paths;
    paths.reserve(songs->RowCount());
    for (int i = 0; i < songs->RowCount(); ++i) {
        TRow* row = songs->Rows(i);
        PadRow(row, kSongCellCount);
        paths << row->Cells(scPath).Text();
    }
    const TFilePresence presence(paths);
    for (int i = 0; i < songs->RowCount(); ++i)
        songs->Rows(i)->Cells(scPresent).SetAsBoolean(presence.IsFile(paths[i]));
    read.table = std::move(songs);
    return read;
}

} // namespace

TDataTable* TMusicLibrary::EnsureSongs(int category) {
    // Returns null for a deleted or out-of-range category.
    if (!IsCategory(category)) return nullptr;
    // A background read of this same category is taken over first, so the file is not read twice.
    if (m_pending && m_pending->category == category) TakePendingRead();
    SyncSongArray();
    std::unique_ptr<TDataTable>& entry = m_songs[size_t(category)];
    // A category is read once; later calls return the same table.
    if (entry) return entry.get();
    TReadTable read = ReadSongTable(SongFile(category), m_config.dataFileKey);
    // The error is kept in m_lastError, but the empty table is still stored, so the category
    // remains usable.
    if (!read.error.isEmpty()) m_lastError = read.error;
    // Forwards the table's row-index event through OnSongRowIndexChanged. The handler is looked up
    // at each call, so one set later still applies.
    read.table->OnRowIndexChanged = [this](TDataTable* sender, int newIndex) {
        if (OnSongRowIndexChanged) OnSongRowIndexChanged(sender, newIndex);
    };
    entry = std::move(read.table);
    return entry.get();
}

void TMusicLibrary::PreloadSongs(const std::vector<int>& categories) {
    SyncSongArray();
    std::vector<int> todo;
    // Deleted, already loaded and repeated categories are filtered out, and the first-seen order
    // is kept.
    for (int category : categories)
        if (IsCategory(category) && !m_songs[size_t(category)] &&
            std::find(todo.begin(), todo.end(), category) == todo.end())
            todo.push_back(category);
    if (todo.size() < 2) return; // EnsureSongs does one as well
    std::vector<QString> files;
    for (int category : todo) files.push_back(SongFile(category));
    std::vector<TReadTable> read(todo.size());
    std::atomic<size_t> next{0};
    // Each thread claims the next index atomically. Every file is therefore read once, and each
    // result goes to its own slot of `read` without a lock.
    const auto work = [&]() {
        for (size_t i = next++; i < todo.size(); i = next++)
            read[i] = ReadSongTable(files[i], m_config.dataFileKey);
    };
    // For example, 5 tables and an ideal count of 8 give min(5, 8) - 1 = 4 helpers, plus the
    // calling thread.
    const size_t helpers =
        std::min(todo.size(), size_t(std::max(1, QThread::idealThreadCount()))) - 1;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    // The calling thread works too, then waits for every helper before any result is used.
    work();
    for (std::thread& thread : threads) thread.join();
    // Results are installed on this thread after the joins, the same way EnsureSongs installs
    // them.
    for (size_t i = 0; i < todo.size(); ++i) {
        if (!read[i].error.isEmpty()) m_lastError = read[i].error;
        read[i].table->OnRowIndexChanged = [this](TDataTable* sender, int newIndex) {
            if (OnSongRowIndexChanged) OnSongRowIndexChanged(sender, newIndex);
        };
        m_songs[size_t(todo[i])] = std::move(read[i].table);
    }
}

bool TMusicLibrary::ReadSongsInBackground(int category, QObject* context,
                                          std::function<void()> done) {
    // Only one background read runs at a time; the call returns false while one is pending.
    if (m_pending) return false;
    // When there is nothing to read, `done` still runs, queued to `context`'s thread, so callers
    // see the same asynchronous order either way. The `alive` flag stops it if the library is
    // gone.
    if (!IsCategory(category) || LoadedSongs(category)) {
        QMetaObject::invokeMethod(context, [alive = m_alive, done = std::move(done)] {
            if (*alive && done) done();
        }, Qt::QueuedConnection);
        return true;
    }
    SyncSongArray();
    m_pending = std::make_unique<TPendingRead>();
    m_pending->category = category;
    // The worker writes its results through this raw pointer and never touches m_pending itself.
    TPendingRead* pending = m_pending.get();
    pending->worker = std::thread([this, pending, file = SongFile(category),
                                   key = m_config.dataFileKey, context, alive = m_alive,
                                   done = std::move(done)]() mutable {
        // The file name and key were copied into the lambda, so the worker reads no library state.
        TReadTable read = ReadSongTable(file, key);
        pending->table = std::move(read.table);
        pending->error = read.error;
        // The library joins this thread before it goes, so `context` (which
        // outlives it) is still there; the message checks the library.
        QMetaObject::invokeMethod(context, [this, alive, done = std::move(done)] {
            if (!*alive) return;
            // If EnsureSongs or LoadLibrary already took the read, m_pending is null and this
            // returns at once. If another read has started by then, that one is joined and taken.
            TakePendingRead();
            if (done) done();
        }, Qt::QueuedConnection);
    });
    return true;
}

int TMusicLibrary::PendingCategory() const {
    // Gives -1 when no read is pending.
    return m_pending ? m_pending->category : -1;
}

void TMusicLibrary::TakePendingRead() {
    if (!m_pending) return;
    // m_pending is moved out before the join, so PendingCategory reports no read from here on. The
    // join waits if the worker has not finished.
    const std::unique_ptr<TPendingRead> pending = std::move(m_pending);
    pending->worker.join();
    if (!pending->error.isEmpty()) m_lastError = pending->error;
    const int category = pending->category;
    // Deleted while it was read: the table is dropped, as DeleteCategory drops it.
    if (!IsCategory(category) || LoadedSongs(category) || !pending->table) return;
    SyncSongArray();
    pending->table->OnRowIndexChanged = [this](TDataTable* sender, int newIndex) {
        if (OnSongRowIndexChanged) OnSongRowIndexChanged(sender, newIndex);
    };
    m_songs[size_t(category)] = std::move(pending->table);
}

TDataTable* TMusicLibrary::LoadedSongs(int category) const {
    // Never loads anything; it gives null for unloaded, negative or out-of-range categories.
    if (category < 0 || size_t(category) >= m_songs.size()) return nullptr;
    return m_songs[size_t(category)].get();
}

TDataTable* TMusicLibrary::ShownTable() const {
    return LoadedSongs(m_shown);
}

TDataTable* TMusicLibrary::ShowCategory(int category) {
    // A negative argument shows the current category again; for example, ShowCategory(-1) after
    // showing 4 redisplays 4.
    if (category < 0) category = m_shown;
    TDataTable* songs = EnsureSongs(category);
    if (!songs) return nullptr;
    // m_shown changes only once the table is available, so a failed call keeps the previous
    // category.
    m_shown = category;
    // A sort deferred by TransferSelected is done now.
    if (BoolCell(songs->HeaderRow(), shSortPending)) SortSongs(*songs);
    UpdateCount(category);
    // Clears the current row and every selection flag in one batched update, so a shown category
    // starts with nothing selected.
    songs->SetCurrentIndex(-1);
    std::vector<TRow*> selected;
    for (int i = 0; i < songs->RowCount(); ++i)
        if (BoolCell(songs->Rows(i), scSelected)) selected.push_back(songs->Rows(i));
    if (!selected.empty()) {
        songs->BeginUpdate();
        for (TRow* row : selected) row->Cells(scSelected).SetAsBoolean(false);
        songs->EndUpdate(cmDirect);
    }
    return songs;
}

int TMusicLibrary::AddFiles(const QStringList& paths) {
    TDataTable* songs = ShownTable();
    if (!songs) return 0;
    // Read first (skipping paths the category lists), then append in one batch.
    TSongPathSet known(*songs);
    std::vector<TReadSong> found;
    for (const QString& path : paths) {
        if (known.Contains(path)) continue;
        TMusicFileInfo info;
        if (!m_config.reader(path, info)) continue;
        known.Insert(path);
        found.push_back({path, std::move(info)});
    }
    return AddReadSongs(m_shown, found);
}

int TMusicLibrary::AddReadSongs(int category, const std::vector<TReadSong>& read) {
    // Loads the category if needed. Songs whose path is already present, or that repeat an earlier
    // entry of `read`, are skipped.
    TDataTable* songs = EnsureSongs(category);
    if (!songs) return 0;
    TSongPathSet known(*songs);
    std::vector<const TReadSong*> fresh;
    for (const TReadSong& song : read)
        if (known.Insert(song.path)) fresh.push_back(&song);
    // With nothing new, the count is still refreshed and 0 is returned.
    if (fresh.empty()) {
        UpdateCount(category);
        return 0;
    }
    songs->BeginUpdate();
    for (const TReadSong* song : fresh) {
        const TMusicFileInfo& info = song->info;
        auto row = std::make_unique<TRow>(songs);
        // Cells are appended by position, so their order must follow the song columns. The first
        // is 0, as SongTableProblem requires.
        row->AddInteger(0);
        row->Add(info.title.isEmpty() ? TitleFromFileName(song->path) : info.title);
        row->Add(info.artist);
        row->Add(info.album);
        row->AddInteger(info.duration);
        row->Add(info.track);
        row->AddInteger(info.sampleRate);
        row->AddInteger(info.bitRate);
        row->AddInteger(info.channels);
        row->Add(song->path);
        row->Add(info.format);
        row->Add(QString());            // not selected
        row->Add(QStringLiteral("-1")); // present
        PadRow(row.get(), kSongCellCount);
        songs->AddRow(std::move(row));
    }
    songs->EndUpdate(cmRowBatchAdd);
    // Sorts only under auto-sort; SortSongs checks the flag as well.
    if ((IntCell(songs->HeaderRow(), shSortFlags) & sfAutoSort)) SortSongs(*songs);
    UpdateCount(category);
    return int(fresh.size());
}

void TMusicLibrary::SortShownTable() {
    if (TDataTable* songs = ShownTable()) SortSongs(*songs);
}

void TMusicLibrary::SortSongs(TDataTable& songs) {
    const int flags = IntCell(songs.HeaderRow(), shSortFlags);
    // Without sfAutoSort the function returns before clearing shSortPending, so ShowCategory tries
    // again on every display.
    if (!(flags & sfAutoSort)) return;
    const int key = IntCell(songs.HeaderRow(), shSortKey);
    const int sign = (flags & sfAscending) ? 1 : -1;
    // Key 0 sorts by title, 1 by artist and 2 by duration. Any other key leaves the order
    // unchanged but clears the pending flag.
    if (key == 0 || key == 1) {
        // Decode each key once; the comparison runs n log n times.
        QHash<const TRow*, QString> keys;
        keys.reserve(songs.RowCount());
        const int cell = key == 0 ? scTitle : scArtist;
        for (int i = 0; i < songs.RowCount(); ++i)
            keys.insert(songs.Rows(i), TextCell(songs.Rows(i), cell));
        // `sign` flips the comparison for descending order. With a case-sensitive ordinal compare,
        // "B" sorts before "a", because 'B' is 66 and 'a' is 97.
        songs.Sort(3, [&](TRow* a, TRow* b) {
            // Ordinal comparison of the UTF-16 code units.
            return sign * QString::compare(keys.value(a), keys.value(b), Qt::CaseSensitive);
        });
    } else if (key == 2) {
        QHash<const TRow*, qint64> keys;
        keys.reserve(songs.RowCount());
        for (int i = 0; i < songs.RowCount(); ++i)
            keys.insert(songs.Rows(i), IntCell(songs.Rows(i), scDuration));
        songs.Sort(3, [&](TRow* a, TRow* b) {
            // The difference is reduced to -1, 0 or 1 before being multiplied by `sign`; for
            // example, durations 180 and 240 give d = -60, and so -1.
            const qint64 d = keys.value(a) - keys.value(b);
            return sign * (d < 0 ? -1 : d > 0 ? 1 : 0);
        });
    }
    songs.Header(shSortPending).SetAsBoolean(false);
}

int TMusicLibrary::RemoveSelected(bool deleteFiles) {
    TDataTable* songs = ShownTable();
    if (!songs) return 0;
    std::vector<int> selected;
    // Indexes are gathered from the end, so each Delete leaves the lower indexes still to be
    // deleted unchanged.
    for (int i = songs->RowCount() - 1; i >= 0; --i)
        if (BoolCell(songs->Rows(i), scSelected)) selected.push_back(i);
    if (selected.empty()) return 0;
    int removed = 0;
    songs->BeginUpdate();
    for (int index : selected) {
        // With deleteFiles, the file is removed from disk first. A failed removal is ignored, and
        // the row still goes.
        if (deleteFiles) QFile::remove(TextCell(songs->Rows(index), scPath));
        // Counts the rows actually removed by comparing row counts, rather than assuming one row
        // per Delete.
        const int before = songs->RowCount();
        songs->Delete(index);
        removed += before - songs->RowCount();
    }
    songs->EndUpdate(cmRowBatchDeleted);
    UpdateCount(m_shown);
    return removed;
}

int TMusicLibrary::TransferSelected(int target, bool copy) {
    TDataTable* source = ShownTable();
    // Returns -1 when nothing is shown, when the target is the shown category, or when the target
    // cannot be loaded. Otherwise it returns the number of selected songs.
    if (!source || target == m_shown) return -1;
    TDataTable* dest = EnsureSongs(target);
    if (!dest) return -1;
    std::vector<TRow*> selected;
    for (int i = 0; i < source->RowCount(); ++i)
        if (BoolCell(source->Rows(i), scSelected)) selected.push_back(source->Rows(i));
    if (!selected.empty()) {
        dest->BeginUpdate();
        for (TRow* row : selected) dest->AddRow(*row);
        dest->EndUpdate(cmRowBatchAdd);
    }
    // The target is sorted the next time it is shown, not now.
    dest->Header(shSortPending).SetAsBoolean(true);
    // A move is a copy followed by RemoveSelected on the shown table, which uses the same
    // selection flags.
    if (!copy) RemoveSelected(false);
    UpdateCount(target);
    UpdateCount(m_shown);
    return int(selected.size());
}

bool TMusicLibrary::ClearCategory(int category) {
    TDataTable* songs = EnsureSongs(category);
    if (!songs) return false;
    // The cleared table is saved immediately, and the count is set to 0 even when saving fails.
    songs->Clear();
    const bool saved = SaveTable(*songs);
    m_categories->Rows(category)->Cells(ccCount).SetAsInteger(0);
    return saved;
}

int TMusicLibrary::FindSong(const TDataTable& songs, const QString& path) {
    return songs.IndexOf(scPath, path);
}

void TMusicLibrary::UpdateCount(int category) {
    // Only loaded tables update the count; otherwise the stored count stays as it was. The range
    // check guards the row access.
    const TDataTable* songs = LoadedSongs(category);
    if (!songs || category >= CategoryCount()) return;
    m_categories->Rows(category)->Cells(ccCount).SetAsInteger(songs->RowCount());
}

bool TMusicLibrary::SaveTable(TDataTable& table) {
    // A file error becomes false, with its message in m_lastError.
    try {
        table.Save();
        return true;
    } catch (const EFileError& e) {
        m_lastError = QString::fromStdString(e.what());
        return false;
    }
}

bool TMusicLibrary::SaveAll() {
    if (!m_categories) return true;
    m_lastError.clear();
    // Records the shown category first, so SavedShownCategory can report it after the next load. A
    // deleted or unset category leaves the old value in place.
    if (IsCategory(m_shown)) m_categories->Header(0).SetAsInteger(m_shown);
    bool ok = SaveTable(*m_categories);
    // Every loaded table is saved even after a failure, and m_lastError keeps the last message.
    for (const auto& songs : m_songs)
        if (songs && !SaveTable(*songs)) ok = false;
    return ok;
}

// ---------------------------------------------------------------- categories

bool TMusicLibrary::IsCategory(int row) const {
    // Deleted rows stay in the table, so a valid category is one that is in range and not flagged
    // as deleted.
    return row >= 0 && row < CategoryCount() && !BoolCell(m_categories->Rows(row), ccDeleted);
}

QString TMusicLibrary::CategoryName(int row) const {
    return row >= 0 && row < CategoryCount() ? TextCell(m_categories->Rows(row), ccName)
                                             : QString();
}

int TMusicLibrary::Parent(int row) const {
    // Gives -1 for out-of-range rows and for unreadable parent cells, the same value as for the
    // top level.
    return row >= 0 && row < CategoryCount() ? IntCell(m_categories->Rows(row), ccParent, -1) : -1;
}

int TMusicLibrary::SongCount(int row) const {
    return row >= 0 && row < CategoryCount() ? IntCell(m_categories->Rows(row), ccCount) : 0;
}

bool TMusicLibrary::IsExpanded(int row) const {
    return row >= 0 && row < CategoryCount() && BoolCell(m_categories->Rows(row), ccExpanded);
}

std::vector<int> TMusicLibrary::Children(int parent) const {
    std::vector<std::pair<int, int>> found; // (order, row)
    for (int i = 0; i < CategoryCount(); ++i) {
        const TRow* row = m_categories->Rows(i);
        // The fallback of -2 keeps an unreadable parent from matching any row or the top level. A
        // row naming itself as parent is excluded.
        if (i != parent && IntCell(row, ccParent, -2) == parent && !BoolCell(row, ccDeleted))
            found.emplace_back(IntCell(row, ccOrder), i);
    }
    // stable_sort keeps table order for equal order values, so two rows with order 0 come out in
    // row order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> rows;
    rows.reserve(found.size());
    for (const auto& f : found) rows.push_back(f.second);
    return rows;
}

std::vector<int> TMusicLibrary::TreeOrder() const {
    // One pass over the table for all child lists, then a depth-first walk
    // from the top level. A category whose parent chain never reaches the top
    // level (a damaged file) is not reached, so the walk always ends.
    const int count = CategoryCount();
    // Slot parent + 1 gives the top level (-1) slot 0.
    std::vector<std::vector<std::pair<int, int>>> children(size_t(count) + 1);
    for (int i = 0; i < count; ++i) {
        const TRow* row = m_categories->Rows(i);
        if (BoolCell(row, ccDeleted)) continue;
        const int parent = IntCell(row, ccParent, -2);
        // Rows with an out-of-range parent or with themselves as parent are left out of the tree.
        if (parent < -1 || parent >= count || parent == i) continue;
        children[size_t(parent + 1)].emplace_back(IntCell(row, ccOrder), i);
    }
    for (auto& list : children)
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> order;
    std::vector<char> visited(size_t(count), 0);
    // The walk is iterative, so a deep tree cannot overflow the call stack. For the default
    // library it gives 0, 1, 2, then 3 to 9.
    std::vector<std::pair<int, size_t>> stack{{-1, 0}}; // (node, next child)
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const auto& list = children[size_t(node + 1)];
        if (next >= list.size()) {
            stack.pop_back();
            continue;
        }
        const int child = list[next++].second;
        if (visited[size_t(child)]) continue;
        visited[size_t(child)] = 1;
        order.push_back(child);
        stack.emplace_back(child, 0);
    }
    return order;
}

bool TMusicLibrary::IsInSubtree(int row, int ancestor) const {
    // Walk up from `row`; the step limit guards against parent cycles.
    for (int steps = 0; row >= 0 && steps <= CategoryCount(); ++steps) {
        if (row == ancestor) return true;
        row = Parent(row);
    }
    return false;
}

int TMusicLibrary::AddCategory(const QString& name, int context, bool asChild) {
    if (!m_categories) return -1;
    int parent = -1;
    // The new row becomes a child of `context`, or a sibling under its parent. An invalid context
    // or a deleted parent puts it at the top level.
    if (IsCategory(context)) parent = asChild ? context : Parent(context);
    if (parent != -1 && !IsCategory(parent)) parent = -1;
    const std::vector<int> siblings = Children(parent);
    m_categories->BeginUpdate();
    auto row = std::make_unique<TRow>(m_categories.get());
    // The new row goes last among its siblings, and the siblings are renumbered from 0, which
    // closes gaps. For example, orders 0, 2 and 5 become 0, 1 and 2, and the new row gets 3.
    row->AddInteger(qint64(siblings.size()));
    row->AddInteger(parent);
    row->Add(name);
    row->Add(QStringLiteral("0"));
    row->Add(QStringLiteral("0"));
    PadRow(row.get(), kCategoryCellCount);
    TRow* added = m_categories->AddRow(std::move(row));
    for (size_t i = 0; i < siblings.size(); ++i)
        m_categories->Rows(siblings[i])->Cells(ccOrder).SetAsInteger(int(i));
    m_categories->EndUpdate(cmRowAdd, added);
    SyncSongArray();
    // The row was appended, so its index is that of the last row.
    return m_categories->RowCount() - 1;
}

bool TMusicLibrary::RenameCategory(int row, const QString& name) {
    // The name must have between 1 and kCategoryNameMaxLength characters.
    if (!IsCategory(row) || name.isEmpty() || name.size() > kCategoryNameMaxLength) return false;
    m_categories->Rows(row)->Cells(ccName).SetText(name);
    return true;
}

bool TMusicLibrary::MoveCategory(int row, int target, TCategoryDrop drop) {
    // The move is refused when the target is the row itself or one of its descendants, because
    // IsInSubtree counts a row as its own.
    if (!IsCategory(row) || !IsCategory(target) || IsInSubtree(target, row)) return false;
    // With Into, the target becomes the parent and the row goes last. Above and Below place the
    // row beside the target under the target's parent.
    const int parent = drop == TCategoryDrop::Into ? target : Parent(target);
    std::vector<int> siblings = Children(parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), row), siblings.end());
    auto at = siblings.end();
    if (drop != TCategoryDrop::Into) {
        at = std::find(siblings.begin(), siblings.end(), target);
        if (at != siblings.end() && drop == TCategoryDrop::Below) ++at;
    }
    // For example, siblings [3, 4, 5] with row 7 dropped Below 4 give [3, 4, 7, 5], renumbered 0
    // to 3.
    siblings.insert(at, row);
    m_categories->BeginUpdate();
    m_categories->Rows(row)->Cells(ccParent).SetAsInteger(parent);
    for (size_t i = 0; i < siblings.size(); ++i)
        m_categories->Rows(siblings[i])->Cells(ccOrder).SetAsInteger(int(i));
    m_categories->EndUpdate(cmRowMove, m_categories->Rows(row));
    return true;
}

bool TMusicLibrary::DeleteCategory(int row) {
    // Only categories without children can be deleted.
    if (!IsCategory(row) || !Children(row).empty()) return false;
    const std::vector<int> shown = TreeOrder();
    const bool isShown = std::find(shown.begin(), shown.end(), row) != shown.end();
    if (isShown && shown.size() < 2) return false; // never the last node
    // Loaded songs are dropped without saving. The row stays in the table, flagged as deleted, so
    // later rows keep their indexes and file names. This function removes no file.
    if (size_t(row) < m_songs.size()) m_songs[size_t(row)].reset();
    if (m_shown == row) m_shown = -1;
    m_categories->Rows(row)->Cells(ccDeleted).SetAsBoolean(true);
    return true;
}

void TMusicLibrary::SetExpanded(int row, bool expanded) {
    // Only the range is checked, so a deleted row can still be set.
    if (row >= 0 && row < CategoryCount())
        m_categories->Rows(row)->Cells(ccExpanded).SetAsBoolean(expanded);
}
