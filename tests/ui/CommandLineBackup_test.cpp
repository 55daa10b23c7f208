// "Orbalume --backup FOLDER" run as a separate process, alone and beside a
// running instance.

#include "BackupFixtures.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

using namespace backupfixtures;

namespace {

// Outcome of one command-line run; exitCode is -1 when the process did not exit normally, for
// example after a crash or a kill.
struct CliRun {
    int exitCode;
    QString out;
    QString err;
};

// Starts from the caller's environment and points APPDATA at the test folder, so the run finds its
// data folder under it; the offscreen platform lets the program start without a display. LC_ALL,
// LC_MESSAGES and LANGUAGE are removed because each would override LANG, leaving LANG alone to
// choose the message language.
QProcessEnvironment Environment(const QString& appData, const QString& lang) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", appData);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.remove("LANGUAGE");
    env.insert("LANG", lang);
    return env;
}

CliRun Backup(const QString& appData, const QStringList& args,
              const QString& lang = QStringLiteral("en_US.UTF-8")) {
    QProcess p;
    p.setProcessEnvironment(Environment(appData, lang));
    p.start(QStringLiteral(ORBALUME_EXE), args);
    // Waits at most 30 seconds; the output read afterwards is whatever the process wrote by then.
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

TEST(CommandLineBackup, WritesTheBackupAndPrintsItsPath) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Quintor/Orbalume");
    MakeDataFolder(data);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("backups")));

    const CliRun first = Backup(dir.path(), {"--backup", dir.filePath("backups")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The printed path is the backup folder plus the fixed file prefix and today's date in
    // yyyy_MM_dd form with .bak.
    const QString path = first.out.trimmed();
    EXPECT_EQ(path, dir.filePath("backups/Orbalume_Data_") +
                        QDate::currentDate().toString("yyyy_MM_dd") + ".bak");
    const TBackupReadResult r = ReadBackupFile(path, {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.info.items.size(), size_t(7));

    // A relative folder is taken from the working folder; the same day gives "_1".
    QProcess p;
    // A second run on the same day into the same folder, this time given relative to the working
    // directory, so the name gets the _1 suffix.
    p.setProcessEnvironment(Environment(dir.path(), QStringLiteral("en_US.UTF-8")));
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(ORBALUME_EXE), {"--backup", "backups"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().endsWith("_1.bak"));
}

TEST(CommandLineBackup, MissingFolderOrArgumentFails) {
    QTemporaryDir dir;
    MakeDataFolder(dir.filePath("Quintor/Orbalume"));
    CliRun r = Backup(dir.path(), {"--backup", dir.filePath("nowhere")});
    // Exit code 1 is a folder the backup cannot go to, and 2, below, a missing argument; both
    // report on standard error only and print nothing to standard output.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("nowhere") && r.err.contains("does not exist"))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));

    r = Backup(dir.path(), {"--backup"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--backup")) << r.err.toStdString();
}

// No data folder yet (a user who never started the program): told in the
// locale's language, like the other command-line messages, and nothing is
// made, neither the data folder nor a backup.
TEST(CommandLineBackup, MissingDataFolderIsToldAndNothingIsMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("backups")));
    // Only the backup folder exists; the expected path is the data folder the program would use
    // under APPDATA, in native separators as the program prints it.
    const QString data = QDir::toNativeSeparators(dir.filePath("Quintor/Orbalume/"));
    const struct {
        const char* lang;
        QString text;
    } cases[] = {{"en_US.UTF-8", "orbalume: no data folder at " + data},
                 {"zh_CN.UTF-8", QString::fromUtf8("orbalume：") + data +
                                     QString::fromUtf8(" 处没有数据文件夹")}};
    for (const auto& c : cases) {
        // Each locale runs separately, and SCOPED_TRACE tags any failure with its language.
        SCOPED_TRACE(c.lang);
        const CliRun r = Backup(dir.path(), {"--backup", dir.filePath("backups")}, c.lang);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.trimmed(), c.text);
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Afterwards the temporary folder holds only the backups folder, so neither the data folder
    // nor its parent was made, and the backups folder stays empty.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"backups"});
    EXPECT_TRUE(QDir(dir.filePath("backups")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// A data folder without its settings file holds no data worth a backup.
TEST(CommandLineBackup, DataFolderWithoutSettingsIsRefused) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Quintor/Orbalume/");
    MakeDataFolder(data);
    ASSERT_TRUE(QFile::remove(data + "Config.db"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("backups")));
    // A snapshot of every file under the temporary folder, compared after the run so the refused
    // backup is shown to change nothing.
    const QMap<QString, QByteArray> before = Snapshot(dir.path());
    const CliRun r = Backup(dir.path(), {"--backup", dir.filePath("backups")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), "orbalume: no data at " + QDir::toNativeSeparators(data) +
                                   ": the settings file Config.db is missing");
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_TRUE(QDir(dir.filePath("backups")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(CommandLineBackup, RunsBesideARunningInstance) {
    QTemporaryDir dir;
    // The running instance makes this shared file once it has started; its appearance is the
    // signal to go on.
    const QString shared = dir.filePath("Quintor/Share1.db");
    QProcess program;
    program.setProcessEnvironment(Environment(dir.path(), QStringLiteral("en_US.UTF-8")));
    program.start(QStringLiteral(ORBALUME_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Wait for the instance to publish itself (it has then saved its settings).
    for (int i = 0; i < 100 && !QFileInfo::exists(shared); ++i) QThread::msleep(100);
    // The loop above polls up to 100 times at 100 ms, about ten seconds; this waits another half
    // second before the backup runs.
    QThread::msleep(500);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("backups")));

    const CliRun r = Backup(dir.path(), {"--backup", dir.filePath("backups")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const TBackupReadResult read = ReadBackupFile(r.out.trimmed(), {});
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    // The backup taken beside the live instance reads back whole, with the settings file as its
    // first item.
    EXPECT_EQ(read.info.items.front().name, QStringLiteral("Config.db"));
    // The instance still runs after the backup; it is then terminated so the test leaves no
    // process behind.
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}
