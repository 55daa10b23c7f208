// Lines of the song information panel from stored song rows.

#include "MusicLibrary.h"
#include "SongInfoLines.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each case gives format, sample rate, bit rate and decimal separator. The kHz part keeps one
// decimal and drops it when it is zero, so 44100 gives 44.1kHz and 48000 gives 48kHz. The
// separator replaces the point, as in 44,1kHz. Only MP3 rows show the stored bit rate unchanged.
TEST(SongInfoLines, FormatLine) {
    struct Case {
        const char* format;
        int sampleRate, bitRate;
        QChar separator;
        const char* expected;
    };
    const Case cases[] = {
        {"MP3", 44100, 128, u'.', "MP3,  44.1kHz,  128kbps"},
        {"MP3", 48000, 320, u'.', "MP3,  48kHz,  320kbps"},
        {"MP3", 44100, 128, u',', "MP3,  44,1kHz,  128kbps"},
        // Other formats store bit/s and show whole kbit/s, cut, not rounded.
        {"WMA", 44100, 128999, u'.', "WMA,  44.1kHz,  128kbps"},
        {"WAV", 22050, 176400, u'.', "WAV,  22kHz,  176kbps"}, // 22.05 -> 22.0 (half to even)
        {"WAV", 11025, 88200, u'.', "WAV,  11kHz,  88kbps"},
        {"WAV", 8000, 128000, u'.', "WAV,  8kHz,  128kbps"},
        {"WAV", 32075, 0, u'.', "WAV,  32.1kHz,  0kbps"},
    };
    for (const Case& c : cases) {
        // Names the failing case by its expected text, since all cases share one EXPECT.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(SongFormatLine(c.format, c.sampleRate, c.bitRate, c.separator), c.expected);
    }
}

// 61000 ms is 1:01. 59999 ms rounds up to 1:00 rather than being cut to 0:59. 3600000 ms gains an
// hour field. Sizes switch unit at 1024: 1023 stays in Bytes, 1536 is 1.5 KB shown as 2, and
// 1310720 is 1.25 MB shown as 1,2.
TEST(SongInfoLines, LengthLine) {
    EXPECT_EQ(SongLengthLine(61000, 1536, u'.'), "1:01,  2 KB");
    EXPECT_EQ(SongLengthLine(3600000, 1310720, u','), "1:00:00,  1,2 MB");
    EXPECT_EQ(SongLengthLine(59999, 1023, u'.'), "1:00,  1023 Bytes");
}

TEST(SongInfoLines, LinesOfASongRow) {
    // A real 2048-byte file on disk gives the 2 KB of the length line, and the missing file gives
    // 0 Bytes. The comma in its name checks that the file line returns the path unchanged.
    QTemporaryDir dir;
    const QString present = dir.filePath("a,b.mp3");
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'x'));
    f.close();
    const QString missing = dir.filePath("gone.mp3");

    TDataTable songs("key", HyColumns({scTitle, scArtist, scAlbum, scPath}));
    const auto addRow = [&](const QString& path, bool present) {
        auto row = std::make_unique<TRow>(&songs);
        // Every song cell is first added as empty text, so each Cells(sc...) index below exists
        // before it is set.
        for (int i = 0; i < kSongCellCount; ++i) row->Add(QString());
        row->Cells(scDuration).SetAsInteger(200500);
        row->Cells(scSampleRate).SetAsInteger(44100);
        row->Cells(scBitRate).SetAsInteger(192);
        row->Cells(scPath).SetText(path);
        row->Cells(scFormat).SetText("MP3");
        row->Cells(scPresent).SetAsBoolean(present);
        // AddRow takes ownership of the row and returns the stored row that the expectations below
        // read.
        return songs.AddRow(std::move(row));
    };
    TRow* a = addRow(present, true);
    TRow* b = addRow(missing, false);

    EXPECT_EQ(SongFormatLine(*a, u'.'), "MP3,  44.1kHz,  192kbps");
    EXPECT_EQ(SongLengthLine(*a, u'.'), "3:20,  2 KB"); // 200.5 s rounds to the even 200
    EXPECT_EQ(SongFileLine(*a, "file missing"), present);
    // For a row marked not present, the given text is wrapped in parentheses and put two spaces
    // before the path.
    EXPECT_EQ(SongFileLine(*b, "file missing"), "(file missing)  " + missing);
    EXPECT_EQ(SongLengthLine(*b, u'.'), "3:20,  0 Bytes");

    // A short row from a damaged file reads as empty values, never throws.
    TRow* shortRow = songs.AddRowText("0,x");
    // The short row has no format cell, and its sample and bit rates read as 0.
    EXPECT_EQ(SongFormatLine(*shortRow, u'.'), ",  0kHz,  0kbps");
}

} // namespace
