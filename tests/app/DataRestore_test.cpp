#include "DataRestore.h"

#include "BackupFixtures.h"
#include "HyMsgText.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace backupfixtures;

namespace {

// The data files of a folder, without the restore's own work folder.
QMap<QString, QByteArray> DataFiles(const QString& data) {
    QMap<QString, QByteArray> files = Snapshot(data);
    for (auto it = files.begin(); it != files.end();)
        it = it.key().startsWith("Restore/") ? files.erase(it) : std::next(it);
    return files;
}

// Runs a restore that ends the process with status 9 just before the file
// `index` of `phase` ("moving" or "placing").
void RestoreAndDie(const QString& backup, const QString& data, const std::string& phase,
                   int index) {
    auto die = [&](const char* p) {
        return [p, phase, index](const QString&, int i, int) {
            if (phase == p && i == index) ::_exit(9);
        };
    };
    TRestoreHooks hooks;
    hooks.moving = die("moving");
    hooks.placing = die("placing");
    RestoreBackup(backup, data, {}, hooks);
    ::_exit(0);
}

class RestoreTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        SetMsgLanguage(HyLanguageEnglish);
        data = tmp.filePath("data");
        // Back up variant A, then change the data into variant B.
        MakeDataFolder(data, "A");
        WriteFile(data + "/TextFiles/t.txt", "text A");
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("bak")));
        const TBackupWriteResult w =
            WriteBackup(tmp.filePath("bak"), "Orbalume", QDate(2026, 12, 13), data,
                        BackupFileList(data, {0, 3, 4}), {}, "chlavsnS");
        ASSERT_TRUE(w.ok) << w.error.toStdString();
        backup = w.path;
        before = DataFiles(data);

        QDir(data).removeRecursively();
        MakeDataFolder(data, "B");
        WriteFile(data + "/Music/3.dat", "a category added after the backup");
        WriteFile(data + "/Assist.dat", "the job table stays");
        changed = DataFiles(data);
    }

    QTemporaryDir tmp;
    QString data;
    QString backup;
    QMap<QString, QByteArray> before;  // the data that was backed up
    QMap<QString, QByteArray> changed; // the data when the restore starts
};

TEST_F(RestoreTest, BringsTheBackedUpDataBackAndKeepsTheOld) {
    // The first, whole-file check tells its progress up to the total before
    // anything is unpacked; the unpacking then counts the same bytes again.
    QStringList steps;
    qint64 listed = 0;
    for (const TBackupItem& item : ReadBackupFile(backup, {}).info.items) listed += item.size;
    ASSERT_GT(listed, 70000);
    TRestoreHooks hooks;
    hooks.checking = [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, listed);
        if (steps.isEmpty() || !steps.last().startsWith("check")) steps << "check";
        if (done == total) steps.last() = "check done";
    };
    hooks.unpacking = [&](qint64 done, qint64 total) {
        if (steps.isEmpty() || !steps.last().startsWith("unpack")) steps << "unpack";
        if (done == total) steps.last() = "unpack done";
    };
    const TRestoreResult r = RestoreBackup(backup, data, {}, hooks);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(steps, (QStringList{"check done", "unpack done"}));

    QMap<QString, QByteArray> expected = before;
    // Files outside the backup stay as they are; the job table is never replaced.
    for (const char* kept : {"notes.txt", ".hidden.dat", "Temp/t.dat", "Assist.dat"})
        expected[kept] = changed.value(kept);
    EXPECT_EQ(DataFiles(data), expected);
    EXPECT_FALSE(QFileInfo::exists(data + "/Music/3.dat"));

    // The previous data files are kept in the safety folder.
    const QMap<QString, QByteArray> safety = Snapshot(r.safetyFolder);
    EXPECT_EQ(safety.value("Music/3.dat"), changed.value("Music/3.dat"));
    EXPECT_EQ(safety.value("Timers.dat"), changed.value("Timers.dat"));
    EXPECT_FALSE(safety.contains("Assist.dat"));
    EXPECT_TRUE(r.safetyFolder.startsWith(RestoreWorkFolder(data)));
    // Restored files are the owner's only.
    EXPECT_EQ(QFile(data + "/Timers.dat").permissions() & 0x00FF, QFileDevice::Permissions());

    EXPECT_EQ(RecoverInterruptedRestore(data), TRecoverResult::Nothing);
}

TEST_F(RestoreTest, BadBackupChangesNothing) {
    QByteArray bytes = ReadFile(backup);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = bytes;
    flipped[100] = char(flipped[100] ^ 0x40);
    QByteArray kind = bytes;
    kind[kind.size() - 1] = 7;
    const std::vector<RawItem> evil{Packed("", "Config.db", "x"),
                                    Packed("", "..\\..\\outside.dat", "escaped")};
    for (const Case& c : {Case{"damaged stream", flipped}, Case{"wrong kind", kind},
                          Case{"truncated", bytes.left(bytes.size() / 2)},
                          Case{"name outside", AssembleBackup(evil)}}) {
        WriteFile(tmp.filePath("bad.bak"), c.bytes);
        const QMap<QString, QByteArray> start = Snapshot(tmp.path());
        const TRestoreResult r = RestoreBackup(tmp.filePath("bad.bak"), data, {});
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.isEmpty()) << c.what;
        // Nothing written inside the data folder or beside it.
        EXPECT_EQ(Snapshot(tmp.path()), start) << c.what;
        EXPECT_FALSE(QFileInfo::exists(RestoreWorkFolder(data))) << c.what;
    }
}

// A restore that dies at any step leaves a run that the next start undoes:
// the data folder then holds the data it had before, complete.
TEST_F(RestoreTest, InterruptedRestoreIsUndoneAtTheNextStart) {
    struct Case {
        const char* phase;
        int index;
    };
    for (const Case& c :
         {Case{"moving", 0}, Case{"moving", 4}, Case{"placing", 0}, Case{"placing", 5}}) {
        EXPECT_EXIT(RestoreAndDie(backup, data, c.phase, c.index), testing::ExitedWithCode(9), "")
            << c.phase << c.index;
        EXPECT_EQ(RecoverInterruptedRestore(data), TRecoverResult::Undone) << c.phase << c.index;
        EXPECT_EQ(DataFiles(data), changed) << c.phase << c.index;
        EXPECT_EQ(RecoverInterruptedRestore(data), TRecoverResult::Nothing);
    }
    // After all that, a restore still goes through.
    ASSERT_TRUE(RestoreBackup(backup, data, {}).ok);
    EXPECT_EQ(DataFiles(data).value("Timers.dat"), before.value("Timers.dat"));
}

TEST_F(RestoreTest, BackupWithoutSettingsKeepsTheCurrentSettings) {
    const std::vector<RawItem> items{Packed("", "Timers.dat", "old tasks")};
    WriteFile(tmp.filePath("nosettings.bak"), AssembleBackup(items));
    const TRestoreResult r = RestoreBackup(tmp.filePath("nosettings.bak"), data, {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(ReadFile(data + "/Config.db"), changed.value("Config.db"));
    EXPECT_EQ(ReadFile(data + "/Timers.dat"), QByteArray("old tasks"));
}

} // namespace

// A linked folder inside the data folder (the work folder, a song folder, the
// text folder) would take restored files elsewhere or move the old ones out:
// the restore refuses before it changes anything, on either side of the link.
TEST_F(RestoreTest, LinkedFoldersAreNeverWrittenOrMovedThrough) {
    for (const QString& folder :
         {QStringLiteral("Restore"), QStringLiteral("Music"), QStringLiteral("TextFiles")}) {
        SCOPED_TRACE(folder.toStdString());
        const QString elsewhere = tmp.filePath("elsewhere-" + folder);
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        WriteFile(elsewhere + "/keep.dat", "outside");
        const QString inside = data + u'/' + folder;
        const QMap<QString, QByteArray> moved = Snapshot(inside);
        QDir(inside).removeRecursively();
        ASSERT_TRUE(QFile::link(elsewhere, inside));
        const QMap<QString, QByteArray> dataBefore = DataFiles(data);

        const TRestoreResult r = RestoreBackup(backup, data, {});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(inside)) << r.error.toStdString();
        EXPECT_EQ(DataFiles(data), dataBefore);
        EXPECT_EQ(Snapshot(elsewhere), (QMap<QString, QByteArray>{{"keep.dat", "outside"}}));

        // Put the real folder back for the next case.
        QFile::remove(inside);
        for (auto it = moved.begin(); it != moved.end(); ++it)
            WriteFile(inside + u'/' + it.key(), it.value());
    }
    EXPECT_TRUE(RestoreBackup(backup, data, {}).ok);
}

// Whatever the umask, the work folders and every file a restore writes are
// private; the last good copies of the settings go with the settings file
// they belong to, so the next start does not take the restored settings for
// damage.
TEST_F(RestoreTest, RestoredFilesArePrivateAndTheSettingsCopiesGoWithTheSettings) {
    WriteFile(data + "/Config.db.last-good", "copy of settings B");
    WriteFile(data + "/Config.db.last-good.1", "older copy of settings B");
    const mode_t old = ::umask(0);
    const TRestoreResult r = RestoreBackup(backup, data, {});
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto mode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    QDirIterator it(RestoreWorkFolder(data), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    EXPECT_EQ(mode(RestoreWorkFolder(data)), 0700u);
    // The folders it made, and the files it wrote (the old files keep the
    // modes they had).
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir() || !path.startsWith(r.safetyFolder)) {
            EXPECT_EQ(mode(path), it.fileInfo().isDir() ? 0700u : 0600u) << path.toStdString();
        }
    }
    const QStringList notBackedUp{"notes.txt", ".hidden.dat", "Temp/t.dat"};
    for (const QString& name : before.keys()) {
        if (notBackedUp.contains(name)) continue;
        EXPECT_EQ(mode(data + u'/' + name), 0600u) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(data + "/Config.db.last-good"));
    EXPECT_FALSE(QFileInfo::exists(data + "/Config.db.last-good.1"));
    EXPECT_EQ(ReadFile(r.safetyFolder + "Config.db.last-good"), "copy of settings B");
}

// A restore that runs out of space names the reason and changes nothing.
TEST_F(RestoreTest, AFullDiskIsNamed) {
    const QString mount = tmp.filePath("small");
    ASSERT_TRUE(QDir().mkpath(mount));
    QProcess mounter;
    mounter.start("mount", {"-t", "tmpfs", "-o", "size=160k", "tmpfs", mount});
    if (!mounter.waitForFinished(10000) || mounter.exitCode() != 0)
        GTEST_SKIP() << "mounting needs a privileged user";
    const QString small = mount + "/data";
    for (auto it = changed.begin(); it != changed.end(); ++it)
        WriteFile(small + u'/' + it.key(), it.value());
    const QMap<QString, QByteArray> present = DataFiles(small);
    const TRestoreResult r = RestoreBackup(backup, small, {});
    const QMap<QString, QByteArray> after = DataFiles(small);
    QProcess::execute("umount", {mount});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << r.error.toStdString();
    EXPECT_EQ(after, present);
}
