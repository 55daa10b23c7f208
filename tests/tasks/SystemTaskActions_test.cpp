/*
 * Checks the system side of task actions through a subclass whose window hooks do nothing. File
 * checks and sound lengths read real files in a temporary folder. Program and web starts go to a
 * fake runner installed for the scope of each test, so the exact command can be inspected without
 * starting anything. The expected commands fix the rules: parameters split into words the way a
 * shell splits them, and bare program names looked up on PATH.
 */
#include "SystemTaskActions.h"

#include "FakeProgramRunner.h"
#include "SysServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The system part only; the window part is the task page's.
class Actions : public TSystemTaskActions {
public:
    // Every window-side hook answers empty or false, so only the system methods inherited from
    // TSystemTaskActions do real work here.
    bool ReminderShowing(int) override { return false; }
    QSize ReminderSize(int) override { return {}; }
    void ShowReminder(int, const QPoint&, const TMsgInfo&) override {}
    TScreenInfo Screen() override { return {}; }
    void StartAlarm(int, int) override {}
    void PostCommand(int, qint64) override {}
    void PlayTaskSong(int, int, bool, int) override {}
    bool TaskSongMissing(int, int) override { return false; }
    void ReportMissingFile(int, const QString&) override {}
    void RedrawRow(int) override {}
    void StopTaskTimer() override {}
};

// Permissions are set after the file is closed; the default leaves the file readable and writable
// but not executable, which is what keeps "plain" from being found on PATH.
void WriteFile(const QString& path, const QByteArray& bytes,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

// A PCM WAV header: mono, 8 bits, 8000 samples a second, `dataSize` bytes.
QByteArray Wav(quint32 dataSize) {
    // The 44-byte header is filled at fixed offsets in little-endian order, as RIFF requires;
    // offset 4 holds the size of everything after the first eight bytes, hence 36 + dataSize.
    QByteArray h(44, '\0');
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
    h.replace(0, 4, "RIFF");
    put32(4, 36 + dataSize);
    h.replace(8, 4, "WAVE");
    h.replace(12, 4, "fmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 8000);
    // With one 8-bit channel the byte rate equals the sample rate, so 12000 data bytes last 12000
    // / 8000 = 1.5 s, the 1500 ms expected below.
    put32(28, 8000);
    put16(32, 1);
    put16(34, 8);
    h.replace(36, 4, "data");
    put32(40, dataSize);
    return h + QByteArray(int(dataSize), '\x80');
}

TEST(SystemTaskActions, FilesAndSounds) {
    QTemporaryDir dir;
    Actions actions;
    const QString wav = dir.filePath(QStringLiteral("alarm.wav"));
    WriteFile(wav, Wav(12000));
    EXPECT_TRUE(actions.FileExists(wav));
    EXPECT_FALSE(actions.FileExists(dir.path())) << "a folder is no file";
    EXPECT_FALSE(actions.FileExists(dir.filePath(QStringLiteral("gone.odt"))));
    EXPECT_FALSE(actions.FileExists(QString()));
    EXPECT_EQ(actions.SoundLength(wav), 1500);
    EXPECT_EQ(actions.SoundLength(dir.filePath(QStringLiteral("gone.wav"))), -1);
}

TEST(SystemTaskActions, ProgramsStartWithoutAShell) {
    QTemporaryDir dir;
    TFakeProgramRunner runner;
    // Only the program runner is replaced; the other three services are passed as null for the
    // life of the scope.
    TSysServicesScope scope({&runner, nullptr, nullptr, nullptr});
    const QString tool = dir.filePath(QStringLiteral("tool.sh"));
    WriteFile(tool, "#!/bin/sh\n",
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Actions actions;
    // The quoted "a b" stays one word and the ';' glued to it stays part of that word, so "rm",
    // "-rf" and "/" become plain arguments of the one program rather than a second command.
    actions.RunProgram(tool, QStringLiteral("-x \"a b\"; rm -rf /"));
    ASSERT_EQ(runner.starts.size(), 1u);
    EXPECT_EQ(runner.starts[0].Command(), QStringList({tool, "-x", "a b;", "rm", "-rf", "/"}));

    actions.OpenWebPage(QStringLiteral("https://example.org/a?b=1"));
    ASSERT_EQ(runner.starts.size(), 2u);
    EXPECT_TRUE(runner.starts[1].arguments.contains(QStringLiteral("https://example.org/a?b=1")));
}

// Programs named as in a shell: a bare first word is found on PATH.
TEST(SystemTaskActions, ProgramsAreFoundOnThePathAsAShellFindsThem) {
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const auto executable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    WriteFile(bin + "/mytool", "#!/bin/sh\n", executable);
    WriteFile(bin + "/my tool", "#!/bin/sh\n", executable);
    WriteFile(bin + "/plain", "not a program"); // not executable: never found
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds only the temporary bin folder and a folder that does not exist, so lookups see
    // only the tools written above.
    qputenv("PATH", (bin + ":/nonexistent").toLocal8Bit());
    TFakeProgramRunner runner;
    TSysServicesScope scope({&runner, nullptr, nullptr, nullptr});
    Actions actions;
    const QString home = QDir::homePath();

    struct Case {
        QString program;
        QString parameters;
        QStringList command; // empty: reported missing, nothing starts
    };
    // An unquoted ~ at the start of a word becomes the home folder, in the program string and the
    // parameters alike; a quoted one, or one inside a word as in "a~b", stays as typed. Single
    // quotes let a name hold a space, and an unbalanced quote makes the entry missing.
    const Case cases[] = {
        {"mytool", "~/done", {bin + "/mytool", home + "/done"}},
        {"mytool ~/done", "'~/kept' ~", {bin + "/mytool", home + "/done", "~/kept", home}},
        {"'my tool' -v", "a~b", {bin + "/my tool", "-v", "a~b"}},
        {"nosuchtool", "x", {}},
        {"plain", "", {}},
        {"'unterminated", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        runner.starts.clear();
        // FileExists is asked about the whole program string, parameters included, and must agree
        // with whether a start happens.
        EXPECT_EQ(actions.FileExists(c.program), !c.command.isEmpty());
        actions.RunProgram(c.program, c.parameters);
        if (c.command.isEmpty()) {
            EXPECT_TRUE(runner.starts.empty());
        } else {
            ASSERT_EQ(runner.starts.size(), 1u);
            EXPECT_EQ(runner.starts[0].Command(), c.command);
        }
    }
    qputenv("PATH", oldPath);
}

} // namespace
