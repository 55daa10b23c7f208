/*
 * Tests the backup reader, the backup writer and the list tool against real files and against byte
 * strings put together by hand. ReadBytes feeds bytes to ReadBackup through an in-memory buffer,
 * and Collected gathers each unpacked item into a map so its content can be compared with what was
 * on disk. The fixture helpers MakeDataFolder, Packed, AssembleBackup and Trailer build the
 * inputs, and each hostile case changes one thing in a backup that otherwise reads. Tests that
 * compare error text switch the messages to English first, because the reasons are matched as
 * English substrings.
 */
#include "DataBackup.h"

#include "BackupFixtures.h"
#include "HyMsgText.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>

using namespace backupfixtures;

namespace {

// A backup file kept with the test data. Its expected listing is the file with the same name plus
// ".txt".
const QString kGolden = QStringLiteral(ORBALUME_TESTDATA "/Orbalume_Data_2026_12_13.bak");

// Unpacked content of every item, keyed by "folder|name".
struct Collected {
    // Each item's content, keyed by folder and name joined by '|'. begin clears the entry, so a
    // key seen a second time starts empty and is not appended to.
    QMap<QString, QByteArray> files;
    TBackupSink sink;
    // The key of the item being unpacked. begin sets it and data writes under it, so each begin
    // call must come before that item's data calls.
    QString current;

    Collected() {
        sink.begin = [this](const TBackupItem& item) {
            current = item.folder + u'|' + item.name;
            files[current].clear();
            return true;
        };
        sink.data = [this](const char* data, qsizetype size) {
            files[current].append(data, size);
            return true;
        };
    }
};

// Wraps the bytes in a read-only QBuffer, so ReadBackup runs without a file. The defaults give no
// password digest, no sink and the library's own ceiling on unpacked size.
TBackupReadResult ReadBytes(const QByteArray& bytes, const QString& digest = {},
                            const TBackupSink* sink = nullptr,
                            qint64 maxUnpacked = kMaxBackupUnpacked) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadBackup(buffer, digest, sink, maxUnpacked);
}

} // namespace

// Each line of the expectation file has four tab-separated cells: folder, name, unpacked size, and
// the SHA-256 hex of the content. The items must match these lines one for one, in order.
TEST(BackupGoldenTest, ReadsTheIndependentBackupExactly) {
    QFile expected(QStringLiteral(ORBALUME_TESTDATA "/Orbalume_Data_2026_12_13.bak.txt"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    Collected collected;
    const TBackupReadResult r = ReadBackupFile(kGolden, QString(), &collected.sink);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.info.kind, kBackupKindPlain);
    EXPECT_EQ(r.info.salt, QStringLiteral("chlavsnS"));

    // SkipEmptyParts drops the empty piece after the final newline, so the line count equals the
    // item count.
    const QStringList lines =
        QString::fromUtf8(expected.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(r.info.items.size(), size_t(lines.size()));
    qint64 packed = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u'\t');
        ASSERT_EQ(f.size(), 4) << lines[i].toStdString();
        const TBackupItem& item = r.info.items[size_t(i)];
        EXPECT_EQ(item.folder, f[0]);
        EXPECT_EQ(item.name, f[1]);
        EXPECT_EQ(item.size, f[2].toLongLong());
        const QByteArray content = collected.files.value(item.folder + u'|' + item.name);
        EXPECT_EQ(content.size(), item.size);
        EXPECT_EQ(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex(),
                  f[3].toLatin1())
            << item.name.toStdString();
        // The item streams lie back to back from the start of the file, so the sum of their packed
        // sizes is the offset where the list starts.
        packed += item.packedSize;
    }
    // The packed sizes end where the list record begins.
    EXPECT_EQ(packed, r.info.listOffset);
}

// Gives each test a data folder and an existing backups folder inside one temporary folder. The
// day is fixed, so the names of written backups can be predicted.
class BackupWriterTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.filePath("data");
        target = tmp.filePath("backups");
        ASSERT_TRUE(QDir().mkpath(target));
    }
    QTemporaryDir tmp;
    QString data;
    QString target;
    const QDate day{2026, 12, 13};
};

// The expected order is the root .db files, the root .dat files, each numbered folder in the set,
// and then the extra folders with their files in name order: "a,|b.rtf" sorts before "b.txt".
// Folder names end in a backslash.
TEST_F(BackupWriterTest, ListsDbThenDatPerFolderThenTheExtraFolders) {
    MakeDataFolder(data);
    WriteFile(data + "/TextFiles/b.txt", "text");
    WriteFile(data + "/TextFiles/a,|b.rtf", "odd name");
    WriteFile(data + "/ImageFiles/p.png", "image");
    WriteFile(data + "/Text/x.dat", "numbered folder 1 is not in the set");
    QStringList skipped;
    // skipped collects the files that could not be listed. It stays empty here because every file
    // can be read.
    const std::vector<TBackupItem> items = BackupFileList(data, {0, 3, 4}, &skipped);
    QStringList names;
    for (const TBackupItem& i : items) names << i.folder + i.name;
    EXPECT_EQ(names, (QStringList{"Config.db", "Share.db", "Music.dat", "Timers.dat",
                                  "Music\\1.dat", "Music\\2.dat", "Advert\\a.dat",
                                  "TextFiles\\a,|b.rtf", "TextFiles\\b.txt", "ImageFiles\\p.png"}));
    EXPECT_TRUE(skipped.isEmpty());

    // Without the extra folders only the db and dat files are listed.
    QDir(data + "/TextFiles").removeRecursively();
    QDir(data + "/ImageFiles").removeRecursively();
    // That leaves 7 items: the 10 listed above minus the two TextFiles files and the one
    // ImageFiles file.
    EXPECT_EQ(BackupFileList(data, {0, 3, 4}).size(), size_t(7));
}

TEST_F(BackupWriterTest, WrittenBackupReadsBackByteForByte) {
    MakeDataFolder(data);
    WriteFile(data + "/TextFiles/a,|b.rtf", "comma and bar survive the list");
    const TBackupWriteResult w =
        WriteBackup(target, "Orbalume", day, data, BackupFileList(data, {0, 3, 4}), {}, "abcdefgh");
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_EQ(QFileInfo(w.path).fileName(), QStringLiteral("Orbalume_Data_2026_12_13.bak"));
    // Only the owner may read a backup of the data.
    EXPECT_EQ(QFile(w.path).permissions() & 0x00FF, QFileDevice::Permissions());

    const QByteArray bytes = ReadFile(w.path);
    EXPECT_EQ(bytes.right(1), QByteArray(1, 2));               // kind
    EXPECT_EQ(bytes.right(9).left(8), QByteArray("abcdefgh")); // salt
    EXPECT_EQ(bytes.right(10).left(1), QByteArray(1, 10));     // no password
    // The first stream is zlib at the best compression.
    EXPECT_EQ(bytes.left(2), QByteArray("\x78\xDA"));

    Collected collected;
    const TBackupReadResult r = ReadBackupFile(w.path, {}, &collected.sink);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.info.items, w.items);
    // 8 items: the 7 .db and .dat files made by MakeDataFolder, plus the one text file.
    ASSERT_EQ(r.info.items.size(), size_t(8));
    for (const TBackupItem& item : r.info.items) {
        // BackupDiskFolder turns an item's stored folder back into a path under the data folder.
        const QString disk = BackupDiskFolder(data, item.folder) + item.name;
        EXPECT_EQ(collected.files.value(item.folder + u'|' + item.name), ReadFile(disk))
            << disk.toStdString();
        EXPECT_EQ(item.size, QFileInfo(disk).size());
    }
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The check alone, as the dialog runs it beside the window: it counts the
// unpacked bytes up to the listed total and stops when asked to.
TEST_F(BackupWriterTest, CheckCountsUpAndStopsWhenAsked) {
    // The cancel reason below is compared as English text.
    SetMsgLanguage(HyLanguageEnglish);
    MakeDataFolder(data);
    const TBackupWriteResult w = WriteBackup(target, "Orbalume", day, data,
                                             BackupFileList(data, {0, 3, 4}), {}, "chlavsnS");
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    qint64 listed = 0;
    for (const TBackupItem& item : w.items) listed += item.size;

    // -1 never stops. 0 stops at the first call, since done 0 < 0 is false. 1 lets the first call
    // through (0 < 1) and stops at the next one, once some bytes are counted.
    for (const qint64 stopAt : {qint64(-1), qint64(0), qint64(1)}) {
        std::vector<std::pair<qint64, qint64>> calls;
        const TBackupReadResult r = CheckBackupFile(w.path, {}, [&](qint64 done, qint64 total) {
            calls.emplace_back(done, total);
            return stopAt < 0 || done < stopAt;
        });
        ASSERT_FALSE(calls.empty());
        // The total in every call is the sum of the listed item sizes, and the first call reports
        // none of it done.
        EXPECT_EQ(calls.front(), std::make_pair(qint64(0), listed));
        if (stopAt < 0) {
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(calls.back(), std::make_pair(listed, listed));
            EXPECT_EQ(r.info.items, w.items);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, "The backup was cancelled.");
            // A stopped check never reports the full total.
            EXPECT_LT(calls.back().first, listed);
        }
    }
}

TEST_F(BackupWriterTest, PasswordBackupNeedsItsDigest) {
    MakeDataFolder(data);
    // The digest is the SHA-1 of the salt followed by the password. Reading needs this same
    // digest.
    const QString digest = HashText("chlavsnS" + QStringLiteral("secret"), hhSha1);
    const TBackupWriteResult w =
        WriteBackup(target, "Orbalume", day, data, BackupFileList(data, {0}), digest, "chlavsnS");
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    QFile file(w.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // ReadBackupTrailer reads only the end of the file, so the kind, the password check and the
    // salt come out without unpacking anything.
    const TBackupReadResult trailer = ReadBackupTrailer(file);
    ASSERT_TRUE(trailer.ok);
    EXPECT_EQ(trailer.info.kind, kBackupKindPassword);
    // The trailer keeps only the first ten and the last ten characters of the digest, not the
    // whole digest.
    EXPECT_EQ(trailer.info.passwordCheck, digest.left(10) + digest.right(10));
    EXPECT_EQ(trailer.info.salt, QStringLiteral("chlavsnS"));

    SetMsgLanguage(HyLanguageEnglish);
    const TBackupReadResult wrong =
        ReadBackupFile(w.path, HashText("chlavsnS" + QStringLiteral("guess"), hhSha1));
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.error, QStringLiteral("The password does not match this backup."));
    // A password backup is refused with no digest at all, as well as with a wrong one.
    EXPECT_FALSE(ReadBackupFile(w.path, {}).ok);
    EXPECT_TRUE(ReadBackupFile(w.path, digest).ok);
}

// Each write on the same day takes the next free suffix, _1 and then _2, instead of replacing the
// earlier file.
TEST_F(BackupWriterTest, SameDayGetsSuffixesAndNothingIsReplaced) {
    MakeDataFolder(data);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const TBackupWriteResult w =
            WriteBackup(target, "Orbalume", day, data, BackupFileList(data, {0}), {}, {});
        ASSERT_TRUE(w.ok) << w.error.toStdString();
        names << QFileInfo(w.path).fileName();
    }
    EXPECT_EQ(names, (QStringList{"Orbalume_Data_2026_12_13.bak", "Orbalume_Data_2026_12_13_1.bak",
                                  "Orbalume_Data_2026_12_13_2.bak"}));
    // An empty salt is stored as the single byte 20, and so is a key that
    // is not eight printable characters.
    EXPECT_EQ(ReadFile(target + "/" + names[0]).right(2), QByteArray("\x14\x02"));
    // "short" has 5 characters and "nine char" has 9, and "with sp " has 8 but contains spaces.
    // Each one falls back to the stored byte 20 and still reads back.
    for (const char* salt : {"short", "nine char", "with sp "}) {
        const TBackupWriteResult w =
            WriteBackup(target, "Orbalume", day, data, BackupFileList(data, {0}), {}, salt);
        ASSERT_TRUE(w.ok) << salt;
        EXPECT_EQ(ReadFile(w.path).right(2), QByteArray("\x14\x02")) << salt;
        EXPECT_TRUE(ReadBackupFile(w.path, {}).ok) << salt;
    }
}

TEST_F(BackupWriterTest, FailedBackupLeavesNoFile) {
    MakeDataFolder(data);
    std::vector<TBackupItem> items = BackupFileList(data, {0});
    // A listed file that does not exist under the data folder makes the write fail partway
    // through.
    items.push_back(TBackupItem{QString(), "vanished.dat", 0, 0});
    SetMsgLanguage(HyLanguageEnglish);
    const TBackupWriteResult w = WriteBackup(target, "Orbalume", day, data, items, {}, {});
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(w.error.contains("vanished.dat")) << w.error.toStdString();
    // Hidden entries are counted too, so a leftover temporary file would show up here.
    EXPECT_TRUE(QDir(target).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // A cancelled backup leaves none either.
    const TBackupWriteResult cancelled =
        WriteBackup(target, "Orbalume", day, data, BackupFileList(data, {0, 3}), {}, {},
                    [](qint64 done, qint64) { return done == 0; });
    // The callback goes on only while done is 0, so the write stops at the first progress report
    // after bytes are written.
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(QDir(target).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A name must be a single plain file name. Dots inside or around a name are fine, but "." and
// "..", either path separator, a drive prefix, and newline or tab characters are refused.
TEST(BackupNamesTest, PlainNamesOnly) {
    for (const char* good : {"Config.db", "1.dat", "a b,c|d.txt", "..x", "x.."})
        EXPECT_TRUE(IsPlainBackupName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", ".", "..", "../x", "..\\x", "a/b", "a\\b", "C:x", "/etc/passwd",
                            "\\\\server\\x", "a\nb", "a\tb"})
        EXPECT_FALSE(IsPlainBackupName(QString::fromUtf8(bad))) << bad;
}

// Each damaged or hostile backup is refused with its reason.
TEST(BackupHostileTest, RefusedWithItsReason) {
    // The reasons are matched as English substrings.
    SetMsgLanguage(HyLanguageEnglish);
    const QByteArray a = "first file content";
    const QByteArray b(5000, 'b');
    // Builds a fresh pair of items on every call, so each case edits its own copy.
    const auto good = [&] {
        return std::vector<RawItem>{Packed("", "Config.db", a), Packed("Music\\", "1.dat", b)};
    };
    // The unchanged backup reads, so each refusal below comes from the single change made in that
    // case.
    ASSERT_TRUE(ReadBytes(AssembleBackup(good())).ok);

    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason; // part of the English reason
    };
    std::vector<Case> cases;
    {
        auto items = good();
        items[0].name = "..\\..\\evil.dat";
        cases.push_back({"dot-dot name", AssembleBackup(items), "file name that is not allowed"});
    }
    {
        auto items = good();
        items[0].folder = "..\\";
        cases.push_back({"dot-dot folder", AssembleBackup(items), "unknown folder"});
    }
    {
        auto items = good();
        items[0].folder = "C:\\Windows\\";
        cases.push_back({"drive folder", AssembleBackup(items), "unknown folder"});
    }
    {
        auto items = good();
        items[0].name = "/etc/passwd";
        cases.push_back({"absolute name", AssembleBackup(items), "not allowed"});
    }
    {
        auto items = good();
        // An absolute flag of "-1" is refused under the same reason as an unknown folder.
        items[0].absolute = "-1";
        cases.push_back({"absolute flag", AssembleBackup(items), "unknown folder"});
    }
    {
        auto items = good();
        items[1].folder = "Secret\\";
        cases.push_back({"unknown folder", AssembleBackup(items), "unknown folder: Secret\\"});
    }
    {
        auto items = good();
        items[1].folder = "";
        // Names are compared without regard to case, so "CONFIG.DB" in the root folder clashes
        // with "Config.db".
        items[1].name = "CONFIG.DB";
        cases.push_back({"same name twice", AssembleBackup(items), "twice"});
    }
    // Kind bytes other than those the reader knows are refused before anything is unpacked.
    for (int kind : {0, 3, 255}) {
        Trailer t;
        t.kind = kind;
        cases.push_back({"kind byte", AssembleBackup(good(), t), "unknown kind"});
    }
    {
        auto items = good();
        // The stream then unpacks to one byte more than its listed size. The next case makes it
        // one byte less.
        items[1].listedSize = b.size() - 1;
        cases.push_back({"stream longer than listed", AssembleBackup(items), "listed size"});
    }
    {
        auto items = good();
        items[1].listedSize = b.size() + 1;
        cases.push_back({"stream shorter than listed", AssembleBackup(items), "listed size"});
    }
    {
        // The total is unchanged, but the boundary between the two streams moves by one byte, so
        // both streams come out broken.
        auto items = good();
        items[0].listedPacked -= 1;
        items[1].listedPacked += 1;
        cases.push_back({"packed sizes shifted", AssembleBackup(items), "damaged"});
    }
    {
        auto items = good();
        // The packed sizes then add up to more than the bytes that lie before the list.
        items[1].listedPacked += 1;
        cases.push_back({"packed sizes too long", AssembleBackup(items), "packed sizes"});
    }
    {
        auto items = good();
        // Flipping one byte in the middle of a valid stream must be caught while unpacking.
        items[1].stream[items[1].stream.size() / 2] ^= 0x55;
        cases.push_back({"flipped stream byte", AssembleBackup(items), "damaged"});
    }
    {
        auto items = good();
        // Trailing bytes counted in the packed size, but not consumed by the stream, are also
        // refused.
        items[1].stream += "tail";
        items[1].listedPacked += 4;
        cases.push_back({"bytes after a stream", AssembleBackup(items), "damaged"});
    }
    {
        auto items = good();
        items[0].stream = QByteArray("not zlib at all!");
        items[0].listedPacked = items[0].stream.size();
        cases.push_back({"not a zlib stream", AssembleBackup(items), "damaged"});
    }
    {
        // These cases replace the generated list with the given text. The "row of five cells" row
        // is one cell shorter than the negative-size row.
        cases.push_back({"list of garbage", AssembleBackup(good(), QStringLiteral("no list")),
                         "cannot be read"});
        cases.push_back({"row of five cells",
                         AssembleBackup(good(), QStringLiteral("#,#,Config.db,1,1,0")),
                         "cannot be read"});
        cases.push_back({"negative size",
                         AssembleBackup(good(), QStringLiteral("#,#,Config.db,-1,1,0,0")),
                         "cannot be read"});
    }
    {
        QByteArray bytes = AssembleBackup(good());
        bytes[bytes.size() - 10] = 'x'; // the password byte of a kind 2 trailer
        cases.push_back({"password byte", bytes, "end of the backup file is damaged"});
    }
    {
        QByteArray bytes = AssembleBackup(good());
        // Here the 4-byte little-endian list length sits just before the 10-byte trailer: kind, 8
        // salt bytes and the password byte. It begins 14 bytes from the end.
        const qsizetype lengthAt = bytes.size() - 14;
        qToLittleEndian<qint32>(0x7FFFFFFF, bytes.data() + lengthAt);
        cases.push_back({"huge list length", bytes, "cut off"});
        qToLittleEndian<qint32>(-5, bytes.data() + lengthAt);
        cases.push_back({"negative list length", bytes, "cut off"});
    }
    {
        QByteArray bytes = AssembleBackup(good());
        // A byte above 0x7F in the list is refused under the same reason as a wrong length.
        bytes[bytes.size() - 20] = char(0xC3); // inside the list record
        cases.push_back({"non-ASCII record", bytes, "cut off"});
    }
    {
        // The trailer stores a digest made from another password, so the digest used for reading
        // below cannot match it.
        Trailer t;
        t.passwordDigest = HashText("chlavsnSright", hhSha1);
        cases.push_back({"wrong password", AssembleBackup(good(), t), "password does not match"});
    }
    for (const Case& c : cases) {
        Collected collected;
        const TBackupReadResult r =
            ReadBytes(c.bytes, HashText("chlavsnSwrong", hhSha1), &collected.sink);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << r.error.toStdString();
    }
}

TEST(BackupHostileTest, EveryTruncationIsRefused) {
    const std::vector<RawItem> items{Packed("", "Config.db", "settings"),
                                     Packed("Music\\", "1.dat", QByteArray(3000, 's'))};
    const QByteArray bytes = AssembleBackup(items);
    ASSERT_TRUE(ReadBytes(bytes).ok);
    // Every length from empty up to one byte short of the whole file is refused, including those
    // that cut into the trailer.
    for (qsizetype n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(ReadBytes(bytes.left(n)).ok) << "truncated to " << n;
    // So is a backup with its first bytes cut away.
    for (qsizetype n = 1; n < 40; ++n) EXPECT_FALSE(ReadBytes(bytes.mid(n)).ok) << "cut " << n;
}

TEST(BackupHostileTest, BombsAreRefusedWithoutInflatingThem) {
    SetMsgLanguage(HyLanguageEnglish);
    // 64 MiB of zeros packs to less than 100 KiB, as the assertion checks.
    const QByteArray zeros(64 * 1024 * 1024, '\0');
    RawItem bomb = Packed("", "Timers.dat", zeros);
    ASSERT_LT(bomb.stream.size(), 100 * 1024);

    // Listed honestly but beyond the ceiling: refused before inflating.
    TBackupReadResult r = ReadBytes(AssembleBackup({bomb}), {}, nullptr, 16 * 1024 * 1024);
    // The ceiling passed here is 16 MiB, below the 64 MiB listed, so the listed size alone is
    // enough to refuse the backup.
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("more than")) << r.error.toStdString();

    // Listed small: inflating stops as soon as the output passes the size,
    // so the sink never receives more than what was listed.
    bomb.listedSize = 1000;
    // Counts every byte handed to the sink. No begin is set, so only data calls are counted.
    qint64 received = 0;
    TBackupSink sink;
    sink.data = [&](const char*, qsizetype size) {
        received += size;
        return true;
    };
    r = ReadBytes(AssembleBackup({bomb}), {}, &sink);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("listed size")) << r.error.toStdString();
    EXPECT_LE(received, 1000);
}

// With no items there are no streams before the list, so the list starts at offset 0.
TEST(BackupHostileTest, EmptyListIsAnEmptyBackup) {
    const TBackupReadResult r = ReadBytes(AssembleBackup({}));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.info.items.empty());
    EXPECT_EQ(r.info.listOffset, 0);
}

namespace {

// The exit code is -1 when the tool did not exit normally.
struct ToolResult {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Starts the built tool and waits up to 30 seconds for it to finish. Its output is read only after
// it ends.
ToolResult RunHytable(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(HYTABLE_EXE), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

// Root items print an empty folder cell. For the one-byte content "x" below, the last cell is 1
// and the one before it is 9, so the stream size is printed before the content size.
TEST(BackupListToolTest, PrintsTheListOrTheReason) {
    ToolResult r = RunHytable({"backup-list", kGolden});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("\tConfig.db\t738\t727\n\tTimers.dat\t391\t380\n"
                                "Music\\\t1.dat\t311\t300\n"));

    QTemporaryDir tmp;
    const QString salt = QStringLiteral("chlavsnS");
    Trailer t;
    t.passwordDigest = HashText(salt + QStringLiteral("open sesame"), hhSha1);
    WriteFile(tmp.filePath("p.bak"), AssembleBackup({Packed("", "Config.db", "x")}, t));
    r = RunHytable({"backup-list", tmp.filePath("p.bak"), "--password", "open sesame"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With the right password the single item is listed, and the tool exits 0.
    EXPECT_EQ(r.out, QByteArray("\tConfig.db\t9\t1\n"));
    for (const QStringList& args :
         {QStringList{"backup-list", tmp.filePath("p.bak")},
          QStringList{"backup-list", tmp.filePath("p.bak"), "--password", "guess"}}) {
        r = RunHytable(args);
        EXPECT_EQ(r.exitCode, 1);
        // With no password or a wrong one, the tool exits 1, names the reason on standard error
        // and prints no list.
        EXPECT_TRUE(r.err.contains("password does not match")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // A data file from the test data is not a backup, and a missing path gets a reason of its own.
    r = RunHytable({"backup-list", QStringLiteral(ORBALUME_TESTDATA "/Timers.dat")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("not a backup file")) << r.err.toStdString();
    r = RunHytable({"backup-list", tmp.filePath("missing.bak")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot be opened")) << r.err.toStdString();
}
