/*
 * Tests the autostart helpers: the folder taken from XDG_CONFIG_HOME or ~/.config, turning a
 * display name into a .desktop path inside that folder, writing and removing entries, and moving
 * an entry from an old file name to a new one. Written entries are read back through TKeyFile and
 * ExpandExec. Where desktop-file-validate and gio are installed, entries are also checked by the
 * validator and actually launched. The first test sets XDG_CONFIG_HOME in the process environment
 * and unsets it again.
 */
#include "Autostart.h"

#include "DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// With XDG_CONFIG_HOME set, the folder is that path plus /autostart. With it unset, the folder is
// .config/autostart in the home folder.
TEST(Autostart, FolderFollowsXdgConfigHome) {
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg-home");
    EXPECT_EQ(AutostartFolder(), "/tmp/cfg-home/autostart");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutostartFolder(), QDir::homePath() + "/.config/autostart");
}

// "Orbalume.lnk" loses its extension and a bare name gains one. Slashes become underscores, so
// "../../etc/x" stays a single file inside the folder. An empty name or an empty folder gives an
// empty path.
TEST(Autostart, EntryPathReplacesTheExtensionAndStaysInTheFolder) {
    EXPECT_EQ(AutostartEntryPath("/a/autostart", "Quintor Orbalume"),
              "/a/autostart/Quintor Orbalume.desktop");
    EXPECT_EQ(AutostartEntryPath("/a/autostart", "Orbalume.lnk"), "/a/autostart/Orbalume.desktop");
    EXPECT_EQ(AutostartEntryPath("/a/autostart", "青禾时序管家"),
              "/a/autostart/青禾时序管家.desktop");
    EXPECT_EQ(AutostartEntryPath("/a/autostart", "../../etc/x"),
              "/a/autostart/.._.._etc_x.desktop");
    EXPECT_EQ(AutostartEntryPath("/a/autostart", ""), "");
    EXPECT_EQ(AutostartEntryPath("", "x"), "");
}

TEST(Autostart, WritesAnEntryThatStartsTheProgramAndRemovesIt) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The folder new/autostart does not exist yet, so writing must create it.
    const QString path = AutostartEntryPath(tmp.filePath("new/autostart"), "Quintor Orbalume");
    const QString program = "/opt/Quintor Orbalume/Orbalume";
    ASSERT_TRUE(WriteAutostartEntry(path, "Quintor Orbalume", program, {"ss", "50% \"x\""},
                                    "/opt/Quintor Orbalume"));

    const TKeyFile entry = TKeyFile::Load(path);
    const QString group = "Desktop Entry";
    EXPECT_EQ(entry.Value(group, "Type"), "Application");
    EXPECT_EQ(entry.Value(group, "Name"), "Quintor Orbalume");
    EXPECT_EQ(entry.Value(group, "Path"), "/opt/Quintor Orbalume");
    EXPECT_EQ(entry.Value(group, "X-GNOME-Autostart-enabled"), "true");
    // The program path is quoted because it contains a space. In the second argument the % is
    // doubled and the inner quotes are escaped with backslashes inside double quotes, while the
    // bare "ss" needs no quoting.
    EXPECT_EQ(entry.Value(group, "Exec"),
              "\"/opt/Quintor Orbalume/Orbalume\" ss \"50%% \\\"x\\\"\"");
    // Read back the way a session starts it (no document).
    const auto command = ExpandExec(entry.Value(group, "Exec"), "DOC");
    ASSERT_TRUE(command.has_value());
    // Only the first three items are compared: the program and its two arguments, unescaped again.
    EXPECT_EQ(command->mid(0, 3), (QStringList{program, "ss", "50% \"x\""}));

    // Writing again replaces the entry.
    ASSERT_TRUE(WriteAutostartEntry(path, "Quintor Orbalume", "/usr/bin/orbalume", {"ss"}, {}));
    EXPECT_EQ(TKeyFile::Load(path).Value(group, "Exec"), "/usr/bin/orbalume ss");
    // QDir::Hidden includes dot files, so this also shows that rewriting leaves no other file
    // beside the entry.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Quintor Orbalume.desktop"});

    EXPECT_TRUE(RemoveAutostartEntry(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Removing an entry that is already gone still reports success.
    EXPECT_TRUE(RemoveAutostartEntry(path)); // nothing left to remove
}

// Program folders with the characters the entry rules reserve (and "%",
// which launchers look up before expanding): the entry validates, and a
// desktop launcher starts the program with its argument.
TEST(Autostart, EntriesForAwkwardFoldersValidateAndLaunch) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    const QString launcher = QStandardPaths::findExecutable("gio");
    if (validator.isEmpty() || launcher.isEmpty())
        GTEST_SKIP() << "desktop-file-validate or gio is not installed";
    QTemporaryDir tmp;
    const QString record = tmp.filePath("ran.txt");
    const QStringList folders{"100% sure",           "a%b",
                              "say \"hi\" $HOME",    "it's (x) & y; `z`",
                              "back\\slash #1 ~ *?", "plain"};
    for (const QString& name : folders) {
        const QString folder = tmp.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString program = folder + "/Orbalume";
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script appends its own path and its arguments, joined by a bar, to the record file.
        // A correct launch therefore writes the program path, then "|ss".
        script.write("#!/bin/sh\nprintf '%s|%s\\n' \"$0\" \"$*\" >> \"" + record.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        // Entries are named by the folder's index, so each folder gets its own entry file.
        const QString entry =
            tmp.filePath("autostart/" + QString::number(folders.indexOf(name)) + ".desktop");
        ASSERT_TRUE(WriteAutostartEntry(entry, "Quintor Orbalume", program, {"ss"}, folder));

        QProcess validate;
        validate.start(validator, {entry});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0)
            << name.toStdString() << ": " << validate.readAllStandardOutput().toStdString();

        // Removed before each launch, so only this launch's line is read.
        QFile::remove(record);
        QProcess launch;
        launch.start(launcher, {"launch", entry});
        ASSERT_TRUE(launch.waitForFinished(10000));
        EXPECT_EQ(launch.exitCode(), 0)
            << name.toStdString() << ": " << launch.readAllStandardError().toStdString();
        QFile ran(record);
        // The launcher can return before the script has run. This waits up to 50 × 100 ms = 5 s
        // for the file, then 100 ms more so the line is complete.
        for (int i = 0; i < 50 && !ran.exists(); ++i) QThread::msleep(100);
        QThread::msleep(100);
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(QString::fromUtf8(ran.readAll()), program + "|ss\n") << name.toStdString();
    }
}

// A plain file named autostart stands where the folder must be created, so writing fails; an empty
// entry path fails as well.
TEST(Autostart, ReportsAFolderThatCannotBeCreated) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile blocker(tmp.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(WriteAutostartEntry(tmp.filePath("autostart/x.desktop"), "x", "/bin/x", {}, {}));
    EXPECT_FALSE(WriteAutostartEntry({}, "x", "/bin/x", {}, {}));
}

TEST(Autostart, AnEntryUnderTheOldNameMovesAndKeepsTheUsersChoice) {
    const struct {
        const char* what;
        const char* extra;    // lines of the old entry besides Exec
        bool newExists;       // an entry under the new name is there already
        const char* hidden;   // Hidden of the new entry ("" none)
        const char* enabled;  // its X-GNOME-Autostart-enabled
    } cases[] = {
        {"enabled", "X-GNOME-Autostart-enabled=true\n", false, "", "true"},
        {"switched off in GNOME", "X-GNOME-Autostart-enabled=false\n", false, "", "false"},
        {"removed by the desktop", "Hidden=true\n", false, "true", "true"},
        {"new entry already there", "", true, "", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString from = tmp.filePath("Quintor Orbalume.desktop");
        // ORBALUME_APP_ID is a string literal joined with ".desktop" by the compiler.
        const QString to = tmp.filePath(ORBALUME_APP_ID ".desktop");
        QFile old(from);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray("[Desktop Entry]\nType=Application\nName=Quintor Orbalume\n"
                             "Exec=/usr/bin/orbalume ss\nPath=/usr/lib/orbalume\n") +
                  c.extra);
        old.close();
        // The existing new entry has the Name "Mine", so it can be seen whether the move overwrote
        // it.
        if (c.newExists) ASSERT_TRUE(WriteAutostartEntry(to, "Mine", "/opt/o", {}, "/opt"));

        EXPECT_TRUE(MoveAutostartEntry(from, to));
        EXPECT_FALSE(QFileInfo::exists(from)) << "the old entry would start a second copy";
        const TKeyFile entry = TKeyFile::Load(to);
        const QString group = "Desktop Entry";
        if (c.newExists) {
            EXPECT_EQ(entry.Value(group, "Name"), "Mine") << "the newer entry is left alone";
            continue;
        }
        EXPECT_EQ(entry.Value(group, "Exec"), "/usr/bin/orbalume ss");
        // TryExec is the first word of Exec, and Icon is set to the app id. Path, Hidden and the
        // GNOME enabled flag are taken from the old entry.
        EXPECT_EQ(entry.Value(group, "TryExec"), "/usr/bin/orbalume");
        EXPECT_EQ(entry.Value(group, "Icon"), ORBALUME_APP_ID);
        EXPECT_EQ(entry.Value(group, "Path"), "/usr/lib/orbalume");
        EXPECT_EQ(entry.Value(group, "Hidden"), c.hidden);
        EXPECT_EQ(entry.Value(group, "X-GNOME-Autostart-enabled"), c.enabled);
    }
    // Nothing to move.
    QTemporaryDir tmp;
    // Moving a file that does not exist reports false.
    EXPECT_FALSE(MoveAutostartEntry(tmp.filePath("none.desktop"), tmp.filePath("x.desktop")));
}

} // namespace
