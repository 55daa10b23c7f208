/*
 * Checks how TXdgOpener picks the command that opens a document or address. It reads mimeapps.list
 * files and .desktop entries from the folders in a TXdgDirs, skips entries it cannot use, fills
 * the Exec line's field codes with the absolute document path, and otherwise uses xdg-open. Open
 * hands that command to a program runner; here a TFakeProgramRunner records each start and can be
 * told to fail. Each test builds its own temporary XDG tree, so lists can be rewritten between
 * calls. A last test checks how TXdgDirs::FromEnvironment reads the XDG variables and which
 * defaults it applies.
 */
#include "XdgOpener.h"

#include "FakeProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A private set of XDG folders: config home, one config dir, data home and
// one data dir, plus a documents folder.
class XdgOpenerTest : public testing::Test {
protected:
    // The test stops early if the temporary folder could not be made; both applications folders
    // are created up front, so tests that write no entry still have them.
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        dirs.configHome = Path("config");
        dirs.configDirs = {Path("etc-xdg")};
        dirs.dataHome = Path("data");
        dirs.dataDirs = {Path("usr-share")};
        for (const QString& d :
             {dirs.configHome, dirs.configDirs[0], dirs.dataHome + "/applications",
              dirs.dataDirs[0] + "/applications", Path("docs")})
            ASSERT_TRUE(QDir().mkpath(d));
    }

    // Every path lives inside the temporary folder, which is removed together with the fixture.
    QString Path(const QString& relative) const { return m_tmp.filePath(relative); }

    // Missing parent folders are created first, so vendor subfolders and list files can be written
    // directly; an ASSERT here returns only from this helper, not from the test.
    static void Write(const QString& path, const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // An application in the system data dir (or the user's with `user`).
    void App(const QString& id, const QByteArray& exec, const QByteArray& extra = {},
             bool user = false) {
        // The entry's Name is its id, and the extra lines follow Exec inside the same Desktop
        // Entry section.
        Write((user ? dirs.dataHome : dirs.dataDirs[0]) + "/applications/" + id,
              "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=" + exec + "\n" +
                  extra);
    }

    // Each document holds the same short text, and the returned path is absolute because Path
    // builds it inside the temporary folder.
    QString Document(const QString& name) {
        const QString path = Path("docs/" + name);
        Write(path, "hello\n");
        return path;
    }

    // A new opener is built on each call, so no state carries over between lookups and each one
    // sees the files and dirs as they are at that moment.
    QStringList Command(const QString& document, bool browser = false) {
        return TXdgOpener(runner, dirs).Command(document, browser);
    }

    QTemporaryDir m_tmp;
    TXdgDirs dirs;
    // Tests read starts and nextPid and set failing to control which programs refuse to start.
    TFakeProgramRunner runner;
};

TEST_F(XdgOpenerTest, DefaultApplicationOpensTheDocumentAsOneArgument) {
    // The %U field code becomes the document path as one argument, even though the name holds a
    // semicolon, $(...) and both quote kinds; missing.desktop, listed first, does not exist and is
    // passed over.
    App("editor.desktop", "editor --new-window %U");
    Write(dirs.configHome + "/mimeapps.list",
          "[Default Applications]\ntext/plain=missing.desktop;editor.desktop;\n");
    const QString doc = Document("my notes; $(rm -rf x) 'a\".txt");
    EXPECT_EQ(Command(doc), (QStringList{"editor", "--new-window", doc}));

    TXdgOpener opener(runner, dirs);
    // Open returns the process id the runner handed out, which is nextPid minus one after this
    // single start.
    const qint64 pid = opener.Open(doc, false);
    EXPECT_EQ(pid, runner.nextPid - 1);
    ASSERT_EQ(runner.starts.size(), 1u);
    EXPECT_EQ(runner.starts[0].Command(), (QStringList{"editor", "--new-window", doc}));
}

TEST_F(XdgOpenerTest, ListPrecedenceAndSections) {
    App("user.desktop", "user-app %f");
    App("system.desktop", "system-app %f");
    App("added.desktop", "added-app %f");
    App("removed.desktop", "removed-app %f");
    const QString doc = Document("a.txt");

    // Only associations: the first added one that is not removed.
    Write(dirs.dataDirs[0] + "/applications/mimeapps.list",
          "[Added Associations]\ntext/plain=removed.desktop;added.desktop;\n");
    Write(dirs.configHome + "/mimeapps.list",
          "[Removed Associations]\ntext/plain=removed.desktop;\n");
    // removed.desktop comes first in the added list, but the config home list removes it, so
    // added.desktop is chosen.
    EXPECT_EQ(Command(doc).first(), "added-app");

    // A default in any list beats every added association.
    Write(dirs.dataDirs[0] + "/applications/mimeapps.list",
          "[Added Associations]\ntext/plain=added.desktop;\n"
          "[Default Applications]\ntext/plain=system.desktop\n");
    EXPECT_EQ(Command(doc).first(), "system-app");

    // The config lists come before the data lists, the home before the dirs,
    // the desktop-specific list before the plain one.
    Write(dirs.configDirs[0] + "/mimeapps.list",
          "[Default Applications]\ntext/plain=user.desktop\n");
    EXPECT_EQ(Command(doc).first(), "user-app");
    Write(dirs.configHome + "/mimeapps.list", "[Default Applications]\ntext/plain=added.desktop\n");
    EXPECT_EQ(Command(doc).first(), "added-app");
    // With a current desktop set, the opener also reads <desktop>-mimeapps.list, and that list
    // outranks the plain list in the same folder.
    dirs.desktops = {"xfce"};
    Write(dirs.configHome + "/xfce-mimeapps.list",
          "[Default Applications]\ntext/plain=system.desktop\n");
    EXPECT_EQ(Command(doc).first(), "system-app");
}

TEST_F(XdgOpenerTest, OnlyUsableApplicationsCount) {
    const QString doc = Document("a.txt");
    App("hidden.desktop", "hidden-app %f", "Hidden=true\n");
    Write(dirs.dataDirs[0] + "/applications/link.desktop",
          "[Desktop Entry]\nType=Link\nURL=https://x.example\nExec=link-app\n");
    App("noexec.desktop", "");
    App("tryexec.desktop", "try-app %f", "TryExec=/nonexistent/try-app\n");
    App("bad.desktop", "\"unterminated %f");
    App("ok.desktop", "ok-app %f");
    // A user copy marked hidden hides the system one of the same id.
    App("shadow.desktop", "shadow-app %f");
    App("shadow.desktop", "shadow-app %f", "Hidden=true\n", /*user=*/true);
    Write(dirs.configHome + "/mimeapps.list",
          "[Default Applications]\ntext/plain=hidden.desktop;link.desktop;noexec.desktop;"
          "tryexec.desktop;../escape.desktop;shadow.desktop;ok.desktop\n");
    // Every entry before ok.desktop is unusable for its own reason: hidden, a Link instead of an
    // Application, an empty Exec, a TryExec program that does not exist, an id that climbs out of
    // the applications folder, and a system entry hidden by a user copy with the same id.
    EXPECT_EQ(Command(doc).first(), "ok-app");

    // An Exec line that cannot be split falls back to xdg-open.
    Write(dirs.configHome + "/mimeapps.list", "[Default Applications]\ntext/plain=bad.desktop\n");
    EXPECT_EQ(Command(doc), (QStringList{"xdg-open", doc}));
}

TEST_F(XdgOpenerTest, FindsApplicationsInVendorSubfolders) {
    // An entry in applications/kde/ is found under the id kde-org-viewer.desktop, with the
    // subfolder joined to the file name by a dash.
    Write(dirs.dataDirs[0] + "/applications/kde/org-viewer.desktop",
          "[Desktop Entry]\nType=Application\nExec=viewer %u\n");
    Write(dirs.configHome + "/mimeapps.list",
          "[Default Applications]\ntext/plain=kde-org-viewer.desktop\n");
    const QString doc = Document("a.txt");
    EXPECT_EQ(Command(doc), (QStringList{"viewer", doc}));
}

TEST_F(XdgOpenerTest, FallsBackToParentTypesThenXdgOpen) {
    App("plain.desktop", "plain-editor");
    const QString source = Document("main.c"); // text/x-csrc, a kind of text/plain
    // With nothing associated with the C source type or its parent text/plain, the path goes to
    // xdg-open.
    EXPECT_EQ(Command(source), (QStringList{"xdg-open", source}));
    Write(dirs.configHome + "/mimeapps.list", "[Added Associations]\ntext/plain=plain.desktop\n");
    // Without a file code the document is appended.
    EXPECT_EQ(Command(source), (QStringList{"plain-editor", source}));
}

TEST_F(XdgOpenerTest, TerminalApplicationsRunInATerminal) {
    App("vim.desktop", "vim %F", "Terminal=true\n");
    Write(dirs.configHome + "/mimeapps.list", "[Default Applications]\ntext/plain=vim.desktop\n");
    const QString doc = Document("a.txt");
    // Terminal=true wraps the command as x-terminal-emulator -e, followed by the program and the
    // %F expansion.
    EXPECT_EQ(Command(doc), (QStringList{"x-terminal-emulator", "-e", "vim", doc}));
}

TEST_F(XdgOpenerTest, DocumentsArePassedAsAbsolutePaths) {
    const QString doc = Document("-rf.txt");
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path("docs")));
    // The relative name that starts with a dash comes back as the absolute path, which starts with
    // a slash instead.
    const QStringList command = Command("-rf.txt");
    // The working folder is restored before the checks, so a failing expectation cannot leave it
    // changed for later tests.
    QDir::setCurrent(saved);
    EXPECT_EQ(command, (QStringList{"xdg-open", doc}));
    // An empty document gives an empty command instead of xdg-open with nothing.
    EXPECT_TRUE(Command("").isEmpty());
}

TEST_F(XdgOpenerTest, BrowserAndSchemeHandlers) {
    App("browser.desktop", "web-browser %u");
    App("mail.desktop", "mailer %u");
    Write(dirs.configHome + "/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/http=browser.desktop\n"
          "x-scheme-handler/mailto=mail.desktop\n");
    const QString page = "https://www.quintor-soft.example/index.php?hl=2&nm=help";
    // With browser set, a web address goes to the handler for x-scheme-handler/http, and a query
    // string containing & stays inside one argument.
    EXPECT_EQ(Command(page, true), (QStringList{"web-browser", page}));
    // An address without a scheme is read as a web address.
    EXPECT_EQ(Command("www.quintor-soft.example", true),
              (QStringList{"web-browser", "http://www.quintor-soft.example"}));
    // Without the browser flag, a mailto address is still matched by its scheme to
    // x-scheme-handler/mailto.
    EXPECT_EQ(Command("mailto:support@quintor-soft.example"),
              (QStringList{"mailer", "mailto:support@quintor-soft.example"}));
    // file: addresses are local documents.
    const QString doc = Document("a.txt");
    // No handler exists for text/plain here, so the file URL is turned into its local path and
    // that path goes to xdg-open.
    EXPECT_EQ(Command(QUrl::fromLocalFile(doc).toString()), (QStringList{"xdg-open", doc}));
}

TEST_F(XdgOpenerTest, OpenTriesXdgOpenWhenTheDefaultDoesNotStart) {
    App("editor.desktop", "editor %f");
    Write(dirs.configHome + "/mimeapps.list",
          "[Default Applications]\ntext/plain=editor.desktop\n");
    const QString doc = Document("a.txt");
    TXdgOpener opener(runner, dirs);

    // The fake runner refuses to start programs listed in failing; Open then retries the same
    // document with xdg-open, and that second start succeeds.
    runner.failing = {"editor"};
    EXPECT_NE(opener.Open(doc, false), 0);
    ASSERT_EQ(runner.starts.size(), 2u);
    EXPECT_EQ(runner.starts[1].Command(), (QStringList{"xdg-open", doc}));

    runner.starts.clear();
    runner.failing = {"editor", "xdg-open"};
    // When both programs fail, Open returns 0 after exactly two attempts.
    EXPECT_EQ(opener.Open(doc, false), 0);
    EXPECT_EQ(runner.starts.size(), 2u);
}

TEST(XdgDirs, EnvironmentWithDefaults) {
    // The variables are process-wide, so they are unset at the end and later tests see none of
    // them; a relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    qputenv("XDG_CONFIG_DIRS", "/etc/a:relative:/etc/b/");
    qputenv("XDG_DATA_HOME", "/home/u/data");
    qunsetenv("XDG_DATA_DIRS");
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    const TXdgDirs dirs = TXdgDirs::FromEnvironment();
    EXPECT_EQ(dirs.configHome, QDir::homePath() + "/.config");
    // Relative entries are dropped and a trailing slash is trimmed.
    EXPECT_EQ(dirs.configDirs, (QStringList{"/etc/a", "/etc/b"}));
    EXPECT_EQ(dirs.dataHome, "/home/u/data");
    // An unset XDG_DATA_DIRS falls back to the two standard data folders.
    EXPECT_EQ(dirs.dataDirs, (QStringList{"/usr/local/share", "/usr/share"}));
    // Each name in XDG_CURRENT_DESKTOP, lowercased and kept in order, gives its own desktop list
    // ahead of the plain list in the config home.
    EXPECT_EQ(dirs.MimeAppsLists().mid(0, 3),
              (QStringList{QDir::homePath() + "/.config/ubuntu-mimeapps.list",
                           QDir::homePath() + "/.config/gnome-mimeapps.list",
                           QDir::homePath() + "/.config/mimeapps.list"}));
    // The last list searched is the last data folder's applications/mimeapps.list.
    EXPECT_EQ(dirs.MimeAppsLists().last(), "/usr/share/applications/mimeapps.list");
    // The application folders are the data home followed by each data folder, each with
    // /applications added.
    EXPECT_EQ(dirs.ApplicationDirs(),
              (QStringList{"/home/u/data/applications", "/usr/local/share/applications",
                           "/usr/share/applications"}));
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"})
        qunsetenv(name);
}

} // namespace
