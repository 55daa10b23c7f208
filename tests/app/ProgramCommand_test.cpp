/*
 * Checks which path is used to start the program and when an existing autostart entry is rewritten
 * to it. The fixture builds an installed tree in a temporary folder: a program under usr/lib and a
 * relative link to it in usr/bin. It also narrows PATH to system folders, restoring it afterwards.
 * ProgramCommand maps a program path to the command that starts it. RefreshAutostartEntry puts
 * that command into an entry's Exec when the named program is missing or is the program file
 * itself.
 */
#include "ProgramCommand.h"

#include "DesktopEntry.h"
#include "ShellSplit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An installed tree in a temporary folder: <root>/usr/lib/orbalume/Orbalume
// and the command <root>/usr/bin/orbalume linked to it.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The root is canonical, so expected paths equal those obtained by following links.
        root = QFileInfo(m_dir.path()).canonicalFilePath();
        program = root + "/usr/lib/orbalume/Orbalume";
        command = root + "/usr/bin/orbalume";
        ASSERT_TRUE(MakeExecutable(program));
        ASSERT_TRUE(QDir().mkpath(root + "/usr/bin"));
        ASSERT_TRUE(QFile::link("../lib/orbalume/Orbalume", command));
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", "/usr/bin:/bin");
    }
    void TearDown() override { qputenv("PATH", m_oldPath); }

    static bool MakeExecutable(const QString& file) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write("#!/bin/sh\n");
        f.close();
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString WriteEntry(const QString& exec, const QString& extra = QString()) {
        // Every call overwrites the same truncated entry file, so each case starts from just its
        // own lines.
        const QString path = root + "/autostart/Quintor Orbalume.desktop";
        QDir().mkpath(root + "/autostart");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(("[Desktop Entry]\nType=Application\nName=Quintor Orbalume\nExec=" + exec + "\n" +
                 extra)
                    .toUtf8());
        return path;
    }

    // An Exec that cannot be split yields a placeholder list, so before-and-after comparisons
    // still work for malformed lines.
    static QStringList ExecWords(const QString& path) {
        return SplitCommandLine(TKeyFile::Load(path).Value("Desktop Entry", "Exec"))
            .value_or(QStringList{"<unreadable>"});
    }

    QString root, program, command;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

TEST_F(InstalledTree, CommandOfAnInstalledBuiltAndLinkedProgram) {
    EXPECT_EQ(ProgramCommand(program), command);

    // A program outside an install (the build folder) is its own command.
    const QString built = root + "/build/Orbalume";
    ASSERT_TRUE(MakeExecutable(built));
    EXPECT_EQ(ProgramCommand(built), built);

    // A bin/orbalume of another program does not count.
    const QString other = root + "/other/lib/orbalume/Orbalume";
    ASSERT_TRUE(MakeExecutable(other));
    QDir().mkpath(root + "/other/bin");
    // This link leads to the real program rather than to other, so other has no command of its
    // own.
    ASSERT_TRUE(QFile::link(program, root + "/other/bin/orbalume"));
    EXPECT_EQ(ProgramCommand(other), other);

    // A command on PATH that leads to the program is used.
    QDir().mkpath(root + "/home-bin");
    ASSERT_TRUE(QFile::link(built, root + "/home-bin/orbalume"));
    qputenv("PATH", (root + "/home-bin:/usr/bin").toUtf8());
    // Once PATH holds a link to the built program, that link wins over the program's own path.
    EXPECT_EQ(ProgramCommand(built), root + "/home-bin/orbalume");
}

TEST_F(InstalledTree, AutostartEntryFollowsTheCommand) {
    struct Case {
        const char* what;
        QString exec;
        QString extra;
        bool rewritten;
    };
    const QString gone = root + "/old-build/Orbalume";
    const Case cases[] = {
        {"program moved away", gone + " ss", {}, true},
        {"program quoted, moved away", "\"" + gone + "\" ss", {}, true},
        {"program file itself", program + " ss", {}, true},
        {"already the command", command + " ss", {}, false},
        {"another program that exists", "/bin/sh -c true", {}, false},
        {"a bare name PATH finds", "sh ss", {}, false},
        {"a bare name PATH does not find", "orbalume-gone ss", {}, true},
        {"switched off by the user", gone + " ss", "X-GNOME-Autostart-enabled=false\n", false},
        {"hidden by the user", gone + " ss", "Hidden=true\n", false},
        {"unreadable Exec", "\"" + gone + " ss", {}, false},
        {"empty Exec", "", {}, false},
    };
    // Rewritten entries keep their parameters and Name, and get Path set to the program's folder.
    // Every other entry keeps its Exec words unchanged. This covers entries that are disabled,
    // hidden, unparsable or empty, and those naming an existing other program or a bare name found
    // on PATH.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = WriteEntry(c.exec, c.extra);
        const QStringList before = ExecWords(path);
        EXPECT_EQ(RefreshAutostartEntry(path, command, program), c.rewritten);
        if (c.rewritten) {
            EXPECT_EQ(ExecWords(path), (QStringList{command, "ss"}));
            EXPECT_EQ(TKeyFile::Load(path).Value("Desktop Entry", "Name"), "Quintor Orbalume");
            EXPECT_EQ(TKeyFile::Load(path).Value("Desktop Entry", "Path"),
                      root + "/usr/lib/orbalume");
        } else {
            EXPECT_EQ(ExecWords(path), before);
        }
    }
    // No entry: nothing is created.
    const QString missing = root + "/autostart/none.desktop";
    // A missing entry gives false, and no file is created in its place.
    EXPECT_FALSE(RefreshAutostartEntry(missing, command, program));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
