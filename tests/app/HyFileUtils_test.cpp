/*
 * Exercises the file helpers from HyFileUtils.h against real files built in temporary folders:
 * listing a folder by extension, file sizes, choosing a folder through the dialog service,
 * recursive tree copies, and WAV header parsing and duration. Write and Read create and inspect
 * files. The fixtures build a fixed tree in SetUp, so each test starts from the same layout.
 * WavHeader, Chunk, Riff and FormatBody assemble WAV input byte by byte, giving the parser exact
 * canonical headers and hand-made chunk orders. One test runs an external encoder found on PATH
 * and is skipped when the encoder is absent.
 */
#include "HyFileUtils.h"

#include "FakeUserDialogs.h"
#include "SysServices.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Missing parent folders are created first, so callers can name nested paths such as
// src/sub/deeper/c.wav. A failed ASSERT here only returns from Write, so the calling test goes on
// running.
void Write(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Read(const QString& path) {
    QFile file(path);
    // An unopenable file gives the marker text "<missing>" instead of an empty array, so a missing
    // copy is told apart from an empty file in assertion output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The folder mixes entries the listing must reject: a hidden dot file, a folder and a dangling
// link that all end in .mp3. It also holds a file with no extension and one whose name only
// contains mp3 before its real extension.
class ListFilesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        for (const char* name : {"b.mp3", "A.MP3", "c.wav", "noext", ".hidden.mp3", "d.mp3.txt"})
            Write(tmp.filePath(name), "x");
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("folder.mp3")));
        // The link target "gone" is never created, so broken.mp3 is a dangling link.
        ASSERT_TRUE(QFile::link(tmp.filePath("gone"), tmp.filePath("broken.mp3")));
    }
    QTemporaryDir tmp;
};

TEST_F(ListFilesTest, VisibleFilesMatchingTheExtension) {
    struct Case {
        const char* extension;
        QStringList names;
    };
    // Matching ignores the case of both the extension argument and the file name, and the lists
    // are in the order ListFiles must return. "*" lists every visible regular file but still
    // leaves out the hidden file, the folder and the broken link.
    for (const Case& c :
         {Case{"mp3", {"A.MP3", "b.mp3"}}, Case{"MP3", {"A.MP3", "b.mp3"}}, Case{"wav", {"c.wav"}},
          Case{"ogg", {}}, Case{"*", {"A.MP3", "b.mp3", "c.wav", "d.mp3.txt", "noext"}}}) {
        const auto names = ListFiles(tmp.path(), c.extension);
        ASSERT_TRUE(names.has_value()) << c.extension;
        EXPECT_EQ(*names, c.names) << c.extension;
    }
}

TEST_F(ListFilesTest, FullPathsAndFailures) {
    const QString folder = tmp.path();
    // With the third argument true the result holds full paths, and a trailing slash on the folder
    // does not give a doubled separator.
    EXPECT_EQ(ListFiles(folder, "wav", true), QStringList{folder + "/c.wav"});
    EXPECT_EQ(ListFiles(folder + "/", "wav", true), QStringList{folder + "/c.wav"});
    // An extension that tries to climb out of the folder gives an empty list, not an absent value.
    EXPECT_EQ(ListFiles(folder, "../*"), QStringList{});
    // A missing path, a regular file and an empty string give no value at all, unlike the existing
    // empty folder below, which gives an empty list.
    EXPECT_FALSE(ListFiles(folder + "/missing", "*").has_value());
    EXPECT_FALSE(ListFiles(folder + "/c.wav", "*").has_value());
    EXPECT_FALSE(ListFiles("", "*").has_value());
    const auto empty = ListFiles(folder + "/folder.mp3", "*");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(FileSize, BytesOfAFileOrMinusOne) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    Write(tmp.filePath("empty"), "");
    Write(tmp.filePath("five"), "12345");
    // An empty file (0) is kept apart from failure (-1), and a folder counts as failure.
    EXPECT_EQ(FileSize(tmp.filePath("empty")), 0);
    EXPECT_EQ(FileSize(tmp.filePath("five")), 5);
    EXPECT_EQ(FileSize(tmp.filePath("missing")), -1);
    EXPECT_EQ(FileSize(tmp.path()), -1);
    EXPECT_EQ(FileSize(""), -1);
}

TEST(ChooseFolder, ReturnsTheChoiceWithoutTrailingSlash) {
    TFakeUserDialogs dialogs;
    // The fake dialogs fill the third service slot for the lifetime of the scope. The other slots
    // stay null, so ChooseFolder must only touch the dialogs.
    TSysServicesScope scope({nullptr, nullptr, &dialogs, nullptr});
    dialogs.chosenFolder = "/home/u/Backups/";
    // The trailing slash is stripped, but a bare "/" is kept as it is. An empty choice, as from a
    // cancelled dialog, gives an empty string.
    EXPECT_EQ(ChooseFolder("Pick"), "/home/u/Backups");
    EXPECT_EQ(dialogs.folderTitles, std::vector<QString>{"Pick"});
    dialogs.chosenFolder = "/";
    EXPECT_EQ(ChooseFolder("Pick"), "/");
    dialogs.chosenFolder.clear();
    EXPECT_EQ(ChooseFolder("Pick"), "");

    // An inner scope with no services at all must also yield an empty string.
    TSysServicesScope none({});
    EXPECT_EQ(ChooseFolder("Pick"), "");
}

class CopyFolderTreeTest : public testing::Test {
protected:
    // The source covers a top-level file, a hidden file, two nesting levels and an empty folder.
    // dst lies two levels under a parent that does not exist yet, so the copy has to create it.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        src = tmp.filePath("src");
        dst = tmp.filePath("dst/new");
        Write(src + "/a.wav", "A");
        Write(src + "/.hidden", "H");
        Write(src + "/sub/b.wav", "B");
        Write(src + "/sub/deeper/c.wav", "C");
        ASSERT_TRUE(QDir().mkpath(src + "/empty"));
    }
    QTemporaryDir tmp;
    QString src, dst;
};

TEST_F(CopyFolderTreeTest, CopiesFilesAndFoldersCreatingTheDestination) {
    ASSERT_TRUE(CopyFolderTree(src, dst, true));
    EXPECT_EQ(Read(dst + "/a.wav"), "A");
    EXPECT_EQ(Read(dst + "/.hidden"), "H");
    EXPECT_EQ(Read(dst + "/sub/b.wav"), "B");
    EXPECT_EQ(Read(dst + "/sub/deeper/c.wav"), "C");
    EXPECT_TRUE(QFileInfo(dst + "/empty").isDir());
    // Modification times are carried over to the copy, not set to the time of copying.
    EXPECT_EQ(QFileInfo(dst + "/a.wav").lastModified(), QFileInfo(src + "/a.wav").lastModified());
}

TEST_F(CopyFolderTreeTest, KeepsOrReplacesExistingFiles) {
    Write(dst + "/a.wav", "old A");
    Write(dst + "/sub/b.wav", "old B");
    Write(dst + "/own.txt", "mine");
    // Third argument true keeps files already in the destination, and false overwrites them. In
    // both runs, files found only in the destination, such as own.txt, are left alone.
    ASSERT_TRUE(CopyFolderTree(src, dst, true));
    EXPECT_EQ(Read(dst + "/a.wav"), "old A");
    EXPECT_EQ(Read(dst + "/sub/b.wav"), "old B");
    EXPECT_EQ(Read(dst + "/sub/deeper/c.wav"), "C");

    ASSERT_TRUE(CopyFolderTree(src, dst, false));
    EXPECT_EQ(Read(dst + "/a.wav"), "A");
    EXPECT_EQ(Read(dst + "/sub/b.wav"), "B");
    EXPECT_EQ(Read(dst + "/own.txt"), "mine");
}

TEST_F(CopyFolderTreeTest, NeverFollowsLinksOutOfTheSourceTree) {
    Write(tmp.filePath("secret/key"), "SECRET");
    ASSERT_TRUE(QFile::link(tmp.filePath("secret/key"), src + "/leak.wav"));
    ASSERT_TRUE(QFile::link(tmp.filePath("secret"), src + "/leakdir"));
    ASSERT_TRUE(QFile::link(src + "/sub/b.wav", src + "/inside.wav"));
    ASSERT_TRUE(QFile::link(src + "/sub", src + "/loop"));
    // Links to a file or folder outside src are dropped. The link "loop", which points at a folder
    // inside src, is dropped too. A link to a file inside src becomes a regular file holding the
    // target's bytes.
    ASSERT_TRUE(CopyFolderTree(src, dst, false));
    EXPECT_FALSE(QFileInfo::exists(dst + "/leak.wav"));
    EXPECT_FALSE(QFileInfo::exists(dst + "/leakdir"));
    EXPECT_FALSE(QFileInfo::exists(dst + "/loop"));
    EXPECT_EQ(Read(dst + "/inside.wav"), "B");
    EXPECT_FALSE(QFileInfo(dst + "/inside.wav").isSymLink());

    // A link in the destination is replaced, not written through.
    Write(tmp.filePath("victim"), "V");
    ASSERT_TRUE(QFile::remove(dst + "/a.wav"));
    ASSERT_TRUE(QFile::link(tmp.filePath("victim"), dst + "/a.wav"));
    ASSERT_TRUE(CopyFolderTree(src, dst, false));
    // The victim still reads V, so the copy replaced the link itself instead of writing through
    // it.
    EXPECT_EQ(Read(tmp.filePath("victim")), "V");
    EXPECT_EQ(Read(dst + "/a.wav"), "A");
}

TEST_F(CopyFolderTreeTest, ReportsWhatStopsTheCopy) {
    // Each call returns false: a missing source, a source that is a file, a destination inside the
    // source (nothing may be written there first), source equal to destination, and an empty
    // destination.
    EXPECT_FALSE(CopyFolderTree(tmp.filePath("missing"), dst, true));
    EXPECT_FALSE(CopyFolderTree(src + "/a.wav", dst, true));
    EXPECT_FALSE(CopyFolderTree(src, src + "/sub/inner", true)); // into itself
    EXPECT_FALSE(QFileInfo::exists(src + "/sub/inner/a.wav"));
    EXPECT_FALSE(CopyFolderTree(src, src, false));
    EXPECT_FALSE(CopyFolderTree(src, "", false));
    // A file where a folder must go.
    Write(dst + "/sub", "not a folder");
    // The copy fails even in keep mode, because dst/sub is a file and no folder can be made there.
    EXPECT_FALSE(CopyFolderTree(src, dst, true));
    // A folder where a file must go, when replacing.
    const QString other = tmp.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other + "/a.wav"));
    EXPECT_FALSE(CopyFolderTree(src, other, false));
}

// A 44-byte header with the given chunk at byte 36.
QByteArray WavHeader(quint32 byteRate, quint32 dataSize, const char* chunk = "data") {
    // Fields written below: RIFF size 36 + dataSize, fmt size 16, format 1, 2 channels, block
    // align 4, 16 bits. So byteRate 176400 gives 44100 Hz and a RIFF size of 352836 for dataSize
    // 352800.
    QByteArray h(44, '\0');
    auto* p = reinterpret_cast<uchar*>(h.data());
    memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataSize, p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(2, p + 22);
    // The sample rate is byteRate / 4, because each frame is 4 bytes.
    qToLittleEndian<quint32>(byteRate / 4, p + 24);
    qToLittleEndian<quint32>(byteRate, p + 28);
    qToLittleEndian<quint16>(4, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    memcpy(p + 36, chunk, 4);
    qToLittleEndian<quint32>(dataSize, p + 40);
    return h;
}

// One RIFF chunk: id, little-endian size, body, a pad byte after an odd body.
QByteArray Chunk(const char* id, const QByteArray& body, quint32 declared = 0xFFFFFFFFu) {
    QByteArray c(id, 4);
    QByteArray size(4, '\0');
    // The sentinel 0xFFFFFFFF writes the real body size, and any other value is written as given,
    // so a chunk can claim a size it does not have. Padding follows the real length: a 5-byte LIST
    // body plus one pad byte makes a 14-byte chunk.
    qToLittleEndian<quint32>(declared == 0xFFFFFFFFu ? quint32(body.size()) : declared,
                             reinterpret_cast<uchar*>(size.data()));
    c += size + body;
    if (body.size() % 2) c += '\0';
    return c;
}

QByteArray Riff(const QByteArray& chunks) {
    // The RIFF size field is left zero, so cases built this way pass only if WavLength does not
    // rely on it.
    return "RIFF" + QByteArray(4, '\0') + "WAVE" + chunks;
}

// The 16-byte fmt body of the canonical header (mono 16-bit at byteRate / 2 Hz).
QByteArray FormatBody(quint32 byteRate) {
    // Bytes 20 to 35 of the canonical header, from the format code through bits per sample, form
    // the fmt body.
    return WavHeader(byteRate, 0).mid(20, 16);
}

TEST(WavHeader, FieldsOfTheCanonicalHeader) {
    const auto header = ParseWavHeader(WavHeader(176400, 352800));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->audioFormat, 1);
    EXPECT_EQ(header->channels, 2);
    EXPECT_EQ(header->sampleRate, 44100u);
    EXPECT_EQ(header->byteRate, 176400u);
    EXPECT_EQ(header->blockAlign, 4);
    EXPECT_EQ(header->bitsPerSample, 16);
    EXPECT_EQ(header->dataSize, 352800u);
    EXPECT_EQ(header->riffSize, 352836u);

    QByteArray notRiff = WavHeader(176400, 1);
    notRiff[0] = 'X';
    QByteArray notWave = WavHeader(176400, 1);
    notWave[8] = 'X';
    // Each bad input breaks one check: the RIFF tag, the WAVE tag, a chunk at byte 36 that is not
    // data, a header one byte short of 44, and empty input.
    for (const QByteArray& bad : {notRiff, notWave, WavHeader(176400, 1, "LIST"),
                                  WavHeader(176400, 1).left(43), QByteArray()})
        EXPECT_FALSE(ParseWavHeader(bad).has_value());
}

TEST(WavLength, MillisecondsFromDataSizeAndByteRate) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct Case {
        QByteArray bytes;
        qint64 ms;
    };
    // The expected length is dataSize * 1000 / byteRate rounded half to even. For example, 352800
    // / 176400 gives 2000, and 13 bytes at 8000 gives 1.625, which rounds to 2. 1 byte at 3
    // bytes/s gives 333. 4294967295 * 1000 needs more than 32 bits. In the chunk cases: an odd
    // LIST body is padded, an 18-byte fmt body is accepted, and a declared size past the end gives
    // -1.
    const std::vector<Case> cases{
        {WavHeader(176400, 352800) + QByteArray(100, 'x'), 2000},
        {WavHeader(8000, 4), 0},                    // 0.5 ms rounds to even 0
        {WavHeader(8000, 12), 2},                   // 1.5 ms rounds to even 2
        {WavHeader(8000, 13), 2},                   // 1.625 ms
        {WavHeader(3, 1), 333},                     // no floating-point drift
        {WavHeader(1, 0xFFFFFFFFu), 4294967295000}, // large sizes do not overflow
        {WavHeader(0, 1000), -1},                   // byte rate 0
        {WavHeader(176400, 352800, "LIST"), -1},    // a LIST chunk and no data chunk
        // Chunks before, between and after: skipped, odd sizes padded.
        {Riff(Chunk("LIST", QByteArray(5, 'i')) + Chunk("fmt ", FormatBody(8000)) +
              Chunk("fact", QByteArray(4, 'f')) + Chunk("data", QByteArray(16, 'd'))),
         2},
        {Riff(Chunk("JUNK", QByteArray(27, 'j')) + Chunk("fmt ", FormatBody(8000) + "xx") +
              Chunk("data", QByteArray(8000, 'd')) + Chunk("LIST", "tail")),
         1000},
        // The data chunk ahead of its format chunk still counts.
        {Riff(Chunk("data", QByteArray(8000, 'd')) + Chunk("fmt ", FormatBody(4000))), 2000},
        {Riff(Chunk("fmt ", FormatBody(8000)) + Chunk("LIST", "abcd")), -1}, // no data chunk
        {Riff(Chunk("LIST", "abcd") + Chunk("data", "dd")), -1},             // no format chunk
        {Riff(Chunk("fmt ", FormatBody(8000).left(14)) + Chunk("data", "dd")), -1}, // short fmt
        // A chunk size past the end of the file ends the walk.
        {Riff(Chunk("fmt ", FormatBody(8000)) + Chunk("LIST", "ab", 0x7FFFFFF0u) +
              Chunk("data", "dd")),
         -1},
        {"RIFF", -1},
        {QByteArray(), -1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each case gets its own numbered file, so a failure message names the case index.
        const QString path = tmp.filePath(QString::number(i) + ".wav");
        Write(path, cases[i].bytes);
        EXPECT_EQ(WavLength(path), cases[i].ms) << "case " << i;
    }
    // A missing file and a folder both give -1.
    EXPECT_EQ(WavLength(tmp.filePath("missing.wav")), -1);
    EXPECT_EQ(WavLength(tmp.path()), -1);
}

TEST(WavLength, FileWrittenByAnEncoder) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    // The encoder is looked up on PATH, and the test is skipped when it is not found.
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg not installed";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString plain = tmp.filePath("plain.wav");
    const QString tagged = tmp.filePath("tagged.wav");
    // 1.5 s of 22050 Hz mono 16-bit; -bitexact keeps the 44-byte header,
    // without it (and with a title) a LIST chunk comes before the data.
    const QStringList common{
        "-v",  "error", "-f",  "lavfi", "-i",   "sine=frequency=440:duration=1.5",
        "-ar", "22050", "-ac", "1",     "-c:a", "pcm_s16le"};
    // QProcess::execute returns the exit code, so 0 means the file was written. 22050 Hz mono
    // 16-bit is 44100 bytes/s, so 1.5 s is 66150 data bytes, or 1500 ms, whatever chunks come
    // first.
    ASSERT_EQ(QProcess::execute(ffmpeg, common + QStringList{"-bitexact", "-y", plain}), 0);
    ASSERT_EQ(QProcess::execute(ffmpeg, common + QStringList{"-metadata", "title=x", "-y", tagged}),
              0);
    EXPECT_EQ(WavLength(plain), 1500);
    EXPECT_EQ(WavLength(tagged), 1500);
}

} // namespace
