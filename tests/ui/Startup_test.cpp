// The program started as a user starts it: a separate process with its own
// data folder and no display.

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
    // Waits until the program has published its command port in the shared table.
    bool WaitPublished(const QString& shared) {
        for (int i = 0; i < 100; ++i) {
            const QString text = Dump({"dump", shared});
            const QStringList cells = text.section(u'#', 2).split(u',');
            if (cells.size() > 1 && cells[0] == "Orbalume" && !cells[1].isEmpty()) return true;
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
