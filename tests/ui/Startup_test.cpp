// The program started as a user starts it: a separate process with its own
// data folder and no display.

#include "CommandPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString Dump(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(HYTABLE_EXE), args);
    p.waitForFinished(10000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// The settings' header cells of a dumped settings file.
QStringList SettingsHeader(const QString& dump) {
    const qsizetype end = dump.indexOf(u'#', 1);
    return dump.mid(1, end - 1).split(u',');
}

bool WriteTable(const QString& file, const QString& text, bool checkBytes) {
    QProcess p;
    QStringList args{"write", file};
    if (checkBytes) args << "--check-bytes";
    p.start(QStringLiteral(HYTABLE_EXE), args);
    p.waitForStarted(10000);
    p.write(text.toUtf8());
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

struct Program {
    QProcess process;
    explicit Program(const QString& appData) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", appData);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "en_US.UTF-8");
        process.setProcessEnvironment(env);
    }
    void Start() { process.start(QStringLiteral(ORBALUME_EXE), {}); }
    // Ends the program as the session does and waits for it.
    bool Terminate() {
        process.terminate();
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit;
    }
    // Waits until the program has published its command port in the shared
    // table (a handle other than `previous`).
    bool WaitPublished(const QString& shared, const QString& previous = QString()) {
        for (int i = 0; i < 100; ++i) {
            const QString text = Dump({"dump", shared});
            const QStringList cells = text.section(u'#', 2).split(u',');
            if (cells.size() > 1 && cells[0] == "Orbalume" && !cells[1].isEmpty() &&
                cells[1] != previous)
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) process.kill();
        }
    }
};

} // namespace

TEST(Startup, FirstStartSecondStartAndRestart) {
    QTemporaryDir dir;
    const QString data = dir.path() + "/Quintor/Orbalume/";
    const QString shared = dir.path() + "/Quintor/Share1.db";

    Program first(dir.path());
    first.Start();
    ASSERT_TRUE(first.process.waitForStarted(10000));
    ASSERT_TRUE(first.WaitPublished(shared));
    EXPECT_TRUE(QFileInfo(data + "Temp").isDir());
    const QString settings = Dump({"dump", data + "Config.db", "--check-bytes"});
    EXPECT_TRUE(settings.startsWith("#1,1252,Dawn,")) << settings.left(40).toStdString();
    const QString row = Dump({"dump", shared}).section(u'#', 2);
    EXPECT_TRUE(QRegularExpression("^Orbalume,[0-9]+,,[0-9]{6},").match(row).hasMatch())
        << row.toStdString();

    // A second start hands over and ends quickly; the first one runs on.
    Program second(dir.path());
    QElapsedTimer timer;
    timer.start();
    second.Start();
    ASSERT_TRUE(second.process.waitForFinished(10000));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // The first ends cleanly on SIGTERM; a start after it is normal again.
    first.process.terminate();
    ASSERT_TRUE(first.process.waitForFinished(10000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    Program third(dir.path());
    third.Start();
    ASSERT_TRUE(third.process.waitForStarted(10000));
    QThread::msleep(1500);
    EXPECT_EQ(third.process.state(), QProcess::Running);
}

TEST(Startup, ExitStoresThePlacementAndTheNextStartRestoresIt) {
    QTemporaryDir dir;
    const QString config = dir.path() + "/Quintor/Orbalume/Config.db";
    const QString shared = dir.path() + "/Quintor/Share1.db";
    const auto header = [&] { return SettingsHeader(Dump({"dump", config, "--check-bytes"})); };

    // First start: centred at 720 x 550 on the offscreen screen; command 88
    // (from another process) slides the window to the left edge.
    Program first(dir.path());
    first.Start();
    ASSERT_TRUE(first.WaitPublished(shared));
    const QString handle = Dump({"dump", shared}).section(u'#', 2).split(u',')[1];
    EXPECT_TRUE(SendCommandPortCommand(handle.toUInt(), 88, 0));
    ASSERT_TRUE(first.Terminate());
    QStringList cells = header();
    ASSERT_GT(cells.size(), 61);
    EXPECT_EQ(cells[20], "0");
    EXPECT_EQ(cells[21], "0");
    EXPECT_GT(cells[22].toInt(), 0);
    EXPECT_EQ(cells[23], "720");
    EXPECT_EQ(cells[24], "550");
    EXPECT_EQ(cells[61], "2");

    // A placement and page stored by an earlier session come back and are
    // stored again at the next exit.
    cells[21] = "33";
    cells[22] = "44";
    cells[23] = "700";
    cells[24] = "500";
    cells[61] = "3";
    const QString text = Dump({"dump", config, "--check-bytes"});
    const QString changed = u'#' + cells.join(u',') + text.mid(text.indexOf(u'#', 1));
    ASSERT_TRUE(WriteTable(config, changed, true));
    Program second(dir.path());
    second.Start();
    ASSERT_TRUE(second.WaitPublished(shared, handle));
    ASSERT_TRUE(second.Terminate());
    cells = header();
    EXPECT_EQ(cells[21], "33");
    EXPECT_EQ(cells[22], "44");
    EXPECT_EQ(cells[23], "700");
    EXPECT_EQ(cells[24], "500");
    EXPECT_EQ(cells[61], "3");
}

TEST(Startup, UnreadableSettingsFileEndsWithOneMessage) {
    QTemporaryDir dir;
    const QString config = dir.path() + "/Quintor/Orbalume/Config.db";
    ASSERT_TRUE(QDir().mkpath(config)); // a folder where the file belongs
    Program program(dir.path());
    program.Start();
    ASSERT_TRUE(program.process.waitForFinished(10000)) << "the program waits instead of ending";
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.process.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.process.readAllStandardError());
    const QStringList ours = errors.split(u'\n').filter(QStringLiteral("Orbalume:"));
    ASSERT_EQ(ours.size(), 1) << errors.toStdString();
    EXPECT_TRUE(ours[0].contains(config)) << ours[0].toStdString();
    EXPECT_TRUE(QFileInfo(config).isDir()) << "nothing is written over it";
}

namespace {

// Waits until the program's error output holds `text`; returns all of it.
QString WaitForError(Program& program, const QString& text, int ms = 30000) {
    QString errors;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        program.process.waitForReadyRead(200);
        errors += QString::fromLocal8Bit(program.process.readAllStandardError());
        if (errors.contains(text) || program.process.state() == QProcess::NotRunning) break;
    }
    errors += QString::fromLocal8Bit(program.process.readAllStandardError());
    return errors;
}

bool RunTool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The instance lock is a lock on the data folder itself: it needs no disk
// space, and a start that finds it held never runs as a second instance,
// also when no running instance could publish its port.
TEST(Startup, HeldLockNeverGivesASecondInstance) {
    QTemporaryDir dir;
    const QString data = dir.path() + "/Quintor/Orbalume";
    ASSERT_TRUE(QDir().mkpath(data));
    const int fd = ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    Program second(dir.path());
    second.Start();
    const QString errors = WaitForError(second, "not responding");
    EXPECT_TRUE(errors.contains("not responding")) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + "/Config.db")) << "the start went on";
    ::close(fd);
}

// A restore marks the data folder while it waits for the folder and while
// it restores: a start then says so and reads and writes nothing. Found
// free, the folder is let go before the message, so the waiting restore
// can go on.
TEST(Startup, RunningRestoreKeepsAStartOut) {
    for (const bool folderHeld : {true, false}) {
        SCOPED_TRACE(folderHeld ? "folder held" : "folder free");
        QTemporaryDir dir;
        const QString data = dir.path() + "/Quintor/Orbalume";
        ASSERT_TRUE(QDir().mkpath(data));
        QFile jobs(data + "/Assist.dat");
        ASSERT_TRUE(jobs.open(QIODevice::WriteOnly));
        jobs.close();
        const int mark = ::open(QFile::encodeName(jobs.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(mark, LOCK_EX | LOCK_NB), 0);
        const int folder =
            ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderHeld) {
            ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
        }

        Program start(dir.path());
        start.Start();
        const QString errors = WaitForError(start, "being restored");
        EXPECT_TRUE(errors.contains("The data is being restored; the program starts again when "
                                    "the restore is done."))
            << errors.toStdString();
        EXPECT_FALSE(errors.contains("not responding")) << errors.toStdString();
        if (!folderHeld) {
            // The message is still up, and the folder is free.
            EXPECT_EQ(start.process.state(), QProcess::Running);
            EXPECT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
        }
        EXPECT_FALSE(QFileInfo::exists(data + "/Config.db")) << "the start went on";
        ::close(folder);
        ::close(mark);
    }
}

// A write that fails during the start (here the shared table, an immutable
// file) is told like any later one.
TEST(Startup, FailedSavesDuringTheStartAreTold) {
    QTemporaryDir dir;
    const QString shared = dir.path() + "/Quintor/Share1.db";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Quintor/Orbalume/Temp"));
    QFile empty(shared);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    if (!RunTool("chattr", {"+i", shared})) GTEST_SKIP() << "chattr +i needs a privileged user";
    Program program(dir.path());
    program.Start();
    const QString errors = WaitForError(program, "could not be saved");
    RunTool("chattr", {"-i", shared});
    EXPECT_TRUE(QRegularExpression("Share1\\.db\".*could not be saved").match(errors).hasMatch())
        << errors.toStdString();
}

// A data folder on a read-only mount: the start says so and names it.
TEST(Startup, ReadOnlyDataFolderIsNamed) {
    QTemporaryDir dir;
    const QString mount = dir.path() + "/ro";
    ASSERT_TRUE(QDir().mkpath(mount));
    if (!RunTool("mount", {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", mount}))
        GTEST_SKIP() << "mounting needs a privileged user";
    Program program(mount);
    program.Start();
    const QString errors = WaitForError(program, "read-only");
    program.process.kill();
    program.process.waitForFinished(5000);
    RunTool("umount", {mount});
    EXPECT_TRUE(errors.contains("read-only file system")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(mount + "/Quintor/Orbalume")) << errors.toStdString();
}
