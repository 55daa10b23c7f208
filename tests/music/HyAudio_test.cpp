// Audio file information read from real files made by ffmpeg and from
// frames built byte by byte where exact values matter.

#include "AudioFixtures.h"
#include "AudioInfoText.h"
#include "HyAudio.h"
#include "SongInfoLines.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fixtures;

namespace {

// Pairs of ffmpeg -metadata options shared by the tagged MP3 and WMA jobs, so both tests read back
// the same values.
const QString kTags[] = {"-metadata", "title=Song Title", "-metadata", "artist=The Artist",
                         "-metadata", "album=The Album",  "-metadata", "composer=The Composer",
                         "-metadata", "genre=Rock",       "-metadata", "date=2001",
                         "-metadata", "track=5/12",       "-metadata", "copyright=(c) Someone"};

QStringList Tags() {
    return QStringList(std::begin(kTags), std::end(kTags));
}

class AudioFiles : public ::testing::Test {
protected:
    // Built once per suite: each job is encoded with ffmpeg into one shared temporary folder, then
    // more files are derived by joining, copying or cutting those bytes. The first ffmpeg failure
    // is kept in error and ends setup, so every test fails with that message instead of reading
    // half-made files. Without ffmpeg nothing is made and dir stays null.
    static void SetUpTestSuite() {
        if (!HaveFfmpeg()) return;
        dir = new QTemporaryDir;
        const QString mp3 = "libmp3lame";
        const struct {
            const char* name;
            QStringList args;
        } jobs[] = {
            {"cbr.mp3", {"-ac", "2", "-c:a", mp3, "-b:a", "128k"}},
            {"vbr.mp3", {"-ac", "2", "-c:a", mp3, "-q:a", "4"}},
            {"mono.mp3", {"-ac", "1", "-c:a", mp3, "-b:a", "64k"}},
            {"stereo.mp3", {"-ac", "2", "-c:a", mp3, "-b:a", "128k", "-joint_stereo", "0"}},
            {"plain.mp3",
             {"-ac", "2", "-c:a", mp3, "-b:a", "128k", "-id3v2_version", "0", "-write_xing", "0"}},
            {"v23.mp3",
             QStringList{"-ac", "2", "-c:a", mp3, "-b:a", "128k", "-id3v2_version", "3"} + Tags()},
            {"v24.mp3", QStringList{"-ac", "2", "-c:a", mp3, "-b:a", "128k", "-metadata",
                                    "title=中文标题 ", "-metadata", "artist=歌手"}},
            {"v2title.mp3",
             {"-ac", "2", "-c:a", mp3, "-b:a", "128k", "-id3v2_version", "3", "-metadata",
              "title=V2 Title", "-write_xing", "0"}},
            {"tags.wma",
             QStringList{"-ac", "2", "-c:a", "wmav2", "-b:a", "128k"} + Tags() +
                 QStringList{"-metadata", "title= Padded Title ", "-metadata", "wm/year= 1999 ",
                             "-metadata", "WMFSDKVERSION=12.0.1", "-metadata", "Wm/Lyrics=la la"}},
            {"canon.wav",
             {"-ac", "2", "-fflags", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1"}},
            {"low.wav",
             {"-ar", "11025", "-ac", "1", "-fflags", "+bitexact", "-flags:a", "+bitexact",
              "-map_metadata", "-1"}},
            {"list.wav", {"-ac", "2"}},
            // MPEG-2.5 at 16 kbit/s: its "Info" frame is written at 24.
            {"low16.mp3", {"-ar", "8000", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "16k"}},
            {"low32.mp3", {"-ar", "22050", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k"}},
        };
        for (const auto& job : jobs) {
            // The job's options are followed by its output path; a non-empty return is the error
            // text.
            const QString err = Ffmpeg(3, job.args + QStringList{Path(job.name)});
            if (!err.isEmpty()) {
                error = QString::fromLatin1(job.name) + ": " + err;
                return;
            }
        }
        // plain.mp3 has no ID3v2 tag and no Xing header, so appending an ID3v1 block gives files
        // whose only tag is the trailing one.
        const QByteArray plain = ReadAll(Path("plain.mp3"));
        WriteAll(Path("id3v1.mp3"),
                 plain + Id3v1("Title1", "Artist1", "Album1", "1999", "Comment1", 7, 17));
        WriteAll(Path("id3v10.mp3"), plain + Id3v1("Title0", "Artist0", "Album0", "1980",
                                                   "A comment of thirty characters", 0, 255));
        // both.mp3 has an ID3v2.3 tag holding only a title plus a full ID3v1 tag, for the test
        // that the v2 tag wins.
        WriteAll(Path("both.mp3"),
                 ReadAll(Path("v2title.mp3")) +
                     Id3v1("V1 Title", "V1 Artist", "V1 Album", "1980", "c", 3, 17));
        // "你好世界" in GBK.
        WriteAll(Path("gbk.mp3"),
                 plain + Id3v1("\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7", "", "", "", "", 0, 255));
        // The same bytes under a mixed-case extension, a dotted name and a .txt extension, which
        // must be refused.
        WriteAll(Path("x.Mp3"), plain);
        WriteAll(Path("my.song.mp3"), plain);
        WriteAll(Path("plain.txt"), plain);
        const QByteArray cbr = ReadAll(Path("cbr.mp3"));
        // Half of cbr.mp3 still starts with whole frames; its first 100 bytes are expected to be
        // refused.
        WriteAll(Path("half.mp3"), cbr.left(cbr.size() / 2));
        WriteAll(Path("tiny.mp3"), cbr.left(100));
        // The fixed seed 42 makes the 64 KiB of noise the same on every run; fillRange writes
        // 65536 / 4 = 16384 words.
        QRandomGenerator random(42);
        QByteArray noise(64 * 1024, '\0');
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        for (const char* name : {"noise.mp3", "noise.wma", "noise.wav"})
            WriteAll(Path(name), noise);
        WriteAll(Path("empty.mp3"), QByteArray());
    }
    // Deleting the QTemporaryDir removes its folder; the pointer is reset so nothing points at
    // freed memory.
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Skipping without ffmpeg also keeps Path from dereferencing the null dir.
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    static QString Path(const char* name) { return dir->filePath(QString::fromUtf8(name)); }
    // A failed read is recorded as a failure naming the file, yet the info is still returned so
    // later expectations run; code page 1252 applies unless a test passes another.
    static TMusicFileInfo Read(const char* name, int codePage = 1252) {
        TMusicFileInfo info;
        EXPECT_TRUE(ReadAudioInfo(Path(name), info, codePage)) << name;
        return info;
    }

    // Shared by every test of the suite; set in SetUpTestSuite, freed in TearDownTestSuite.
    static QTemporaryDir* dir;
    // The first ffmpeg error, empty when every job succeeded.
    static QString error;
};

QTemporaryDir* AudioFiles::dir = nullptr;
QString AudioFiles::error;

TEST_F(AudioFiles, ConstantBitRateMp3ReadsTheFrameHeaderRate) {
    // With the encoder's "Info" header, with none at all, and plain stereo.
    for (const char* name : {"cbr.mp3", "plain.mp3", "stereo.mp3"}) {
        SCOPED_TRACE(name);
        const TMusicFileInfo info = Read(name);
        EXPECT_EQ(info.format, "MP3");
        // MP3 bit rates are in kbit/s, while the WAV and WMA tests below expect bit/s.
        EXPECT_EQ(info.bitRate, 128);
        EXPECT_EQ(info.sampleRate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.fileSize, QFileInfo(Path(name)).size());
        EXPECT_NEAR(info.duration, 3000, 60);
        // MP3 reports no sample width, so 0.
        EXPECT_EQ(info.bitsPerSample, 0);
    }
}

TEST_F(AudioFiles, LowRateMp3ReadsTheRateOfItsAudioFrames) {
    const struct {
        const char* name;
        int bitRate;
        int sampleRate;
    } cases[] = {{"low16.mp3", 16, 8000}, {"low32.mp3", 32, 22050}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TMusicFileInfo info = Read(c.name);
        EXPECT_EQ(info.bitRate, c.bitRate);
        EXPECT_EQ(info.sampleRate, c.sampleRate);
        // ffprobe reports bit/s: divided by 1000 and rounded, 16000 becomes 16.
        EXPECT_EQ(int(std::lround(Ffprobe(Path(c.name), "bit_rate").toDouble() / 1000)), c.bitRate);
        // Frames of 72 ms at 8 kHz, with the encoder's padding frames.
        EXPECT_NEAR(info.duration, 3000, 200);
    }
}

TEST_F(AudioFiles, VariableBitRateMp3ReadsTheXingAverage) {
    const TMusicFileInfo info = Read("vbr.mp3");
    const int probed = int(std::lround(Ffprobe(Path("vbr.mp3"), "bit_rate").toDouble() / 1000));
    // A margin of 1 kbit/s covers rounding between the Xing average and ffprobe's figure.
    EXPECT_NEAR(info.bitRate, probed, 1);
    EXPECT_LT(info.bitRate, 128); // a sine tone needs far less than the usual rates
    EXPECT_NEAR(info.duration, 3000, 60);
    EXPECT_EQ(info.sampleRate, 44100);
}

TEST_F(AudioFiles, MonoMp3HasOneChannel) {
    const TMusicFileInfo info = Read("mono.mp3");
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bitRate, 64);
}

TEST_F(AudioFiles, Id3v2TagsOfVersion3And4) {
    const TMusicFileInfo v3 = Read("v23.mp3");
    EXPECT_EQ(v3.version, "3");
    EXPECT_EQ(v3.title, "Song Title");
    EXPECT_EQ(v3.artist, "The Artist");
    EXPECT_EQ(v3.album, "The Album");
    EXPECT_EQ(v3.composer, "The Composer");
    EXPECT_EQ(v3.genre, "Rock");
    // A text genre in an ID3v2 frame leaves genreId at 0.
    EXPECT_EQ(v3.genreId, 0);
    EXPECT_EQ(v3.year, "2001");
    // The ID3v2 track "5/12" is read as "5", whereas the WMA test keeps "5/12" as written.
    EXPECT_EQ(v3.track, "5");
    EXPECT_EQ(v3.copyright, "(c) Someone");

    const TMusicFileInfo v4 = Read("v24.mp3");
    EXPECT_EQ(v4.version, "4");
    // The trailing space of the ID3v2 title is kept, while WMA values are trimmed.
    EXPECT_EQ(v4.title, QString::fromUtf8("中文标题 "));
    EXPECT_EQ(v4.artist, QString::fromUtf8("歌手"));
    EXPECT_EQ(v4.track, "");
}

TEST_F(AudioFiles, Id3v1OnlyTags) {
    const TMusicFileInfo v11 = Read("id3v1.mp3");
    EXPECT_EQ(v11.title, "Title1");
    EXPECT_EQ(v11.artist, "Artist1");
    EXPECT_EQ(v11.album, "Album1");
    EXPECT_EQ(v11.year, "1999");
    EXPECT_EQ(v11.comment, "Comment1");
    EXPECT_EQ(v11.track, "7");
    EXPECT_EQ(v11.genre, "Rock");
    EXPECT_EQ(v11.genreId, 17);
    EXPECT_EQ(v11.version, "1");
    EXPECT_EQ(v11.composer, "");
    EXPECT_EQ(v11.copyright, "");

    // ID3v1.0: no track, a 30-character comment, no genre (255).
    const TMusicFileInfo v10 = Read("id3v10.mp3");
    // Version "0" marks ID3v1.0, "1" ID3v1.1; track 0 lets the comment use the full 30-byte field.
    EXPECT_EQ(v10.version, "0");
    EXPECT_EQ(v10.track, "");
    EXPECT_EQ(v10.comment, "A comment of thirty characters");
    // genreId 255 means no genre, so the genre text is empty.
    EXPECT_EQ(v10.genreId, 255);
    EXPECT_EQ(v10.genre, "");
}

// Once an ID3v2 tag is found no ID3v1 value is merged in, not even genre 17 or the v1 artist.
TEST_F(AudioFiles, Id3v2WinsOverId3v1EvenForFieldsItLeavesEmpty) {
    const TMusicFileInfo info = Read("both.mp3");
    EXPECT_EQ(info.title, "V2 Title");
    EXPECT_EQ(info.artist, "");
    EXPECT_EQ(info.album, "");
    EXPECT_EQ(info.year, "");
    EXPECT_EQ(info.track, "");
    EXPECT_EQ(info.genre, "");
    EXPECT_EQ(info.genreId, 0);
    EXPECT_EQ(info.comment, "");
    EXPECT_EQ(info.version, "3");
}

TEST_F(AudioFiles, Id3v1TextsAreDecodedInTheAnsiCodePage) {
    EXPECT_EQ(Read("gbk.mp3", 936).title, QString::fromUtf8("你好世界"));
    // Under 1252 each of the 8 bytes becomes one Latin character, giving 8 characters.
    EXPECT_EQ(Read("gbk.mp3", 1252).title, QString::fromUtf8("ÄãºÃÊÀ½ç"));
}

TEST_F(AudioFiles, ExtensionDecidesTheReaderIgnoringCase) {
    EXPECT_EQ(Read("x.Mp3").format, "MP3");
    const TMusicFileInfo untagged = Read("my.song.mp3");
    EXPECT_EQ(untagged.title, "");
    TMusicFileInfo info;
    // A .txt name is refused whatever its content.
    EXPECT_FALSE(ReadAudioInfo(Path("plain.txt"), info, 1252));
}

TEST_F(AudioFiles, WmaPropertiesAndAttributes) {
    const TMusicFileInfo info = Read("tags.wma");
    EXPECT_EQ(info.format, "WMA");
    // WMA reports bit/s, 128000, where the MP3 reader gives 128.
    EXPECT_EQ(info.bitRate, 128000); // no Stream Bitrate Properties: the file's maximum
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_NEAR(info.duration, 3000, 60);
    EXPECT_EQ(info.fileSize, QFileInfo(Path("tags.wma")).size());
    // WMA values are trimmed: " Padded Title " becomes "Padded Title" and " 1999 " becomes "1999".
    EXPECT_EQ(info.title, "Padded Title");
    EXPECT_EQ(info.artist, "The Artist");
    EXPECT_EQ(info.album, "The Album");
    EXPECT_EQ(info.composer, "The Composer");
    EXPECT_EQ(info.genre, "Rock");
    EXPECT_EQ(info.track, "5/12");
    EXPECT_EQ(info.year, "1999");
    // version comes from WMFSDKVERSION, lyrics from the attribute written as Wm/Lyrics.
    EXPECT_EQ(info.version, "12.0.1");
    EXPECT_EQ(info.lyrics, "la la");
    EXPECT_EQ(info.copyright, "(c) Someone");
    EXPECT_EQ(info.genreId, 0);
}

TEST_F(AudioFiles, WmaAndMp3OfTheSameRateShowTheSameKbps) {
    const TMusicFileInfo wma = Read("tags.wma");
    const TMusicFileInfo mp3 = Read("cbr.mp3");
    // With '.' as separator, 44100 Hz prints as 44.1kHz, and both bit rates print as 128kbps.
    EXPECT_EQ(SongFormatLine(wma.format, wma.sampleRate, wma.bitRate, u'.'),
              "WMA,  44.1kHz,  128kbps");
    EXPECT_EQ(SongFormatLine(mp3.format, mp3.sampleRate, mp3.bitRate, u'.'),
              "MP3,  44.1kHz,  128kbps");
}

TEST_F(AudioFiles, CanonicalWavAndWavWithALISTChunk) {
    // An encoder's default output puts a LIST chunk before the data.
    for (const char* name : {"canon.wav", "list.wav"}) {
        SCOPED_TRACE(name);
        const TMusicFileInfo info = Read(name);
        EXPECT_EQ(info.format, "WAV");
        EXPECT_EQ(info.sampleRate, 44100);
        // PCM bit rate is rate × channels × bytes × 8: 44100 × 2 × 2 × 8 = 1411200 bit/s.
        EXPECT_EQ(info.bitRate, 44100 * 4 * 8);
        EXPECT_EQ(info.bitsPerSample, 16);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.duration, 3000);
        // WAV leaves fileSize at 0, unlike MP3 and WMA, where it equals the size on disk.
        EXPECT_EQ(info.fileSize, 0);
    }

    const TMusicFileInfo low = Read("low.wav");
    // 11025 × 1 × 2 × 8 = 176400 bit/s, shown as 11kHz and 176kbps.
    EXPECT_EQ(low.bitRate, 22050 * 8);
    EXPECT_EQ(SongFormatLine(low.format, low.sampleRate, low.bitRate, u'.'),
              "WAV,  11kHz,  176kbps");
}

TEST_F(AudioFiles, RefusedFilesLeaveTheTagFieldsEmpty) {
    const char* refused[] = {"noise.mp3", "noise.wma", "noise.wav",
                             "tiny.mp3",  "empty.mp3", "missing.mp3"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        TMusicFileInfo info;
        // Stale values show that a refused read resets the fields rather than keeping the
        // caller's.
        info.title = "old";
        info.genreId = 9;
        info.channels = 2;
        EXPECT_FALSE(ReadAudioInfo(Path(name), info, 1252));
        EXPECT_EQ(info.title, "");
        EXPECT_EQ(info.genreId, 0);
        EXPECT_EQ(info.channels, 0);
    }
}

TEST_F(AudioFiles, TruncatedMp3StillReadsItsFrames) {
    const TMusicFileInfo info = Read("half.mp3");
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitRate, 128);
}

TEST_F(AudioFiles, SpecialFilesAreNotRead) {
    // A folder and a FIFO with .mp3 names; opening a FIFO for reading waits for a writer, so it
    // has to be refused without that wait.
    ASSERT_TRUE(QDir(dir->path()).mkdir("folder.mp3"));
    const QByteArray fifo = QFile::encodeName(Path("pipe.mp3"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    TMusicFileInfo info;
    EXPECT_FALSE(ReadAudioInfo(Path("folder.mp3"), info, 1252));
    EXPECT_FALSE(ReadAudioInfo(Path("pipe.mp3"), info, 1252)); // must not block
}

TEST_F(AudioFiles, InfoTextOfARealFile) {
    const QString text = AudioInfoText(Read("tags.wma"));
    // Text starts with format and file_size, and the WMA bit rate appears in bit/s.
    EXPECT_TRUE(text.startsWith("format=WMA\nfile_size=")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nbit_rate=128000\n"));
    EXPECT_TRUE(text.contains("\ntitle=Padded Title\n"));
}

// --- Frames built byte by byte ---

// `count` frames of 417 bytes: MPEG-1 Layer III, 128 kbit/s, 44100 Hz.
QByteArray CbrFrames(int count, ChannelMode mode = JointStereo) {
    QByteArray bytes;
    // 144 × 128000 / 44100 = 417.96, so an unpadded frame is 417 bytes.
    for (int i = 0; i < count; ++i) bytes += MpegFrame(9, 0, mode, 417);
    return bytes;
}

// The name only chooses the reader by its extension; the bytes are read from memory.
TMusicFileInfo ReadBytes(const QByteArray& bytes, const char* name = "x.mp3") {
    TMusicFileInfo info;
    EXPECT_TRUE(ReadAudioInfoFromBytes(bytes, name, info, 1252));
    return info;
}

TEST(MpegStream, ConstantBitRateLengthRoundsHalvesToEven) {
    // 8 frames are 3336 bytes: 208.5 ms; 24 frames are 10008 bytes: 625.5 ms.
    EXPECT_EQ(ReadBytes(CbrFrames(8)).duration, 208);
    EXPECT_EQ(ReadBytes(CbrFrames(24)).duration, 626);
    // A trailing ID3v1 tag is not audio.
    EXPECT_EQ(ReadBytes(CbrFrames(8) + Id3v1("t", "", "", "", "", 1, 0)).duration, 208);
}

TEST(MpegStream, VbrHeaders) {
    struct Case {
        const char* what;
        QByteArray bytes;
        int sampleRate, duration, bitRate, channels;
    };
    QByteArray xing = MpegFrame(9, 0, JointStereo, 417);
    // Offset 4 + 32 is the frame header plus MPEG-1 stereo side information; 1000 frames and
    // 2,000,000 bytes.
    PutXing(xing, 4 + 32, "Xing", 1000, 2000000);
    QByteArray info = MpegFrame(9, 0, JointStereo, 417);
    PutXing(info, 4 + 32, "Info", 1000, 2000000);
    // VBRI at byte 36: version, delay, quality, bytes, frames (48000 Hz).
    QByteArray vbri = MpegFrame(9, 1, Stereo, 384);
    // The VBRI header sits at 36 whatever the channel mode; bytes at +10 and frames at +14,
    // big-endian.
    std::memcpy(vbri.data() + 36, "VBRI", 4);
    PutBe32(vbri, 36 + 10, 180000);
    PutBe32(vbri, 36 + 14, 500);
    QByteArray vbriRest;
    for (int i = 0; i < 3; ++i) vbriRest += MpegFrame(9, 1, Stereo, 384);
    // MPEG-2 mono: the Xing header follows 9 bytes of side information.
    QByteArray mpeg2 = MpegFrame(8, 0, Mono, 208, true);
    // 4 + 9 is the header plus MPEG-2 mono side information; 100 frames and 20,000 bytes.
    PutXing(mpeg2, 4 + 9, "Xing", 100, 20000);
    QByteArray mpeg2Rest;
    for (int i = 0; i < 3; ++i) mpeg2Rest += MpegFrame(8, 0, Mono, 208, true);

    const Case cases[] = {
        // 1000 x 1152 samples at 44100 Hz: 26122.4 ms; 2,000,000 bytes over
        // them: exactly 612.5 kbit/s, rounded to the even 612.
        {"Xing", xing + CbrFrames(3), 44100, 26122, 612, 2},
        // Info is written for a constant rate: the frame header's 128.
        {"Info", info + CbrFrames(3), 44100, 26122, 128, 2},
        // 500 x 1152 samples at 48000 Hz: 12 s; 180,000 bytes: 120 kbit/s.
        {"VBRI", vbri + vbriRest, 48000, 12000, 120, 2},
        // 100 x 576 samples at 22050 Hz: 2612.2 ms; 20,000 bytes: 61.25 kbit/s.
        {"MPEG-2 mono Xing", mpeg2 + mpeg2Rest, 22050, 2612, 61, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TMusicFileInfo r = ReadBytes(c.bytes);
        EXPECT_EQ(r.sampleRate, c.sampleRate);
        EXPECT_EQ(r.duration, c.duration);
        EXPECT_EQ(r.bitRate, c.bitRate);
        EXPECT_EQ(r.channels, c.channels);
    }
}

TEST(MpegStream, OnlySingleChannelCountsAsMono) {
    const std::pair<ChannelMode, int> cases[] = {
        {Stereo, 2}, {JointStereo, 2}, {DualChannel, 2}, {Mono, 1}};
    for (const auto& [mode, channels] : cases) {
        SCOPED_TRACE(int(mode));
        // Stereo, joint stereo and dual channel all give 2; only mono gives 1.
        EXPECT_EQ(ReadBytes(CbrFrames(4, mode)).channels, channels);
    }
}

TEST(MpegStream, NoFrameMeansNoMp3) {
    TMusicFileInfo info;
    // A lone frame header whose successor is missing, zeros, a text file.
    EXPECT_FALSE(ReadAudioInfoFromBytes(MpegFrame(9, 0, Stereo, 4), "a.mp3", info, 1252));
    EXPECT_FALSE(ReadAudioInfoFromBytes(QByteArray(4096, '\0'), "a.mp3", info, 1252));
    EXPECT_FALSE(ReadAudioInfoFromBytes("just some text", "a.mp3", info, 1252));
}

TEST(AudioInfoText, PrintsEveryFieldInOrderOnItsOwnLine) {
    TMusicFileInfo info;
    info.format = "MP3";
    info.fileSize = 123;
    info.sampleRate = 44100;
    info.bitRate = 128;
    info.duration = 2000;
    info.channels = 2;
    info.title = "T";
    info.genreId = 17;
    // Newline, backslash, carriage return and tab are escaped as \n, \\, \r and \t, so each field
    // stays on one line.
    info.lyrics = "line 1\nline\\2\r\tend";
    const QString expected = "format=MP3\nfile_size=123\nsample_rate=44100\nbit_rate=128\n"
                             "bits_per_sample=0\nduration_ms=2000\nchannels=2\ntitle=T\n"
                             "artist=\nalbum=\ncomposer=\nyear=\ngenre=\ngenre_id=17\ntrack=\n"
                             "version=\ncomment=\ncopyright=\n"
                             "lyrics=line 1\\nline\\\\2\\r\\tend\n";
    EXPECT_EQ(AudioInfoText(info), expected);
}

} // namespace
