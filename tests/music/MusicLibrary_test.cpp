// The music library store: category table, song tables and the rules of
// every change, against a temporary data folder. Files are read through a
// fake reader except where the real reader meets ffmpeg-made files.

#include "AudioFixtures.h"
#include "HyAudio.h"
#include "HyMsgText.h"
#include "MusicLibrary.h"
#include "QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QTemporaryDir>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

// Tests the music library store against a fresh temporary folder for each test. The Library
// fixture builds a config whose fake reader answers from the `files` map and counts its calls in
// `reads`. Its message function names categories "Name g.n". Song registers a file with that
// reader and usually writes it to disk. Tests then drive the library through ShowCategory,
// AddFiles, EnsureSongs, SaveAll and the category operations, and check the category table, the
// song tables and the files on disk. The background-read test also needs the Qt test application
// and an event loop served by ServeUntil.
const QString kKey = QStringLiteral("Ab3dE9xZ");

// Each test gets its own QTemporaryDir, so files written by one test never reach another; `folder`
// ends in a slash so every path below is built by plain concatenation.
class Library : public ::testing::Test {
protected:
    // Stops the test at once if the temporary folder could not be made, since every path the tests
    // use is built from it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/";
    }

    // Builds a new config on each call. Tests that need the message table or the real reader take
    // it and clear msgText or reader before constructing the library themselves. The reader
    // captures `this`, so a library built from this config must not outlive the fixture.
    TMusicLibraryConfig Config() {
        TMusicLibraryConfig c;
        c.dataFolder = folder;
        c.dataFileKey = kKey;
        // Names come out as "Name group.number", so default category row 0 gets "Name 5.35", as
        // the first test checks.
        c.msgText = [](int g, int n) { return QStringLiteral("Name %1.%2").arg(g).arg(n); };
        c.reader = [this](const QString& path, TMusicFileInfo& info) {
            ++reads;
            // The lookup is by the exact path string, so a path never passed to Song, or one in
            // another letter case, reads as a failure.
            const auto it = files.find(path);
            if (it == files.end()) return false;
            info = *it;
            return true;
        };
        return c;
    }

    // Construction then LoadLibrary; tests that change the config repeat these two steps by hand
    // instead.
    std::unique_ptr<TMusicLibrary> Open() {
        auto lib = std::make_unique<TMusicLibrary>(Config());
        lib->LoadLibrary();
        return lib;
    }

    // A file the fake reader knows; it also exists on disk unless `onDisk` is false.
    QString Song(const QString& name, const QString& title = {}, int duration = 1000,
                 const QString& artist = {}, bool onDisk = true) {
        // Paths sit under folder/songs; `name` may carry a subfolder such as "A/X.MP3".
        const QString path = folder + "songs/" + name;
        QDir().mkpath(folder + "songs");
        // The content "x" is not audio; only the fake reader is ever asked about these files.
        if (onDisk) fixtures::WriteAll(path, "x");
        // Every song shares these tag values, which is why the twenty-cell row check expects
        // Album, track "3", 44100, 128 and 2.
        TMusicFileInfo info;
        info.format = "MP3";
        info.title = title;
        info.artist = artist;
        info.album = "Album";
        info.duration = duration;
        info.track = "3";
        info.sampleRate = 44100;
        info.bitRate = 128;
        info.channels = 2;
        // The path is registered whether or not it was written, so onDisk false gives a song the
        // reader can tag but that does not exist on disk.
        files.insert(path, info);
        return path;
    }

    // Title cells in table order, which lets one comparison check both contents and order.
    static QStringList Titles(const TDataTable& songs) {
        QStringList titles;
        for (int i = 0; i < songs.RowCount(); ++i) titles << songs.Rows(i)->Cells(scTitle).Text();
        return titles;
    }

    // Only sets marks and never clears earlier ones, so rows keep any selection they already had.
    static void Select(TDataTable& songs, std::initializer_list<int> rows) {
        for (int r : rows) songs.Rows(r)->Cells(scSelected).SetAsBoolean(true);
    }

    // Tests call this with zero flags right after showing a category, so songs they add keep their
    // insertion order.
    static void SetSort(TDataTable& songs, int flags, int key) {
        songs.Header(shSortFlags).SetAsInteger(flags);
        songs.Header(shSortKey).SetAsInteger(key);
    }

    QTemporaryDir dir;
    QString folder;
    // Tag data per exact path, the only source the fake reader has.
    QMap<QString, TMusicFileInfo> files;
    // Counts every call of the fake reader, whether the path was found or not.
    int reads = 0;
};

// --- Library ---

TEST_F(Library, FirstStartGivesTheDefaultLibraryShowingRowOne) {
    auto lib = Open();
    // Loading creates the Music folder that holds one song file per category.
    EXPECT_TRUE(QFileInfo(folder + "Music").isDir());
    TDataTable& t = *lib->Categories();
    ASSERT_EQ(t.RowCount(), 10);
    EXPECT_EQ(lib->SavedShownCategory(), 1);
    // One song table slot per category row.
    EXPECT_EQ(lib->SongTables().size(), 10u);
    // Order and parent per row. Rows 1 and 2 are children of row 0 with orders 0 and 1. Every
    // other row is top level, and over rows 0, 3, 4 ... 9 the orders count 0 to 7.
    const int expected[10][2] = {{0, -1}, {0, 0},  {1, 0},  {1, -1}, {2, -1},
                                 {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, -1}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        TRow* row = t.Rows(i);
        EXPECT_EQ(row->CellCount(), 10);
        EXPECT_EQ(row->Cells(ccOrder).AsInteger(), expected[i][0]);
        EXPECT_EQ(row->Cells(ccParent).AsInteger(), expected[i][1]);
        // Row i is named from message 5.(35+i), so row 9 gets "Name 5.44".
        EXPECT_EQ(row->Cells(ccName).Text(), QStringLiteral("Name 5.%1").arg(35 + i));
        EXPECT_EQ(row->GetText(false, u',', 3), "0,0,0,,,,");
    }
    // Depth first: row 0, then its children 1 and 2, then the rest of the top level in order.
    EXPECT_THAT(lib->TreeOrder(), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_THAT(lib->Children(0), ElementsAre(1, 2));

    // Written by save all, read back the same with the data-file key.
    ASSERT_TRUE(lib->SaveAll());
    // Reading back with the same key and comparing the whole text shows that SaveAll wrote every
    // category row as held in memory.
    TDataTable reread(kKey, HyColumns({ccName}));
    reread.LoadFromFile(folder + "Music.dat");
    EXPECT_EQ(reread.AsText(false), t.AsText(false));
}

TEST_F(Library, DefaultNamesComeFromTheMessageTable) {
    // With msgText cleared, the library falls back to the shared message table, read here in
    // English.
    SetMsgLanguage(HyLanguageEnglish);
    TMusicLibraryConfig c = Config();
    c.msgText = nullptr;
    TMusicLibrary lib(c);
    lib.LoadLibrary();
    EXPECT_EQ(lib.CategoryName(0), MsgText(5, 35));
    EXPECT_EQ(lib.CategoryName(9), MsgText(5, 44));
    // Makes sure the English table has a text there, so the two checks above compare real names.
    EXPECT_FALSE(lib.CategoryName(0).isEmpty());
}

TEST_F(Library, CategoryFileWrittenWithAnotherKeyGivesTheDefaultLibrary) {
    TDataTable other("OtherKey", HyColumns({ccName}));
    other.AddRowText("0,-1,Old,0,0,0,0,,,");
    other.SaveToFile(folder + "Music.dat");
    // A file that does not read with kKey counts as absent: the ten default rows come back, not
    // the one stored row.
    auto lib = Open();
    EXPECT_EQ(lib->CategoryCount(), 10);
    EXPECT_EQ(lib->TreeOrder().size(), 10u);
}

TEST_F(Library, ShortCategoryRowsArePaddedAndDamagedCellsNeverThrow) {
    TDataTable t(kKey, HyColumns({ccName}));
    t.AddRowText("0,-1,Top");
    t.AddRowText("1,0,Child,0,0");
    t.AddRowText("0,3,Loop a"); // rows 2 and 3 are each other's parent
    t.AddRowText("0,2,Loop b");
    t.AddRowText("1,4,Self"); // its own parent
    t.SaveToFile(folder + "Music.dat");
    // Loading does not throw on these rows and widens each of them to ten cells.
    auto lib = Open();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lib->Categories()->Rows(i)->CellCount(), 10);
    // Only rows reached from the top level are in the tree. Rows 2 and 3 form a loop and row 4 is
    // its own parent, so none of them is reached.
    EXPECT_THAT(lib->TreeOrder(), ElementsAre(0, 1));
    // A move between rows outside the tree is refused.
    EXPECT_FALSE(lib->MoveCategory(2, 3, TCategoryDrop::Into));
}

// The container has no checksum: a flipped bit that reads as a whole text
// breaks the tables' own rules (numbers where numbers belong, a parent inside
// the table, no row longer than a category or song row). Such a file is set
// aside and the user told, never rewritten; a folder in place of a file too.
TEST_F(Library, FilesThatBreakTheirRulesAreSetAside) {
    // Each case fills a table with rows that read as text but break one rule and writes it under
    // `file`. It expects a fresh library to fall back and leave exactly one set-aside copy beside
    // the file.
    struct Case {
        const char* what;
        QString file;
        std::function<void(TDataTable&)> fill;
    };
    // Despite its name, this builder also fills the song-file cases; it just adds each text as a
    // row.
    const auto categories = [](std::initializer_list<const char*> list) {
        return [rows = std::vector<const char*>(list)](TDataTable& t) {
            for (const char* row : rows) t.AddRowText(row);
        };
    };
    // "x" and "zz" are not numbers, parent 7 lies past the second and last row, and twelve cells
    // exceed ten. A song row starts with 1, and "1O00" has a letter O in the duration.
    const Case cases[] = {
        {"order no number", "Music.dat", categories({"0,-1,Top", "x,0,Child,0,0"})},
        {"parent outside", "Music.dat", categories({"0,-1,Top", "0,7,Child"})},
        {"deleted no number", "Music.dat", categories({"0,-1,Top", "0,0,Child,0,zz"})},
        {"row too long", "Music.dat", categories({"0,-1,Top,0,0,0,0,0,0,0,0,0"})},
        {"song first cell", "Music/0.dat", categories({"1,Title,,,1000,,,,,/x.mp3"})},
        {"song duration", "Music/0.dat", categories({"0,Title,,,1O00,,,,,/x.mp3"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so only its own set-aside copy is counted.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + "Music");
        TDataTable t(kKey, HyColumns({scTitle, scArtist, scAlbum, scPath}));
        c.fill(t);
        t.SaveToFile(folder + c.file);
        auto lib = Open();
        // A broken song file yields an empty song table rather than null; a broken category file
        // yields the default library.
        if (c.file == "Music/0.dat") {
            const TDataTable* songs = lib->EnsureSongs(0);
            ASSERT_NE(songs, nullptr);
            EXPECT_EQ(songs->RowCount(), 0);
        } else {
            EXPECT_EQ(lib->CategoryCount(), kDefaultCategoryCount);
        }
        // The set-aside copy sits in the same folder with ".damaged-" after the file name; the
        // rest of its name is matched by pattern.
        EXPECT_EQ(QDir(folder + QFileInfo(c.file).path())
                      .entryList({QFileInfo(c.file).fileName() + ".damaged-*"})
                      .size(),
                  1);
    }
    // A folder where the category file belongs.
    QDir(folder).removeRecursively();
    // mkpath makes a directory named Music.dat; after loading, that path is no longer a directory
    // and one set-aside entry holds it.
    QDir().mkpath(folder + "Music.dat");
    auto lib = Open();
    EXPECT_EQ(lib->CategoryCount(), kDefaultCategoryCount);
    EXPECT_FALSE(QFileInfo(folder + "Music.dat").isDir());
    EXPECT_EQ(QDir(folder).entryList({"Music.dat.damaged-*"}).size(), 1);
}

// --- Songs: loading ---

TEST_F(Library, LoadingPadsRowsRecomputesPresenceAndTurnsSortFlagsZeroIntoThree) {
    const QString there = Song("there.mp3");
    // Never registered or written, so absent on disk.
    const QString gone = folder + "songs/gone.mp3";
    QDir().mkpath(folder + "Music");
    TDataTable file(kKey, HyColumns({scTitle, scArtist, scAlbum, scPath}));
    file.Header(shSortFlags).SetAsInteger(0);
    // The last cell holds presence, stored as -1 for true and 0 for false; loading must recompute
    // it from the disk rather than trust the file.
    file.AddRowText("0,There,,,1,,,,," + there + ",MP3,0,0"); // stored as missing
    file.AddRowText("0,Gone,,,1,,,,," + gone + ",MP3,0,-1");  // stored as present
    file.SaveToFile(folder + "Music/4.dat");

    auto lib = Open();
    TDataTable* songs = lib->EnsureSongs(4);
    ASSERT_NE(songs, nullptr);
    EXPECT_EQ(songs->Header(shSortFlags).AsInteger(), 3);
    ASSERT_EQ(songs->RowCount(), 2);
    // Thirteen stored cells are padded to the full song row.
    EXPECT_EQ(songs->Rows(0)->CellCount(), kSongCellCount);
    EXPECT_TRUE(songs->Rows(0)->Cells(scPresent).AsBoolean());
    EXPECT_FALSE(songs->Rows(1)->Cells(scPresent).AsBoolean());
    // A second call returns the same pointer instead of reading again.
    EXPECT_EQ(lib->EnsureSongs(4), songs); // loaded once

    // Non-zero flags stay as they are.
    file.Header(shSortFlags).SetAsInteger(4);
    file.SaveToFile(folder + "Music/5.dat");
    EXPECT_EQ(lib->EnsureSongs(5)->Header(shSortFlags).AsInteger(), 4);
}

TEST_F(Library, SongFileWrittenWithAnotherKeyReadsAsNoSongs) {
    QDir().mkpath(folder + "Music");
    TDataTable other("OtherKey", HyColumns({scTitle}));
    other.AddRowText("0,Song");
    other.SaveToFile(folder + "Music/3.dat");
    auto lib = Open();
    // Not null: an unreadable file still gives an empty table.
    EXPECT_EQ(lib->EnsureSongs(3)->RowCount(), 0);
}

TEST_F(Library, EnsureSongsRefusesRowsOutsideAndDeletedCategories) {
    auto lib = Open();
    // Valid rows are 0 to 9, so -1 and 10 are outside; a row marked deleted gets no table either.
    EXPECT_EQ(lib->EnsureSongs(-1), nullptr);
    EXPECT_EQ(lib->EnsureSongs(10), nullptr);
    ASSERT_TRUE(lib->DeleteCategory(9));
    EXPECT_EQ(lib->EnsureSongs(9), nullptr);
}

// A song table read on a worker thread: in place when its message comes
// (one call of `done`); taken at once by EnsureSongs meanwhile and never
// replaced after; dropped when its category was deleted meanwhile; and with
// the library gone first, the message does nothing.
TEST_F(Library, SongsReadInTheBackgroundArriveOnceOrAreTakenByEnsureSongs) {
    {
        // Saves two songs in category 4 so that each library below has a file to read.
        auto lib = Open();
        lib->ShowCategory(4);
        lib->AddFiles({Song("a.mp3", "a"), Song("b.mp3", "b")});
        ASSERT_TRUE(lib->SaveAll());
    }
    // The queued message needs the application object, whose events ServeUntil processes.
    TestApp();
    // The callbacks run through this object. It outlives every library in the test, which the last
    // case relies on.
    QObject context;
    int done = 0;
    // Starts a read of category 4 and checks that a second start is refused while one is pending.
    const auto read = [&](TMusicLibrary& lib) {
        done = 0;
        ASSERT_TRUE(lib.ReadSongsInBackground(4, &context, [&] { ++done; }));
        EXPECT_EQ(lib.PendingCategory(), 4);
        EXPECT_FALSE(lib.ReadSongsInBackground(5, &context, [&] { ++done; })) << "one at a time";
    };

    auto lib = Open();
    read(*lib);
    // Nothing is in place until the queued message is handled.
    EXPECT_EQ(lib->LoadedSongs(4), nullptr);
    ASSERT_TRUE(ServeUntil([&] { return done == 1; }));
    ASSERT_NE(lib->LoadedSongs(4), nullptr);
    EXPECT_THAT(Titles(*lib->LoadedSongs(4)), ElementsAre("a", "b"));
    EXPECT_EQ(lib->PendingCategory(), -1);

    lib = Open();
    read(*lib);
    // EnsureSongs reads the table at once and clears the pending mark. When the worker's message
    // arrives, `done` still runs but the table taken earlier stays in place.
    TDataTable* taken = lib->EnsureSongs(4);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->RowCount(), 2);
    EXPECT_EQ(lib->PendingCategory(), -1);
    ASSERT_TRUE(ServeUntil([&] { return done == 1; }));
    EXPECT_EQ(lib->LoadedSongs(4), taken);

    lib = Open();
    read(*lib);
    // Deleted while the read runs, so the result is discarded when it arrives.
    ASSERT_TRUE(lib->DeleteCategory(4));
    ASSERT_TRUE(ServeUntil([&] { return done == 1; }));
    EXPECT_EQ(lib->LoadedSongs(4), nullptr);

    // No category any more: nothing to read, `done` follows all the same.
    done = 0;
    // Reading a deleted category starts nothing, yet it still reports success and calls `done`
    // later, so callers can take one path.
    ASSERT_TRUE(lib->ReadSongsInBackground(4, &context, [&] { ++done; }));
    EXPECT_EQ(lib->PendingCategory(), -1);
    ASSERT_TRUE(ServeUntil([&] { return done == 1; }));

    lib = Open();
    done = 0;
    ASSERT_TRUE(lib->ReadSongsInBackground(4, &context, [&] { ++done; }));
    lib.reset(); // joins the worker, whose message is queued by then
    bool later = false;
    // Events posted to the same object are handled in posting order, so once this call runs, the
    // worker's message queued earlier has been handled too.
    QMetaObject::invokeMethod(&context, [&] { later = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(ServeUntil([&] { return later; }));
    // That message found no library and did not call `done`.
    EXPECT_EQ(done, 0);
}

// --- Songs: adding ---

TEST_F(Library, AddFilesBuildsTwentyCellRows) {
    auto lib = Open();
    TDataTable* songs = lib->ShowCategory(1);
    // Sort flags zero keep the single row where it was added.
    SetSort(*songs, 0, 0);
    // The comma and bar in the title check that cell text survives such signs.
    const QString a = Song("a.mp3", "Title, with | signs", 2500, "Artist");
    EXPECT_EQ(lib->AddFiles({a}), 1);
    ASSERT_EQ(songs->RowCount(), 1);
    TRow* row = songs->Rows(0);
    EXPECT_EQ(row->CellCount(), kSongCellCount);
    // Joined with the unit separator so the title's comma cannot split it. The cells are a leading
    // 0, title, artist, album, duration 2500, track, sample rate, bit rate, channels, path,
    // format, an empty cell, -1 for present, then seven empty cells.
    EXPECT_EQ(row->GetText(true, u'\x1f'), QStringList({"0",      "Title, with | signs",
                                                        "Artist", "Album",
                                                        "2500",   "3",
                                                        "44100",  "128",
                                                        "2",      a,
                                                        "MP3",    "",
                                                        "-1",     "",
                                                        "",       "",
                                                        "",       "",
                                                        "",       ""})
                                               .join(u'\x1f'));
    EXPECT_EQ(lib->SongCount(1), 1);
}

TEST_F(Library, AddFilesSkipsKnownPathsIgnoringAsciiCaseOnly) {
    auto lib = Open();
    TDataTable* songs = lib->ShowCategory(2);
    SetSort(*songs, 0, 0);
    // Upper-case letters in both the subfolder and the file name.
    const QString upper = Song("A/X.MP3", "first");
    ASSERT_EQ(lib->AddFiles({upper}), 1);
    // The same path in other ASCII letter cases, and twice in one call.
    const QString lower = Song("a/x.mp3", "second");
    const QString umlautUpper = Song("Ä.mp3", "third");
    const QString umlautLower = Song("ä.mp3", "fourth");
    // Two of the four are added. The lower-case form matches the first song because ASCII letters
    // fold, and the second "Ä" repeats one from this call. "Ä" and "ä" differ because non-ASCII
    // case is not folded.
    EXPECT_EQ(lib->AddFiles({lower, umlautUpper, umlautUpper, umlautLower}), 2);
    EXPECT_EQ(Titles(*songs), QStringList({"first", "third", "fourth"}));
    // The folding covers the whole path, folder part included, so "SONGS/a/X.mp3" finds row 0.
    EXPECT_EQ(TMusicLibrary::FindSong(*songs, folder + "SONGS/a/X.mp3"), 0);
    EXPECT_EQ(TMusicLibrary::FindSong(*songs, folder + "songs/ä.mp3"), 2);
    EXPECT_EQ(TMusicLibrary::FindSong(*songs, folder + "songs/b.mp3"), -1);
}

TEST_F(Library, AddFilesSkipsRefusedFilesAndTitlesUntaggedOnesByTheirName) {
    auto lib = Open();
    TDataTable* songs = lib->ShowCategory(3);
    SetSort(*songs, 0, 0);
    // "my.song.mp3" is titled up to its first dot, "my", and "noext" keeps its whole name.
    // ".hidden.mp3" starts with a dot and gets an empty title, a tag title wins over the name, and
    // notes.txt, never registered or written, is the one path not added.
    const QStringList paths = {Song("my.song.mp3"), folder + "songs/notes.txt", Song("noext"),
                               Song(".hidden.mp3"), Song("tagged.mp3", "Tagged")};
    EXPECT_EQ(lib->AddFiles(paths), 4);
    EXPECT_EQ(Titles(*songs), QStringList({"my", "noext", "", "Tagged"}));
}

TEST_F(Library, AddFilesSortsOnlyWhenAutomaticSortingIsOn) {
    auto lib = Open();
    TDataTable* songs = lib->ShowCategory(1);
    const QStringList paths = {Song("1.mp3", "b"), Song("2.mp3", "c"), Song("3.mp3", "a")};
    SetSort(*songs, sfAscending, 0); // automatic sorting off
    lib->AddFiles(paths);
    EXPECT_EQ(Titles(*songs), QStringList({"b", "c", "a"}));
    // With sfAutoSort on, the next AddFiles sorts the whole table by title, the earlier songs
    // included.
    songs->Header(shSortFlags).SetAsInteger(sfAutoSort | sfAscending);
    lib->AddFiles({Song("4.mp3", "d")});
    EXPECT_EQ(Titles(*songs), QStringList({"a", "b", "c", "d"}));
}

TEST_F(Library, AddFilesWithTheRealReader) {
    // The test makes real MP3 and WAV files with ffmpeg, so it skips on machines without it.
    if (!fixtures::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const QString mp3 = folder + "my.song.mp3";
    // The helper returns an empty text on success. The MP3 is made at 96 kbit/s with no ID3v2 tag,
    // so its title must come from the file name.
    ASSERT_EQ(
        fixtures::Ffmpeg(1, {"-c:a", "libmp3lame", "-b:a", "96k", "-id3v2_version", "0", mp3}), "");
    const QString wav = folder + "listed.wav"; // a LIST chunk before "data"
    ASSERT_EQ(fixtures::Ffmpeg(1, {wav}), "");
    TMusicLibraryConfig c = Config();
    c.reader = nullptr;
    TMusicLibrary lib(c);
    lib.LoadLibrary();
    TDataTable* songs = lib.ShowCategory(1);
    // Music.dat is not audio, so three paths yield two rows.
    EXPECT_EQ(lib.AddFiles({mp3, wav, folder + "Music.dat"}), 2);
    ASSERT_EQ(songs->RowCount(), 2);
    // Rows are found by path rather than assumed to be in insertion order.
    TRow* mp3Row = songs->Rows(TMusicLibrary::FindSong(*songs, mp3));
    TRow* wavRow = songs->Rows(TMusicLibrary::FindSong(*songs, wav));
    EXPECT_EQ(mp3Row->Cells(scTitle).Text(), "my");
    // The bit rate comes from the stream ffmpeg wrote at 96k.
    EXPECT_EQ(mp3Row->Cells(scBitRate).AsInteger(), 96);
    EXPECT_EQ(mp3Row->Cells(scFormat).Text(), "MP3");
    EXPECT_EQ(wavRow->Cells(scTitle).Text(), "listed");
    EXPECT_EQ(wavRow->Cells(scFormat).Text(), "WAV");
    EXPECT_EQ(wavRow->Cells(scDuration).AsInteger(), 1000);
}

// --- Songs: sorting ---

TEST_F(Library, SortByKeyAndDirection) {
    // The expected orders show key 0 sorting by title, key 1 by artist and key 2 by duration. With
    // durations 100, 900, 10000 and 20000, ascending gives alpha, 中, Zeta, 一. Comparing them as
    // text would put 10000 and 20000 before 900.
    struct Case {
        int flags, key;
        QStringList expected;
    };
    // Ordinal comparison: capitals before small letters, CJK by code point
    // ("一" U+4E00 before "中" U+4E2D), durations as numbers.
    const Case cases[] = {
        {sfAutoSort | sfAscending, 0, {"Zeta", "alpha", "一", "中"}},
        {sfAutoSort | sfDescending, 0, {"中", "一", "alpha", "Zeta"}},
        {sfAutoSort, 0, {"中", "一", "alpha", "Zeta"}},               // bit 1 clear: descending
        {sfAutoSort | sfAscending, 1, {"alpha", "一", "中", "Zeta"}}, // "Alpha" "Zed" "b" "c"
        {sfAutoSort | sfAscending, 2, {"alpha", "中", "Zeta", "一"}},
        {sfAutoSort | sfDescending, 2, {"一", "Zeta", "中", "alpha"}},
        {sfAutoSort | sfAscending, 7, {"中", "alpha", "Zeta", "一"}}, // unknown key: kept
        {sfAscending, 0, {"中", "alpha", "Zeta", "一"}},              // automatic off: kept
    };
    // Each case builds a fresh library with the songs in insertion order 中, alpha, Zeta, 一, the
    // order expected whenever no sort happens.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("flags %1 key %2").arg(c.flags).arg(c.key).toStdString());
        files.clear();
        TMusicLibrary lib(Config());
        lib.LoadLibrary();
        TDataTable* songs = lib.ShowCategory(1);
        SetSort(*songs, 0, 0);
        lib.AddFiles({Song("1.mp3", "中", 900, "b"), Song("2.mp3", "alpha", 100, "Alpha"),
                      Song("3.mp3", "Zeta", 10000, "c"), Song("4.mp3", "一", 20000, "Zed")});
        SetSort(*songs, c.flags, c.key);
        // A pending mark set by hand, so the check below shows whether SortShownTable ran a sort.
        songs->Header(shSortPending).SetAsBoolean(true);
        lib.SortShownTable();
        EXPECT_EQ(Titles(*songs), c.expected);
        // Every sort clears sort pending; without automatic sorting it stays.
        EXPECT_EQ(songs->Header(shSortPending).AsBoolean(), !(c.flags & sfAutoSort));
    }
}

// --- Songs: removing, transferring, clearing ---

TEST_F(Library, RemoveSelectedWithAndWithoutDeletingFiles) {
    auto lib = Open();
    TDataTable* songs = lib->ShowCategory(1);
    SetSort(*songs, 0, 0);
    const QString a = Song("a.mp3", "a"), b = Song("b.mp3", "b"), c = Song("c.mp3", "c");
    // Registered with the reader but never written, so it is added yet absent on disk.
    const QString missing = Song("missing.mp3", "m", 1, {}, false);
    lib->AddFiles({a, b, c, missing});

    Select(*songs, {0});
    // Removed from the list only; file a stays.
    EXPECT_EQ(lib->RemoveSelected(false), 1);
    EXPECT_TRUE(QFile::exists(a));

    Select(*songs, {1, 2}); // c and the file that is not there
    // Both rows count even though one file was never there to delete.
    EXPECT_EQ(lib->RemoveSelected(true), 2);
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(Titles(*songs), QStringList({"b"}));
    EXPECT_EQ(lib->SongCount(1), 1);
    // No row is selected any more, so nothing is removed.
    EXPECT_EQ(lib->RemoveSelected(true), 0);
}

TEST_F(Library, TransferMovesOrCopiesWithoutDuplicateCheck) {
    auto lib = Open();
    TDataTable* source = lib->ShowCategory(1);
    SetSort(*source, 0, 0);
    lib->AddFiles({Song("b.mp3", "b"), Song("a.mp3", "a"), Song("c.mp3", "c")});
    TDataTable* target = lib->EnsureSongs(2);
    SetSort(*target, 0, 0);

    // Copy (Ctrl held): the source list is unchanged.
    Select(*source, {0, 1});
    // Returns the number of rows transferred.
    EXPECT_EQ(lib->TransferSelected(2, true), 2);
    EXPECT_EQ(Titles(*source), QStringList({"b", "a", "c"}));
    EXPECT_EQ(Titles(*target), QStringList({"b", "a"}));
    // The target is not shown, so the copies are not sorted now but marked for a later sort.
    EXPECT_TRUE(target->Header(shSortPending).AsBoolean());
    // The copies keep every cell, the selection and presence included.
    EXPECT_EQ(target->Rows(0)->GetText(false, u','), source->Rows(0)->GetText(false, u','));

    // Move: the same songs again (no duplicate check), gone from the source.
    EXPECT_EQ(lib->TransferSelected(2, false), 2);
    EXPECT_EQ(Titles(*source), QStringList({"c"}));
    EXPECT_EQ(Titles(*target), QStringList({"b", "a", "b", "a"}));
    EXPECT_EQ(lib->SongCount(1), 1);
    EXPECT_EQ(lib->SongCount(2), 4);

    EXPECT_EQ(lib->TransferSelected(1, false), -1); // the shown category itself
    // Row 42 is outside the table and also gives -1, not 0.
    EXPECT_EQ(lib->TransferSelected(42, false), -1);
}

TEST_F(Library, DroppedSongsAreSortedWhenTheTargetIsShownOnlyWithAutomaticSorting) {
    for (const bool autoSort : {true, false}) {
        SCOPED_TRACE(autoSort);
        files.clear();
        // Each pass uses its own folder. It is declared before lib, so the library goes before its
        // folder does.
        QTemporaryDir own;
        folder = own.path() + "/";
        auto lib = Open();
        TDataTable* source = lib->ShowCategory(1);
        SetSort(*source, 0, 0);
        lib->AddFiles({Song("c.mp3", "c"), Song("a.mp3", "a"), Song("b.mp3", "b")});
        TDataTable* target = lib->EnsureSongs(2);
        // Ascending by title in both passes; only the automatic bit differs.
        SetSort(*target, autoSort ? sfAutoSort | sfAscending : sfAscending, 0);
        Select(*source, {0, 1, 2});
        lib->TransferSelected(2, false);
        // Showing the target returns the same table object and runs its pending sort only with
        // sfAutoSort.
        EXPECT_EQ(lib->ShowCategory(2), target);
        EXPECT_EQ(Titles(*target),
                  autoSort ? QStringList({"a", "b", "c"}) : QStringList({"c", "a", "b"}));
        EXPECT_EQ(target->Header(shSortPending).AsBoolean(), !autoSort);
        // Showing a category leaves nothing selected and no current row.
        for (int i = 0; i < target->RowCount(); ++i)
            EXPECT_FALSE(target->Rows(i)->Cells(scSelected).AsBoolean());
        EXPECT_EQ(target->CurrentIndex(), -1);
    }
}

TEST_F(Library, ClearCategoryWritesItsFileAtOnce) {
    auto lib = Open();
    TDataTable* songs = lib->ShowCategory(1);
    lib->AddFiles({Song("a.mp3", "a"), Song("b.mp3", "b")});
    ASSERT_TRUE(lib->SaveAll());
    ASSERT_EQ(lib->SongCount(1), 2);
    // Clearing writes Music/1.dat now rather than waiting for SaveAll, as the reread below shows.
    EXPECT_TRUE(lib->ClearCategory(1));
    EXPECT_EQ(songs->RowCount(), 0);
    EXPECT_EQ(lib->SongCount(1), 0);
    TDataTable onDisk(kKey);
    onDisk.LoadFromFile(folder + "Music/1.dat");
    EXPECT_EQ(onDisk.RowCount(), 0);
    // Row 77 does not exist.
    EXPECT_FALSE(lib->ClearCategory(77));
}

// --- Save all ---

TEST_F(Library, SaveAllWritesOnlyWhatChangedAndRemembersTheShownCategory) {
    {
        auto lib = Open();
        lib->ShowCategory(1);
        lib->AddFiles({Song("a.mp3", "a")});
        lib->EnsureSongs(2); // loaded, its flags set to 3: changed, so written
        lib->ShowCategory(7);
        ASSERT_TRUE(lib->SaveAll());
    }
    EXPECT_TRUE(QFile::exists(folder + "Music/1.dat"));
    EXPECT_TRUE(QFile::exists(folder + "Music/2.dat"));
    EXPECT_FALSE(QFile::exists(folder + "Music/8.dat")); // never loaded

    auto lib = Open();
    // The shown category is stored with the categories and read back on the next load.
    EXPECT_EQ(lib->SavedShownCategory(), 7);
    // Category 1 comes back with the one song added before the save.
    EXPECT_EQ(lib->EnsureSongs(1)->RowCount(), 1);
    // Unchanged tables are not written: remove the files and save again.
    ASSERT_TRUE(QFile::remove(folder + "Music/1.dat"));
    ASSERT_TRUE(QFile::remove(folder + "Music.dat"));
    ASSERT_TRUE(lib->SaveAll());
    EXPECT_FALSE(QFile::exists(folder + "Music/1.dat"));
    EXPECT_FALSE(QFile::exists(folder + "Music.dat"));
    // Changing one cell marks the table as changed, so the next save writes its file again;
    // Music.dat stays unwritten.
    lib->EnsureSongs(1)->Rows(0)->Cells(scTitle).SetText("renamed");
    ASSERT_TRUE(lib->SaveAll());
    EXPECT_TRUE(QFile::exists(folder + "Music/1.dat"));
}

TEST_F(Library, SaveAllReportsAFailedWriteAndStillWritesTheRest) {
    auto lib = Open();
    lib->ShowCategory(1);
    lib->AddFiles({Song("a.mp3", "a")});
    lib->ShowCategory(2);
    lib->AddFiles({Song("b.mp3", "b")});
    // A folder where the file of category 1 should go makes its write fail.
    ASSERT_TRUE(QDir().mkpath(folder + "Music/1.dat"));
    EXPECT_FALSE(lib->SaveAll());
    // The failure leaves a message in LastError, and the save goes on to category 2 and the
    // category file.
    EXPECT_FALSE(lib->LastError().isEmpty());
    EXPECT_TRUE(QFileInfo(folder + "Music/2.dat").isFile());
    EXPECT_TRUE(QFileInfo(folder + "Music.dat").isFile());
}

// --- Categories ---

TEST_F(Library, NewCategoriesAsChildOrSibling) {
    auto lib = Open();
    const int child = lib->AddCategory("Child", 0, true);
    // The next index after the ten default rows; as a child it goes last among row 0's children.
    EXPECT_EQ(child, 10);
    EXPECT_EQ(lib->Parent(child), 0);
    EXPECT_THAT(lib->Children(0), ElementsAre(1, 2, 10));
    // Order 2 after the children with orders 0 and 1, parent 0, the name, two zeros, then empty
    // cells.
    EXPECT_EQ(lib->Categories()->Rows(child)->GetText(false, u','), "2,0,Child,0,0,,,,,");
    EXPECT_EQ(lib->SongTables().size(), 11u);

    // A sibling of row 1 shares its parent 0 and is placed after every existing child, not just
    // after row 1.
    const int sibling = lib->AddCategory("Sibling", 1, false);
    EXPECT_EQ(lib->Parent(sibling), 0);
    EXPECT_THAT(lib->Children(0), ElementsAre(1, 2, 10, 11));
    // A sibling of a top-level row goes to the end of the top level.
    const int top = lib->AddCategory("Top", 3, false);
    EXPECT_EQ(lib->Parent(top), -1);
    EXPECT_EQ(lib->Children(-1).back(), top);
    EXPECT_FALSE(QFile::exists(lib->SongFile(top))); // no file until first saved
}

TEST_F(Library, NewCategoryRenumbersEarlierSiblingsWithGaps) {
    auto lib = Open();
    TDataTable& t = *lib->Categories();
    // Orders 5 and 9 leave gaps among row 0's children.
    t.Rows(1)->Cells(ccOrder).SetAsInteger(5);
    t.Rows(2)->Cells(ccOrder).SetAsInteger(9);
    // Adding a child renumbers the existing children 0 and 1 and gives the new row 2.
    lib->AddCategory("New", 0, true);
    EXPECT_EQ(t.Rows(1)->Cells(ccOrder).AsInteger(), 0);
    EXPECT_EQ(t.Rows(2)->Cells(ccOrder).AsInteger(), 1);
    EXPECT_EQ(t.Rows(10)->Cells(ccOrder).AsInteger(), 2);
}

TEST_F(Library, DeletedRowIndexIsNeverReused) {
    auto lib = Open();
    ASSERT_TRUE(lib->DeleteCategory(9));
    EXPECT_EQ(lib->CategoryCount(), 10); // the row stays
    EXPECT_TRUE(lib->Categories()->Rows(9)->Cells(ccDeleted).AsBoolean());
    // The new sibling of row 8 gets index 10, past the deleted row 9, which drops out of the
    // top-level children.
    const int added = lib->AddCategory("New", 8, false);
    EXPECT_EQ(added, 10);
    EXPECT_THAT(lib->Children(-1), ElementsAre(0, 3, 4, 5, 6, 7, 8, 10));
}

TEST_F(Library, DeleteDropsTheSongTableUnsavedAndKeepsItsFile) {
    auto lib = Open();
    lib->ShowCategory(4);
    lib->AddFiles({Song("a.mp3", "a")});
    ASSERT_TRUE(lib->SaveAll());
    // The file as saved, holding only song a.
    const QByteArray before = fixtures::ReadAll(lib->SongFile(4));
    // Song b is added but never saved before the delete.
    lib->AddFiles({Song("b.mp3", "b")});
    ASSERT_TRUE(lib->DeleteCategory(4));
    EXPECT_EQ(lib->LoadedSongs(4), nullptr);
    // Category 4 was the shown one, so deleting it leaves nothing shown.
    EXPECT_EQ(lib->ShownTable(), nullptr);
    ASSERT_TRUE(lib->SaveAll());
    // The later save leaves the deleted category's file byte for byte as it was.
    EXPECT_EQ(fixtures::ReadAll(lib->SongFile(4)), before);
}

TEST_F(Library, DeleteIsRefusedWithChildrenAndForTheLastNode) {
    auto lib = Open();
    EXPECT_FALSE(lib->DeleteCategory(0)); // has two children
    // Children before their parent, so each delete succeeds until only row 9 remains; as the last
    // node it cannot be deleted.
    for (int row : {1, 2, 0, 3, 4, 5, 6, 7, 8}) ASSERT_TRUE(lib->DeleteCategory(row)) << row;
    EXPECT_FALSE(lib->DeleteCategory(9));
    EXPECT_THAT(lib->TreeOrder(), ElementsAre(9));
}

TEST_F(Library, RenameKeepsTheOldNameForEmptyOrLongNames) {
    auto lib = Open();
    const struct {
        QString name;
        bool accepted;
    } cases[] = {
        {"", false}, {QString(30, u'x'), true}, {QString(31, u'y'), false}, {"a,b|c", true}};
    for (const auto& c : cases) {
        const QString before = lib->CategoryName(3);
        EXPECT_EQ(lib->RenameCategory(3, c.name), c.accepted);
        EXPECT_EQ(lib->CategoryName(3), c.accepted ? c.name : before);
    }
}

TEST_F(Library, MoveSetsParentAndRenumbersOnlyTheNewSiblings) {
    auto lib = Open();
    TDataTable& t = *lib->Categories();
    // Into: the last child of row 0; the siblings left behind keep their numbers.
    ASSERT_TRUE(lib->MoveCategory(5, 0, TCategoryDrop::Into));
    EXPECT_EQ(lib->Parent(5), 0);
    EXPECT_THAT(lib->Children(0), ElementsAre(1, 2, 5));
    // Order 2 after row 0's children with orders 0 and 1.
    EXPECT_EQ(t.Rows(5)->Cells(ccOrder).AsInteger(), 2);
    EXPECT_EQ(t.Rows(6)->Cells(ccOrder).AsInteger(), 4); // gap left at the top level
    EXPECT_THAT(lib->Children(-1), ElementsAre(0, 3, 4, 6, 7, 8, 9));

    // Above and below a node: its parent, just before or after it.
    ASSERT_TRUE(lib->MoveCategory(9, 2, TCategoryDrop::Above));
    EXPECT_THAT(lib->Children(0), ElementsAre(1, 9, 2, 5));
    ASSERT_TRUE(lib->MoveCategory(1, 5, TCategoryDrop::Below));
    EXPECT_THAT(lib->Children(0), ElementsAre(9, 2, 5, 1));
    // After these moves, row 0's children carry orders 0 to 3 in the order they are listed.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.Rows(lib->Children(0)[size_t(i)])->Cells(ccOrder).AsInteger(), i);
    // Out to the top level, below the last node.
    ASSERT_TRUE(lib->MoveCategory(2, 8, TCategoryDrop::Below));
    EXPECT_EQ(lib->Parent(2), -1);
    EXPECT_THAT(lib->Children(-1), ElementsAre(0, 3, 4, 6, 7, 8, 2));
    // Row 0 with its children 9, 5 and 1, then the top level, with row 2 now last.
    EXPECT_THAT(lib->TreeOrder(), ElementsAre(0, 9, 5, 1, 3, 4, 6, 7, 8, 2));
}

TEST_F(Library, MoveIntoItsOwnSubtreeIsRefused) {
    auto lib = Open();
    // Row 1 is a child of row 0, so the new row is a grandchild of row 0.
    const int grandChild = lib->AddCategory("Deep", 1, true);
    // Row 0 cannot go into itself, into its child, or beside its grandchild, since each would stay
    // inside its own subtree.
    EXPECT_FALSE(lib->MoveCategory(0, 0, TCategoryDrop::Into));
    EXPECT_FALSE(lib->MoveCategory(0, 1, TCategoryDrop::Into));
    EXPECT_FALSE(lib->MoveCategory(0, grandChild, TCategoryDrop::Above));
    // Above row 0 moves the grandchild out to the top level.
    EXPECT_TRUE(lib->MoveCategory(grandChild, 0, TCategoryDrop::Above));
    EXPECT_EQ(lib->Parent(grandChild), -1);
}

TEST_F(Library, ExpandedStateIsStoredPerCategory) {
    auto lib = Open();
    lib->SetExpanded(0, true);
    lib->SetExpanded(3, true);
    // The last call wins for row 3.
    lib->SetExpanded(3, false);
    ASSERT_TRUE(lib->SaveAll());
    // A second library reads back the saved flags.
    auto again = Open();
    EXPECT_TRUE(again->IsExpanded(0));
    EXPECT_FALSE(again->IsExpanded(3));
}

TEST_F(Library, CurrentRowChangesOfEverySongTableReachTheListener) {
    auto lib = Open();
    std::vector<std::pair<TDataTable*, int>> seen;
    lib->OnSongRowIndexChanged = [&](TDataTable* t, int i) { seen.emplace_back(t, i); };
    TDataTable* songs = lib->ShowCategory(1);
    lib->AddFiles({Song("a.mp3", "a"), Song("b.mp3", "b")});
    // Setting the current row reports the table with index 1.
    songs->SetCurrentIndex(1);
    // Showing the category again resets the current row to -1, which is reported too. Only these
    // two changes reach the listener.
    lib->ShowCategory(1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(songs, 1));
    EXPECT_EQ(seen[1], std::make_pair(songs, -1));
}

} // namespace
