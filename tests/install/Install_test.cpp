// The program installed as a user installs it: `cmake --install` into a
// temporary prefix, then the installed command started as a separate process
// with its own data folder and no display.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Every installed file name that depends on the application id is built from this value, so the
// layout checks follow whatever id the build was configured with.
const QString kAppId = QStringLiteral(ORBALUME_APP_ID);

// Outcome of one child process; the defaults (exit code -1, empty output) are what a timed-out run
// returns.
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

RunResult Execute(const QString& program, const QStringList& args,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A run gets at most 60 seconds; a hung child is killed and reaped so it does not outlive the
    // test.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash counts as exit code -1, so any test expecting 0 or 2 fails on it rather than reading
    // a meaningless code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString ReadText(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The install runs once for the whole suite into a fresh temporary folder; every test
        // reads the same prefix.
        s_dir = std::make_unique<QTemporaryDir>();
        // The canonical path resolves any symbolic links in the temporary folder's location, so
        // the later comparisons with canonicalFilePath() and with the absolute Exec= paths match
        // character for character.
        s_prefix = QFileInfo(s_dir->path()).canonicalFilePath() + "/prefix";
        s_install =
            Execute(QStringLiteral(CMAKE_COMMAND_EXE),
                    {"--install", QStringLiteral(ORBALUME_BUILD_DIR), "--prefix", s_prefix});
    }
    // Deleting the temporary folder removes the whole installed prefix after the last test.
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        // The install result is checked in each test's setup, so a failed install stops every test
        // with CMake's output instead of producing unrelated file errors.
        ASSERT_EQ(s_install.exitCode, 0)
            << s_install.out.toStdString() << s_install.err.toStdString();
        // Each test gets its own empty home folder, so data and configuration written by one test
        // never reach another.
        ASSERT_TRUE(m_home.isValid());
    }

    static QString InstallPath(const QString& relative) { return s_prefix + u'/' + relative; }

    // A user's environment with private data and configuration folders.
    QProcessEnvironment UserEnvironment(bool display) const {
        // The user's data and configuration folders are redirected into the test home. LANG is
        // fixed and LC_ALL and LANGUAGE are removed because they would override it and change the
        // language of the messages the patterns expect. With a display the offscreen platform is
        // used; without one every display variable is removed, so the program must answer on its
        // own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", m_home.path() + "/appdata");
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        env.insert("LANG", "en_US.UTF-8");
        env.remove("LC_ALL");
        env.remove("LANGUAGE");
        if (display) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(name);
        }
        return env;
    }
    QString DataFolder() const { return m_home.path() + "/appdata/Quintor/Orbalume/"; }

    // Output of the installed table tool, or an empty string when it fails, so callers' prefix and
    // cell checks fail instead of reading error text.
    static QString Hytable(const QStringList& args) {
        const RunResult r = Execute(InstallPath("bin/hytable"), args);
        return r.exitCode == 0 ? r.out : QString();
    }

    // Waits until the program has published its command port in the shared
    // table (a handle other than `previous`); returns the handle.
    QString WaitPublished(const QString& previous = QString()) const {
        // The shared table sits beside the program's own data folder under the redirected appdata
        // folder.
        const QString shared = m_home.path() + "/appdata/Quintor/Share1.db";
        // It polls 150 times with 100 ms between tries, so a program gets about 15 seconds to
        // publish.
        for (int i = 0; i < 150; ++i) {
            if (QFileInfo::exists(shared)) {
                // The text after the second '#' of the dump is split on commas; the first cell
                // must be the program's name and the second its handle.
                const QStringList cells = Hytable({"dump", shared}).section(u'#', 2).split(u',');
                // The handle must differ from `previous`, so a second start is not mistaken for
                // the entry the first run left behind.
                if (cells.size() > 1 && cells[0] == "Orbalume" && !cells[1].isEmpty() &&
                    cells[1] != previous)
                    return cells[1];
            }
            QThread::msleep(100);
        }
        return {};
    }

    // Suite-wide state set in SetUpTestSuite and shared by every test; only m_home is per test.
    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_prefix;
    static inline RunResult s_install;
    QTemporaryDir m_home;
};

TEST_F(Installed, LayoutKeepsTheProgramFolderTogether) {
    QStringList files = {
        "lib/orbalume/Orbalume",
        "lib/orbalume/orbalume-gst.so",
        "lib/orbalume/orbalume-tags.so",
        "lib/orbalume/orbalume-calendar.so",
        "lib/orbalume/Skin/Charm.skn",
        "lib/orbalume/Skin/Laconic.skn",
        "lib/orbalume/Skin/Cool.skn",
        "lib/orbalume/Media/Timer/alarm.wav",
        "bin/hytable",
        "share/applications/" + kAppId + ".desktop",
        "share/metainfo/" + kAppId + ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
        "share/man/man1/orbalume.1.gz",
        "share/man/man1/hytable.1.gz",
    };
    // One PNG icon is expected for each fixed size in the hicolor theme, in addition to the
    // scalable SVG.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + kAppId + ".png";
    // The companion program goes along whenever the build made it.
    if (QFileInfo::exists(QStringLiteral(ORBALUME_BUILD_DIR "/Assist")))
        files << "lib/orbalume/Assist";
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(QFileInfo(InstallPath(file)).isFile());
    }
    EXPECT_TRUE(QFileInfo(InstallPath("lib/orbalume/Orbalume")).isExecutable());
    EXPECT_TRUE(QFileInfo(InstallPath("bin/hytable")).isExecutable());

    // The command is a relative link, so the package can live under any prefix.
    const QFileInfo command(InstallPath("bin/orbalume"));
    ASSERT_TRUE(command.isSymLink());
    // A relative target keeps the link valid when the whole prefix is moved.
    EXPECT_TRUE(std::filesystem::read_symlink(command.filePath().toStdString()).is_relative());
    // Comparing canonical paths checks that the link really resolves to the installed binary, not
    // just that it exists.
    EXPECT_EQ(command.canonicalFilePath(), InstallPath("lib/orbalume/Orbalume"));

    // The desktop entry starts the installed command and names the icon.
    const QString entry = ReadText(InstallPath("share/applications/" + kAppId + ".desktop"));
    // The newlines on both sides make the check match a whole line, so a longer Exec value or
    // extra arguments would fail it.
    EXPECT_TRUE(entry.contains("\nExec=" + InstallPath("bin/orbalume") + "\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nIcon=" + kAppId + "\n"));
    EXPECT_TRUE(entry.contains("\nStartupWMClass=Orbalume\n"));
    EXPECT_TRUE(entry.contains("\nName[zh_CN]="));
}

TEST_F(Installed, DesktopEntryAndMetadataValidate) {
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    const QString appstream = QStandardPaths::findExecutable("appstreamcli");
    // A missing validator fails the test instead of skipping it.
    ASSERT_FALSE(validate.isEmpty()) << "desktop-file-validate missing: run scripts/setup.sh";
    ASSERT_FALSE(appstream.isEmpty()) << "appstreamcli missing: run scripts/setup.sh";

    const RunResult desktop =
        Execute(validate, {InstallPath("share/applications/" + kAppId + ".desktop")});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out.toStdString() << desktop.err.toStdString();
    // The output is also searched for "error", so the check does not rely on the exit code alone.
    EXPECT_FALSE(desktop.out.contains("error")) << desktop.out.toStdString();

    const RunResult meta =
        Execute(appstream, {"validate", "--no-net", "--no-color",
                            InstallPath("share/metainfo/" + kAppId + ".metainfo.xml")});
    EXPECT_EQ(meta.exitCode, 0) << meta.out.toStdString() << meta.err.toStdString();
}

TEST_F(Installed, OptionsAnswerWithoutDisplayOrDataFolder) {
    struct Case {
        QString program;
        QStringList args;
        int exitCode;
        const char* out; // pattern for standard output
        const char* err; // pattern for standard error
    };
    const QString orbalume = InstallPath("bin/orbalume");
    const QString hytable = InstallPath("bin/hytable");
    // Usage errors exit with 2 and print nothing on standard output; "^$" demands an empty stream.
    const Case cases[] = {
        {orbalume, {"--help"}, 0, "^Usage: orbalume .*--backup FOLDER.*--version", "^$"},
        {orbalume, {"-h", "ss"}, 0, "^Usage: orbalume ", "^$"},
        {orbalume,
         {"--version"},
         0,
         "^orbalume \\(Quintor Orbalume\\) \\d+\\.\\d+\\.\\d+\\n$",
         "^$"},
        {orbalume,
         {"--bogus"},
         2,
         "^$",
         "^orbalume: unrecognised option '--bogus'\\nTry 'orbalume --help' .*\\n$"},
        {orbalume,
         {"ss", "extra"},
         2,
         "^$",
         "^orbalume: unexpected argument 'extra'\\n[^\\n]+\\n$"},
        {orbalume, {"--backup"}, 2, "^$", "^orbalume: option '--backup' needs a folder\\n"},
        {hytable, {"--help"}, 0, "^usage: hytable dump", "^$"},
        {hytable, {"--version"}, 0, "^hytable .*\\d+\\.\\d+\\.\\d+\\n$", "^$"},
        {hytable, {"--bogus"}, 2, "^$", "^hytable: unknown option --bogus\\nTry 'hytable --help'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QFileInfo(c.program).fileName() + u' ' + c.args.join(u' ')).toStdString());
        // Every case runs without a display and in a home with no data or configuration folder.
        const RunResult r = Execute(c.program, c.args, UserEnvironment(false));
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Letting '.' match newlines allows one pattern to span several lines of help text, for
        // example from "Usage:" to "--version".
        const auto dotAll = QRegularExpression::DotMatchesEverythingOption;
        EXPECT_TRUE(QRegularExpression(c.out, dotAll).match(r.out).hasMatch())
            << r.out.toStdString();
        EXPECT_TRUE(QRegularExpression(c.err, dotAll).match(r.err).hasMatch())
            << r.err.toStdString();
    }
    // Answering options must not create the data or configuration folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/appdata"));
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/config"));
}

TEST_F(Installed, FirstStartFindsSkinsSoundsAndRepointsAutostart) {
    // An autostart entry left by a build folder that is gone.
    const QString autostart = m_home.path() + "/config/autostart/Quintor Orbalume.desktop";
    // The stale entry sits at the name it would have had before being moved to the application
    // id's name.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(autostart).absolutePath()));
    {
        QFile f(autostart);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Exec points to a build folder that does not exist and carries the argument "ss", which
        // the program must keep when it repoints the entry.
        f.write("[Desktop Entry]\nType=Application\nName=Quintor Orbalume\n"
                "Exec=/nonexistent/build/Orbalume ss\nX-GNOME-Autostart-enabled=true\n");
    }

    QProcess first;
    first.setProcessEnvironment(UserEnvironment(true));
    first.start(InstallPath("bin/orbalume"), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Publication in the shared table is the sign that start-up is finished, so the seeded files
    // and the autostart entry are checked only after it.
    const QString handle = WaitPublished();
    ASSERT_FALSE(handle.isEmpty()) << first.readAllStandardError().toStdString();

    // The alarm sounds were seeded from the installed program folder.
    for (const char* sound : {"alarm.wav", "marimba.wav", "bell.wav", "chimes.wav", "dingdong.wav"})
        EXPECT_TRUE(QFileInfo(DataFolder() + "Media/Timer/" + sound).isFile()) << sound;
    // It moved to the application id's name, with TryExec and Icon.
    const QString moved = m_home.path() + "/config/autostart/" ORBALUME_APP_ID ".desktop";
    // The entry under the old name must be gone, not copied.
    EXPECT_FALSE(QFileInfo::exists(autostart));
    const QString entry = ReadText(moved);
    // The repointed Exec keeps the original " ss" argument after the installed command's path.
    EXPECT_TRUE(entry.contains("\nExec=" + InstallPath("bin/orbalume") + " ss\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nTryExec=" + InstallPath("bin/orbalume") + "\n"));
    EXPECT_TRUE(entry.contains("\nIcon=" ORBALUME_APP_ID "\n"));

    // On Unix this sends SIGTERM; the exit code 0 checked below requires the program to shut down
    // normally on it.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    // A shipped skin chosen before a start stays chosen: the program found
    // its file (a missing one falls back to the built-in skin).
    const QString config = DataFolder() + "Config.db";
    QString settings = Hytable({"dump", config, "--check-bytes"});
    // The settings record is expected to start with "#1,1252,Dawn,"; its third cell is the skin.
    ASSERT_TRUE(settings.startsWith("#1,1252,Dawn,")) << settings.left(40).toStdString();
    // The 13 characters of "#1,1252,Dawn," are replaced, so the skin cell changes from Dawn to
    // Charm and the rest of the record stays as it was.
    settings.replace(0, 13, "#1,1252,Charm,");
    {
        QProcess write;
        // The write command reads the new table text from standard input; closing the write
        // channel marks its end.
        write.start(InstallPath("bin/hytable"), {"write", config, "--check-bytes"});
        ASSERT_TRUE(write.waitForStarted(10000));
        write.write(settings.toUtf8());
        write.closeWriteChannel();
        ASSERT_TRUE(write.waitForFinished(10000));
        ASSERT_EQ(write.exitCode(), 0);
    }

    QProcess second;
    second.setProcessEnvironment(UserEnvironment(true));
    // The second start passes "ss", the same argument the autostart entry carries.
    second.start(InstallPath("bin/orbalume"), {"ss"});
    ASSERT_TRUE(second.waitForStarted(10000));
    // Waiting for a handle other than the first run's ensures this is the second program's own
    // publication.
    ASSERT_FALSE(WaitPublished(handle).isEmpty()) << second.readAllStandardError().toStdString();
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    // Charm still being the skin after the start shows the program found its file, since a missing
    // skin falls back to the built-in one.
    EXPECT_TRUE(Hytable({"dump", config, "--check-bytes"}).startsWith("#1,1252,Charm,"));
}

} // namespace
