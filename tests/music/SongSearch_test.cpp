/*
 * Tests song search over a music library: whether a query matches a song's title and artist, the
 * order in which categories are walked from a start category and row, and when song tables are
 * read from disk during the walk. SearchFixture builds a library in a temporary folder with a
 * reader that reports success for any path, fills categories through AddReadSongs and searches in
 * the library's tree order. Read-ahead is checked by comparing tables preloaded in one batch with
 * the same tables loaded one at a time by a second library on the same files.
 */
#include "SongSearch.h"

#include "HyDataTable.h"
#include "MusicLibrary.h"
#include "SongReadJob.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A library whose categories hold the given songs ("title|artist" each).
struct SearchFixture {
    // Declared before library, so the folder is created first and removed only after the library
    // is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<TMusicLibrary> library;

    SearchFixture() {
        TMusicLibraryConfig config;
        config.dataFolder = dir.path() + u'/';
        config.dataFileKey = QStringLiteral("SearchKey");
        // Category names become "C" plus the entry number. Because the reader accepts any path
        // unread, made-up paths such as /m/1/0.mp3 can be added.
        config.msgText = [](int, int entry) { return QStringLiteral("C%1").arg(entry); };
        config.reader = [](const QString&, TMusicFileInfo&) { return true; };
        library = std::make_unique<TMusicLibrary>(config);
        library->LoadLibrary();
    }
    // Fills a category in the given order (automatic sorting off).
    void Fill(int category, const QStringList& songs) {
        library->EnsureSongs(category)->Header(shSortFlags).SetAsInteger(sfAscending);
        std::vector<TReadSong> read;
        for (const QString& song : songs) {
            TReadSong r;
            // The path is unique per song, from the category and the song's place in the list; for
            // example, the third song of category 1 gets /m/1/2.mp3.
            r.path = QStringLiteral("/m/%1/%2.mp3").arg(category).arg(read.size());
            r.info.title = song.section(u'|', 0, 0);
            // section(u'|', 1) keeps everything after the first bar, so "Hello, World|Pipe | Band"
            // gets the artist "Pipe | Band" with its inner bar.
            r.info.artist = song.section(u'|', 1);
            read.push_back(r);
        }
        library->AddReadSongs(category, read);
    }
    TSongHit Find(int start, int startRow, const QString& query) {
        // Searches from category start at row startRow, going through the categories in the
        // library's tree order.
        return SearchSongs(*library, library->TreeOrder(), start, startRow, query);
    }
};

// "ab" finds xAbz and Kabir but not Aria with Bach, because the joined text puts " - " between
// them. "a - b" finds the joint itself. "e - g" lies wholly inside the artist "Blue - Green". The
// KELVIN SIGN folds to k under Unicode case folding.
TEST(SongSearch, MatchesTitleOrArtistIgnoringCaseButNotAcrossTheJoint) {
    SearchFixture f;
    f.Fill(1, {QStringLiteral("xAbz|Someone"), QStringLiteral("Other|Kabir"),
               QStringLiteral("Aria|Bach"), QStringLiteral("Song|Blue - Green"),
               QString::fromUtf8("晨光 Walk|林小雨"), QString::fromUtf8("\u212Aelvin|x"),
               QStringLiteral("Hello, World|Pipe | Band")});
    TDataTable* songs = f.library->EnsureSongs(1);
    const struct {
        const char* query;
        std::vector<bool> hits; // per row
    } cases[] = {
        // title xAbz, artist Kabir; not "Aria - Bach"
        {"ab", {true, true, false, false, false, false, false}},
        {"AB", {true, true, false, false, false, false, false}},     // case ignored both ways
        {"a - b", {false, false, true, false, false, false, false}}, // the joint may be searched
        {"g - b", {false, false, false, true, false, false, false}},
        {"e - g", {false, false, false, true, false, false, false}}, // inside the artist
        {"k - k", {false, false, false, false, false, false, false}},
        {"WALK - 林", {false, false, false, false, true, false, false}},
        {"光 w", {false, false, false, false, true, false, false}},
        {"walk", {false, false, false, false, true, false, false}},
        {"kel", {false, false, false, false, false, true, false}}, // KELVIN SIGN folds to k
        {"o, w", {false, false, false, false, false, false, true}},
        {"e | b", {false, false, false, false, false, false, true}},
        {"zzz", {false, false, false, false, false, false, false}},
    };
    // The prepared query, fast path or not, agrees with the plain test.
    for (const auto& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        // The query is prepared once, then each row is checked both by SongMatches and by the
        // prepared query, and both must give the row's expected hit.
        const TSongQuery prepared(query);
        for (int r = 0; r < songs->RowCount(); ++r) {
            EXPECT_EQ(SongMatches(*songs->Rows(r), query), c.hits[size_t(r)])
                << c.query << " row " << r;
            EXPECT_EQ(prepared.Matches(*songs->Rows(r)), c.hits[size_t(r)])
                << c.query << " row " << r << " (prepared)";
        }
    }
}

// Category 1 from row 0 finds row 0. From row 1 it skips "miss" and finds row 2. From row 3, past
// its end, it passes the empty categories 2 to 8 and finds row 1 of category 9. From category 9
// row 2 it wraps to category 0.
TEST(SongSearch, WalksTheTreeDepthFirstFromTheStartRowAndWrapsOnce) {
    SearchFixture f;
    // Tree order: 0, 1, 2, 3, ... 9.
    f.Fill(0, {QStringLiteral("hit zero|a")});
    f.Fill(1, {QStringLiteral("hit one|a"), QStringLiteral("miss|a"), QStringLiteral("hit two|a")});
    f.Fill(9, {QStringLiteral("last|a"), QStringLiteral("hit nine|a")});
    const struct {
        const char* name;
        int start;
        int startRow;
        int category;
        int row;
    } cases[] = {
        {"from row 0 of the start", 1, 0, 1, 0},
        {"continues after a hit", 1, 1, 1, 2},
        {"goes on to the next nodes", 1, 3, 9, 1},
        {"wraps from the last node to the first", 9, 2, 0, 0},
        {"a start row past the end goes on", 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        const TSongHit hit = f.Find(c.start, c.startRow, QStringLiteral("hit"));
        EXPECT_EQ(hit.category, c.category) << c.name;
        EXPECT_EQ(hit.row, c.row) << c.name;
    }
    // Each node once: the start's earlier rows are not searched again.
    f.library->ClearCategory(0);
    f.library->ClearCategory(9);
    EXPECT_EQ(f.Find(1, 3, QStringLiteral("hit")).category, -1);
    EXPECT_EQ(f.Find(1, 0, QStringLiteral("nothing")).category, -1);
}

// A second library is opened on the saved files. LoadedSongs gives nullptr for a table not yet
// read, and the search must read category 2 to find the upper-case query in "target".
TEST(SongSearch, LoadsSongTablesOnlyWhenItGetsThere) {
    SearchFixture f;
    f.Fill(2, {QStringLiteral("target|x")});
    ASSERT_TRUE(f.library->SaveAll());
    TMusicLibraryConfig config = f.library->Config();
    TMusicLibrary library(config);
    library.LoadLibrary();
    EXPECT_EQ(library.LoadedSongs(2), nullptr);
    const TSongHit hit = SearchSongs(library, library.TreeOrder(), 0, 0, QStringLiteral("TARGET"));
    EXPECT_EQ(hit.category, 2);
    EXPECT_EQ(hit.row, 0);
    EXPECT_NE(library.LoadedSongs(2), nullptr);
    // A few categories ahead are read at once, not the whole library.
    EXPECT_EQ(library.LoadedSongs(9), nullptr);
}

TEST(SongSearch, TablesReadAheadAreTheTablesReadOneByOne) {
    SearchFixture f;
    // An existing file, so the song added to category 2 with this path is stored as present,
    // unlike the made-up paths.
    QFile present(f.dir.path() + QStringLiteral("/here.mp3"));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.close();
    for (int category : {1, 2, 4}) f.Fill(category, {QStringLiteral("a|b"), QStringLiteral("c|d")});
    TReadSong here;
    here.path = present.fileName();
    f.library->AddReadSongs(2, {here});
    ASSERT_TRUE(f.library->SaveAll());
    // A damaged file: read as an empty table that is never written back.
    QFile damaged(f.library->SongFile(5));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a table file");
    damaged.close();

    // Both libraries open the same files: "one" reads each table through EnsureSongs, and "ahead"
    // reads them in a batch through PreloadSongs. Category 3 was never filled, and 99 is out of
    // range.
    TMusicLibrary one(f.library->Config());
    one.LoadLibrary();
    TMusicLibrary ahead(f.library->Config());
    ahead.LoadLibrary();
    ahead.PreloadSongs({1, 2, 3, 4, 5, 99});
    for (int category : {1, 2, 3, 4, 5}) {
        TDataTable* expected = one.EnsureSongs(category);
        TDataTable* actual = ahead.LoadedSongs(category);
        ASSERT_NE(actual, nullptr) << category;
        EXPECT_EQ(actual->AsText(false), expected->AsText(false)) << category;
        EXPECT_EQ(actual->FileName(), expected->FileName()) << category;
        // After preloading, EnsureSongs returns the table already read instead of loading it
        // again.
        EXPECT_EQ(ahead.EnsureSongs(category), actual) << category;
    }
    EXPECT_EQ(ahead.LastError().isEmpty(), one.LastError().isEmpty());
    EXPECT_TRUE(ahead.LoadedSongs(2)->Rows(2)->Cells(scPresent).AsBoolean());
    EXPECT_FALSE(ahead.LoadedSongs(2)->Rows(0)->Cells(scPresent).AsBoolean());
    // Category 6 was not in the preload list and stays unread.
    EXPECT_EQ(ahead.LoadedSongs(6), nullptr);
}

} // namespace
