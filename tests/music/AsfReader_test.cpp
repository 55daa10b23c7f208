// ASF header objects built byte by byte: validity rules, bit-rate sources,
// duration and attributes.

#include "AsfReader.h"
#include "AudioFixtures.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Each default yields a valid file; tests change one field at a time. The stream is stream 1 with
// 2 channels, 44100 Hz, 16000 average bytes per second and 16 bits.
struct Parts {
    bool fileProperties = true;
    bool extension = true;
    QByteArray stream = AsfStreamProperties(1, 2, 44100, 16000, 16);
    // The duration is counted in 100 ns units: 61180000 × 100 ns is 6118 ms, which becomes 3018 ms
    // after the 3100 ms preroll.
    quint64 playDuration = 61180000; // 6118 ms
    quint64 preroll = 3100;
    quint32 maxBitrate = 192000;
    QList<QByteArray> extra;
};

// The objects go in a fixed order: File Properties, Header Extension, the stream, then any extras;
// AsfFile adds the Data object after them.
QByteArray Build(const Parts& p) {
    QList<QByteArray> objects;
    if (p.fileProperties) objects << AsfFileProperties(p.playDuration, p.preroll, p.maxBitrate);
    if (p.extension) objects << AsfHeaderExtension();
    objects << p.stream << p.extra;
    return AsfFile(objects);
}

bool Read(const QByteArray& bytes, TAsfInfo& info) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadAsf(buffer, info);
}

// A read that fails is reported as a test failure, and the caller still gets whatever fields were
// filled.
TAsfInfo ReadOk(const QByteArray& bytes) {
    TAsfInfo info;
    EXPECT_TRUE(Read(bytes, info));
    return info;
}

TEST(AsfReader, ValidityRules) {
    struct Case {
        const char* what;
        Parts parts;
        bool valid;
    };
    // Each case starts from the default Parts, so only the changed field can make it invalid.
    auto with = [](auto change) {
        Parts p;
        change(p);
        return p;
    };
    // The valid ranges taken as a whole are 1 to 6 channels, 8000 to 96000 Hz and 8 to 32 bits,
    // with both ends of each range tested.
    const Case cases[] = {
        {"complete", Parts(), true},
        {"no File Properties", with([](Parts& p) { p.fileProperties = false; }), false},
        {"no Header Extension", with([](Parts& p) { p.extension = false; }), false},
        {"video stream only", with([](Parts& p) {
             p.stream = AsfStreamProperties(1, 2, 44100, 16000, 16, kAsfVideoMedia);
         }),
         false},
        {"0 channels", with([](Parts& p) { p.stream = AsfStreamProperties(1, 0, 44100, 1, 16); }),
         false},
        {"1 channel", with([](Parts& p) { p.stream = AsfStreamProperties(1, 1, 44100, 1, 16); }),
         true},
        {"6 channels", with([](Parts& p) { p.stream = AsfStreamProperties(1, 6, 44100, 1, 16); }),
         true},
        {"7 channels", with([](Parts& p) { p.stream = AsfStreamProperties(1, 7, 44100, 1, 16); }),
         false},
        {"7999 Hz", with([](Parts& p) { p.stream = AsfStreamProperties(1, 2, 7999, 1, 16); }),
         false},
        {"8000 Hz", with([](Parts& p) { p.stream = AsfStreamProperties(1, 2, 8000, 1, 16); }),
         true},
        {"96000 Hz", with([](Parts& p) { p.stream = AsfStreamProperties(1, 2, 96000, 1, 16); }),
         true},
        {"96001 Hz", with([](Parts& p) { p.stream = AsfStreamProperties(1, 2, 96001, 1, 16); }),
         false},
        {"7 bits", with([](Parts& p) { p.stream = AsfStreamProperties(1, 2, 44100, 1, 7); }),
         false},
        {"8 bits", with([](Parts& p) { p.stream = AsfStreamProperties(1, 2, 44100, 1, 8); }), true},
        {"32 bits", with([](Parts& p) { p.stream = AsfStreamProperties(1, 2, 44100, 1, 32); }),
         true},
        {"33 bits", with([](Parts& p) { p.stream = AsfStreamProperties(1, 2, 44100, 1, 33); }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAsfInfo info;
        EXPECT_EQ(Read(Build(c.parts), info), c.valid);
    }
}

TEST(AsfReader, DataObjectMustFollowTheHeaderDirectly) {
    const QByteArray good = Build(Parts());
    // The header starts at offset 0, so the index of the Data object's GUID equals the header's
    // size.
    const qsizetype headerSize = good.indexOf(Guid(kAsfData));
    ASSERT_GT(headerSize, 0);
    // Another object between the Header and the Data object.
    const QByteArray junk = AsfObject("11111111-2222-3333-4444-555555555555", "pad");
    TAsfInfo info;
    EXPECT_FALSE(Read(good.left(headerSize) + junk + good.mid(headerSize), info));
    // A file that ends where the Data object should start.
    EXPECT_FALSE(Read(good.left(headerSize), info));
    // A header size that claims more than the file holds.
    QByteArray tooLong = good;
    // Bytes 16 to 23, right after the 16-byte GUID, hold the header object's size; here it is set
    // to four times the file's length.
    tooLong.replace(16, 8, Le(quint64(good.size()) * 4, 8));
    EXPECT_FALSE(Read(tooLong, info));
    EXPECT_FALSE(Read(QByteArray(), info));
}

TEST(AsfReader, BitRateSources) {
    struct Case {
        const char* what;
        QList<QByteArray> extra;
        int bitRate;
    };
    // IsVBR is a BOOL set to 1; the reader then takes the stream's average bytes times 8, so 16000
    // × 8 = 128000.
    const QByteArray vbrTrue =
        AsfExtendedContent({{"IsVBR", 2, {}, 1}, {"WM/AlbumTitle", 0, "A", 0}});
    const QByteArray vbrFalse = AsfExtendedContent({{"ISVBR", 2, {}, 0}});
    // Stream Bitrate Properties override IsVBR. A record naming stream 1, the audio stream, wins
    // over the records before it; when no record names it, the first record is used.
    const Case cases[] = {
        {"the file's maximum", {}, 192000},
        {"ISVBR false: the file's maximum", {vbrFalse}, 192000},
        {"ISVBR true: average bytes x 8", {vbrTrue}, 128000},
        {"Stream Bitrate Properties win", {vbrTrue, AsfStreamBitrates({{1, 127999}})}, 127999},
        {"the audio stream's record", {AsfStreamBitrates({{2, 500000}, {1, 130001}})}, 130001},
        {"first record when none names the stream", {AsfStreamBitrates({{3, 64000}})}, 64000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parts p;
        p.extra = c.extra;
        EXPECT_EQ(ReadOk(Build(p)).bitRate, c.bitRate);
    }
}

TEST(AsfReader, DurationIsPlayDurationLessPreroll) {
    struct Case {
        quint64 play, preroll;
        int duration;
    };
    // 30185000 is 3018.5 ms and rounds to 3018, while 3019.5 ms rounds to 3020, so halves round to
    // even. A preroll longer than the play duration (1000 − 3000) clamps to 0, and the largest
    // duration clamps to the largest int.
    const Case cases[] = {
        {61180000, 3100, 3018},       {30185000, 0, 3018}, // 3018.5 ms: halves to even
        {30195000, 0, 3020},                               // 3019.5 ms
        {10000000, 3000, 0}, // a preroll longer than the play duration
        {~quint64(0), 0, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        Parts p;
        p.playDuration = c.play;
        p.preroll = c.preroll;
        EXPECT_EQ(ReadOk(Build(p)).durationMs, c.duration);
    }
}

TEST(AsfReader, DescriptionsAndAttributes) {
    Parts p;
    // Attribute names are matched regardless of case, and only the first value of a name is kept.
    // Text is trimmed at both ends, but the newline inside the lyrics stays. The DWORD track
    // number 7 becomes the text "7".
    p.extra = {
        AsfContentDescription("  Title ", "Author ", " (c) 2020", "Desc"),
        AsfExtendedContent({
            {"wm/albumtitle", 0, " Album ", 0},
            {"WM/ALBUMTITLE", 0, "second value is ignored", 0},
            {"WM/TrackNumber", 3, {}, 7},
            {"WM/Year", 0, "2004", 0},
            {"WM/Genre", 0, "Jazz", 0},
            {"WM/Composer", 0, "Composer", 0},
            {"WM/Lyrics", 0, "line one\nline two", 0},
            {"WMFSDKVersion", 0, "12.0.7601.17514", 0},
            {"WM/Picture", 1, {}, 0},
        }),
    };
    const TAsfInfo info = ReadOk(Build(p));
    EXPECT_EQ(info.title, "Title");
    EXPECT_EQ(info.author, "Author");
    EXPECT_EQ(info.copyright, "(c) 2020");
    EXPECT_EQ(info.description, "Desc");
    EXPECT_EQ(info.album, "Album");
    EXPECT_EQ(info.trackNumber, "7");
    EXPECT_EQ(info.year, "2004");
    EXPECT_EQ(info.genre, "Jazz");
    EXPECT_EQ(info.composer, "Composer");
    EXPECT_EQ(info.lyrics, "line one\nline two");
    EXPECT_EQ(info.sdkVersion, "12.0.7601.17514");
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitsPerSample, 16);
}

TEST(AsfReader, DamagedObjectsEndTheWalkWithoutReadingPastThem) {
    // A Content Description whose lengths run past its object, and an
    // attribute list that claims more entries than it holds.
    QByteArray description = AsfContentDescription("Title", "", "", "");
    // Bytes 24 and 25, right after the object header, hold the title length; 5000 runs past the
    // object, so the title is dropped while later objects are still read.
    description.replace(24, 2, Le(5000, 2));
    QByteArray attributes = AsfExtendedContent({{"WM/Year", 0, "2004", 0}});
    // The same offset in the attribute object holds the entry count; 60000 entries are claimed,
    // and the one real entry is still read.
    attributes.replace(24, 2, Le(60000, 2));
    Parts p;
    p.extra = {description, attributes};
    const TAsfInfo info = ReadOk(Build(p));
    EXPECT_EQ(info.title, "");
    EXPECT_EQ(info.year, "2004");

    // An object size running past the header stops the walk: the stream
    // object behind it is never seen.
    QByteArray broken = AsfFileProperties(1, 0, 1);
    // A File Properties size of 1 << 30 runs past the header, so the walk stops before the stream
    // object and the file has no audio stream.
    broken.replace(16, 8, Le(1u << 30, 8));
    TAsfInfo none;
    EXPECT_FALSE(Read(AsfFile({AsfHeaderExtension(), broken, Parts().stream}), none));
}

} // namespace
