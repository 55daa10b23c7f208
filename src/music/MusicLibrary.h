#pragma once
// The music library store: the category table "Music.dat" and one song table
// "Music/<row>.dat" per category, loaded on first use. The music page, the
// category tree and playback work on these tables through this class, which
// carries out the rules of every change made to them. No widgets: the page
// shows cursors, messages and nodes; the store keeps the data right.

#include "HyDataTable.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QObject;
struct TMusicFileInfo;
struct TReadSong;

// Cells of a song row.
enum TSongCell : int {
    scZero = 0, // always 0
    scTitle = 1,
    scArtist = 2,
    scAlbum = 3,
    scDuration = 4, // ms
    scTrack = 5,
    scSampleRate = 6, // Hz
    scBitRate = 7,    // kbit/s for "MP3", bit/s otherwise
    scChannels = 8,
    scPath = 9, // full path: the song's identity within its category
    scFormat = 10,
    scSelected = 11, // selection column of the song list
    scPresent = 12,  // file present, recomputed at every load
};
constexpr int kSongCellCount = 20;

// Header cells of a song table.
enum TSongHeaderCell : int {
    shSortPending = 6, // received songs from another category; sort before showing
    shSortFlags = 7,   // TSortFlag bits
    shSortKey = 8,     // 0 title, 1 artist, 2 duration
};
enum TSortFlag : int { sfAutoSort = 1, sfAscending = 2, sfDescending = 4 };

// Cells of a category row.
enum TCategoryCell : int {
    ccOrder = 0,  // order among its siblings
    ccParent = 1, // parent row, -1 at the top level
    ccName = 2,
    ccKind = 3, // picture kind k: images 2k and 2k + 1
    ccDeleted = 4,
    ccCount = 5, // songs as last counted
    ccExpanded = 6,
};
constexpr int kCategoryCellCount = 10;
constexpr int kCategoryNameMaxLength = 30;
constexpr int kDefaultCategoryCount = 10;

// Where a dragged category lands relative to the node it is dropped on.
enum class TCategoryDrop { Above = 1, Below = 2, Into = 3 };

using TMsgTextFunction = std::function<QString(int group, int entry)>;
using TAudioInfoReader = std::function<bool(const QString& path, TMusicFileInfo& info)>;

// What the store takes from the start-up and the settings.
struct TMusicLibraryConfig {
    QString dataFolder;  // absolute, "/"-separated, with a trailing "/"
    QString dataFileKey; // setting 70: the Name of every table
    int codePage = 1252; // setting 1: code page of ID3v1 texts
    // Message texts for the default category names (5, 35) to (5, 44);
    // empty: MsgText of the program's message table.
    TMsgTextFunction msgText;
    // Reads a file's information; empty: ReadAudioInfo with `codePage`.
    TAudioInfoReader reader;
};

class TMusicLibrary {
public:
    explicit TMusicLibrary(TMusicLibraryConfig config);
    ~TMusicLibrary();
    TMusicLibrary(const TMusicLibrary&) = delete;
    TMusicLibrary& operator=(const TMusicLibrary&) = delete;

    const TMusicLibraryConfig& Config() const { return m_config; }
    QString CategoryFile() const;         // data folder + "Music.dat"
    QString SongFile(int category) const; // data folder + "Music/" + n + ".dat"

    // --- Library ---
    // Creates the "Music" folder when missing and loads "Music.dat"; a missing
    // file, or one without rows or that could not be deciphered, gives the
    // default library of ten categories showing row 1 first. Every category
    // row is padded to 10 cells. The song tables start unloaded.
    void LoadLibrary();
    TDataTable* Categories() const { return m_categories.get(); }
    // One entry per category row; empty until the category's songs are needed.
    TDTArray& SongTables() { return m_songs; }
    int CategoryCount() const;
    // The category that header cell 0 names (shown when the page was saved).
    int SavedShownCategory() const;
    // Description of the last load or save failure; empty when none.
    const QString& LastError() const { return m_lastError; }

    // --- Songs ---
    // The category's song table, loaded on first use; null for a row outside
    // the table or a deleted category.
    TDataTable* EnsureSongs(int category);
    // Loads the song tables of these categories that are not loaded yet,
    // reading and deciphering their files on several cores at once; the
    // same tables as EnsureSongs gives, one by one.
    void PreloadSongs(const std::vector<int>& categories);
    // Reads the category's song table on a worker thread, so that a long
    // table never holds up the window. `done` is called on the thread of
    // `context` once the table is in place, unless the library went first;
    // `context` must outlive the library. EnsureSongs for the category
    // meanwhile waits for the worker and takes its table. One read at a
    // time: false (and nothing started) while another runs. For a table
    // that is loaded already, or no category, `done` follows at once.
    bool ReadSongsInBackground(int category, QObject* context, std::function<void()> done);
    // The category whose table the worker reads; -1 when none.
    int PendingCategory() const;
    // The loaded table or null, loading nothing.
    TDataTable* LoadedSongs(int category) const;
    int ShownCategory() const { return m_shown; }
    TDataTable* ShownTable() const;
    // Shows a category (-1: the shown one again): ensure songs, sort it when a
    // sort is pending, renew its count, no current row, nothing selected.
    TDataTable* ShowCategory(int category = -1);
    // Adds the files to the shown category in the given order, skipping
    // paths it already lists (ASCII case ignored) and files the reader
    // refuses; sorts when automatic sorting is on. Returns the songs added.
    int AddFiles(const QStringList& paths);
    // Appends songs whose information was read beforehand (on a worker
    // thread) to a category, in the given order, with the rules of AddFiles.
    // Returns the songs added; 0 for a category that does not exist.
    int AddReadSongs(int category, const std::vector<TReadSong>& songs);
    // Sorts the shown table when its automatic sorting is on.
    void SortShownTable();
    // Sorts a song table by header cells 7 and 8 when automatic sorting is
    // on; clears sort pending then.
    static void SortSongs(TDataTable& songs);
    // Removes the selected songs of the shown category, deleting their files
    // when asked (failures ignored). Returns the rows removed.
    int RemoveSelected(bool deleteFiles);
    // Appends copies of the shown category's selected songs to `target`
    // (no duplicate check) and marks it sort pending; unless `copy`, removes
    // them from the shown category. Returns the songs transferred, -1 when
    // the target is the shown category or not a category.
    int TransferSelected(int target, bool copy);
    // Removes every song of the category and writes its file at once.
    // False when the category does not exist or the file could not be written.
    bool ClearCategory(int category);
    // Index of the first row whose path equals `path` ignoring ASCII case, or -1.
    static int FindSong(const TDataTable& songs, const QString& path);
    // Count cell := rows of the loaded song table.
    void UpdateCount(int category);
    // Header cell 0 := the shown category, then writes the category table and
    // every loaded song table that changed. False when a write failed (the
    // others are still written; LastError tells which).
    bool SaveAll();

    // Called with the table and the new index when the current row of any
    // loaded song table changes (the page refreshes its information panel).
    std::function<void(TDataTable* songs, int newIndex)> OnSongRowIndexChanged;

    // --- Categories ---
    // A row of the table that is not deleted.
    bool IsCategory(int row) const;
    QString CategoryName(int row) const;
    int Parent(int row) const;
    int SongCount(int row) const;
    bool IsExpanded(int row) const;
    // Rows whose parent is `parent` (-1: top level), not deleted, by order cell.
    std::vector<int> Children(int parent) const;
    // Every shown category, depth first as the tree lists its nodes.
    std::vector<int> TreeOrder() const;
    // True when `row` lies in the subtree of `ancestor` (itself included).
    bool IsInSubtree(int row, int ancestor) const;
    // Appends a category as the last child of `context` or as the last
    // sibling of `context` (-1: at the top level). Returns its row.
    int AddCategory(const QString& name, int context, bool asChild);
    // False (name kept) when the name is empty or longer than 30 characters.
    bool RenameCategory(int row, const QString& name);
    // Moves a category above, below or into `target` and renumbers its new
    // siblings. False when either is no category or target lies in row's subtree.
    bool MoveCategory(int row, int target, TCategoryDrop drop);
    // Marks a category without children deleted and drops its song table
    // unsaved; refused for the last shown category. The playing category is
    // the page's to refuse.
    bool DeleteCategory(int row);
    void SetExpanded(int row, bool expanded);

private:
    struct TPendingRead;
    // Waits for the worker's table and puts it in place.
    void TakePendingRead();
    void BuildDefaultLibrary();
    void SyncSongArray();
    bool SaveTable(TDataTable& table);

    TMusicLibraryConfig m_config;
    std::unique_ptr<TDataTable> m_categories;
    TDTArray m_songs;
    int m_shown = -1;
    QString m_lastError;
    std::unique_ptr<TPendingRead> m_pending;
    // Cleared when the library goes: a worker's message then does nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
