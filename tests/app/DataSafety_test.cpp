#include "DataSafety.h"

#include "HyMsgText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

int Mode(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Notices : ::testing::Test {
    QStringList shown;
    void SetUp() override {
        SetMsgLanguage(2);
        LoadMsgText();
        TDataNotices::Instance().Reset();
    }
    void TearDown() override { TDataNotices::Instance().Reset(); }
};

} // namespace

// Notices wait for the window; a failing file is told once per episode,
// stays listed until a write of it works, and is told again when it fails
// again later.
TEST_F(Notices, FailedWritesAreToldOncePerEpisode) {
    TDataNotices& n = TDataNotices::Instance();
    n.SaveAttempted("/d/Timers.dat", false, "No space left on device");
    n.SaveAttempted("/d/Timers.dat", false, "No space left on device");
    n.SaveAttempted("/d/Music.dat", false, "Permission denied");
    ASSERT_EQ(n.Pending().size(), 2);
    EXPECT_TRUE(n.Pending()[0].contains("/d/Timers.dat"));
    EXPECT_TRUE(n.Pending()[0].contains("No space left on device"));

    n.SetSink([this](const QString& text) { shown << text; });
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(n.Pending().isEmpty());
    EXPECT_EQ(n.FailingWrites().size(), 2u);
    EXPECT_TRUE(n.FailingWritesText().contains("/d/Music.dat: Permission denied"));

    n.SaveAttempted("/d/Timers.dat", true, QString());
    EXPECT_EQ(n.FailingWrites().size(), 1u);
    n.SaveAttempted("/d/Timers.dat", false, "Input/output error");
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[2].contains("Input/output error"));
}

// A real failed save reaches the notices through the table's save observer.
TEST_F(Notices, TableSavesReportToTheNotices) {
    QTemporaryDir dir;
    TDataNotices::Instance().SetSink([this](const QString& text) { shown << text; });
    TDataTable table;
    table.AddRowText("x");
    const QString nowhere = dir.filePath("gone/t.dat");
    EXPECT_THROW(table.SaveToFile(nowhere), EFileError);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(nowhere));
    EXPECT_TRUE(table.Modified()) << "the change stays pending";
}

// A file that does not read whole is moved aside before anything can be
// written in its place; the salvaged rows are written to a new file.
TEST_F(Notices, DamagedTablesAreSetAsideBeforeTheyAreWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Music.dat");
    TDataTable original("key");
    for (int i = 0; i < 40; ++i) original.AddRowText(QString("row %1,a,b,c").arg(i));
    original.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray half = f.readAll().left(f.size() / 2);
    f.close();
    WriteAll(path, half);

    TDataTable table("key");
    const TLoadResult load = LoadDataTable(table, path);
    EXPECT_EQ(load.state, TLoadState::Salvaged);
    const QStringList aside = QDir(dir.path()).entryList({"Music.dat.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), half);
    ASSERT_EQ(TDataNotices::Instance().Pending().size(), 1);
    EXPECT_TRUE(TDataNotices::Instance().Pending()[0].contains(path));
    EXPECT_GT(table.RowCount(), 10);
    EXPECT_TRUE(table.Modified());
    table.Save();
    TDataTable again("key");
    EXPECT_EQ(LoadDataTable(again, path).state, TLoadState::Intact);
    EXPECT_EQ(again.RowCount(), table.RowCount());

    // A missing file is no damage.
    TDataTable none("key");
    EXPECT_EQ(LoadDataTable(none, dir.filePath("none.dat")).state, TLoadState::Missing);
    EXPECT_EQ(TDataNotices::Instance().Pending().size(), 1);
}

// A file that cannot even be opened (here a folder where the table file
// belongs) is set aside like a damaged one and the user told; when it cannot
// be moved either (a folder that takes no changes), the table keeps no file
// name, so nothing is ever written over it, and the user is told that too.
TEST_F(Notices, UnopenableFilesAreSetAsideOrNeverWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Timers.dat");
    ASSERT_TRUE(QDir().mkpath(path));
    TDataTable table("key");
    EXPECT_EQ(LoadDataTable(table, path).state, TLoadState::Damaged);
    EXPECT_EQ(table.FileName(), path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(dir.path()).entryList({"Timers.dat.damaged-*"}, QDir::Dirs).size(), 1);
    ASSERT_EQ(TDataNotices::Instance().Pending().size(), 1);
    EXPECT_TRUE(TDataNotices::Instance().Pending()[0].contains(path));

    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked + "/Music.dat"));
    const auto chattr = [&](const char* flag) {
        QProcess p;
        p.start("chattr", {flag, locked});
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };
    if (!chattr("+i")) GTEST_SKIP() << "chattr +i needs a privileged user";
    TDataTable stuck("key");
    const TLoadResult load = LoadDataTable(stuck, locked + "/Music.dat");
    chattr("-i");
    EXPECT_EQ(load.state, TLoadState::Damaged);
    EXPECT_TRUE(stuck.FileName().isEmpty());
    EXPECT_TRUE(QFileInfo(locked + "/Music.dat").isDir());
    ASSERT_EQ(TDataNotices::Instance().Pending().size(), 2);
    EXPECT_TRUE(TDataNotices::Instance().Pending()[1].contains("will not write"));
}

TEST(DataSafety, TighteningMakesTheFolderPrivate) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data/");
    const mode_t old = ::umask(022);
    ASSERT_TRUE(QDir().mkpath(data + "Music"));
    WriteAll(data + "Config.db", "c");
    WriteAll(data + "Music/1.dat", "m");
    WriteAll(data + "Timers.dat.saving-Xy12Ab", "left over");
    WriteAll(dir.filePath("outside.txt"), "not ours");
    ::umask(old);
    ASSERT_TRUE(QFile::link(dir.filePath("outside.txt"), data + "link.txt"));

    EXPECT_TRUE(TightenDataFolder(data).isEmpty());
    EXPECT_EQ(Mode(data), 0700);
    EXPECT_EQ(Mode(data + "Music"), 0700);
    EXPECT_EQ(Mode(data + "Config.db"), 0600);
    EXPECT_EQ(Mode(data + "Music/1.dat"), 0600);
    EXPECT_FALSE(QFileInfo::exists(data + "Timers.dat.saving-Xy12Ab"));
    EXPECT_EQ(Mode(dir.filePath("outside.txt")), 0644) << "links are not followed";

    EXPECT_TRUE(MakePrivateFolder(dir.filePath("new/deeper")));
    EXPECT_EQ(Mode(dir.filePath("new/deeper")), 0700);
}
