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
