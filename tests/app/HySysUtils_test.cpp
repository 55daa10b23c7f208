/*
 * Checks the system helpers against fixed tables of inputs and expected results: integer rounding,
 * random and formatted texts, size and time texts, Linux system facts, the process list, and the
 * actions that start programs, write autostart entries, show dialogs and read modifier keys. The
 * actions never reach the real system. A TSysServicesScope installs fake runner, process source,
 * dialog and keyboard objects, and the helpers use whatever scope is current. With every slot
 * empty, dialogs are dropped and keys read as released.
 */
#include "HySysUtils.h"

#include "FakeKeyboardState.h"
#include "FakeProcessSource.h"
#include "FakeProgramRunner.h"
#include "FakeUserDialogs.h"
#include "HyDataTable.h"
#include "SysServices.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

TEST(DivRoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        qint64 num, den, expected;
    };
    for (const Case& c :
         {Case{0, 7, 0}, Case{14, 4, 4}, Case{10, 4, 2}, Case{6, 4, 2}, Case{7, 4, 2},
          Case{5, 4, 1}, Case{-10, 4, -2}, Case{-14, 4, -4}, Case{-7, 4, -2}, Case{1, 3, 0},
          Case{2, 3, 1}, Case{INT64_MAX, INT64_MAX, 1}, Case{INT64_MAX - 1, INT64_MAX, 1},
          Case{INT64_MAX / 2, INT64_MAX, 0}})
        EXPECT_EQ(DivRoundHalfEven(c.num, c.den), c.expected) << c.num << "/" << c.den;
}

// --- Text utilities ---

TEST(RandomText, DrawsOnlyAndEveryCharacterOfTheChosenClasses) {
    // Each case pairs a class mask with exactly the characters it must yield; the mask 8 is
    // expected to give the same 62 characters as hrAll.
    struct Case {
        int classes;
        QString alphabet;
    };
    const QString digits = "0123456789";
    const QString capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const QString small = "abcdefghijklmnopqrstuvwxyz";
    for (const Case& c :
         {Case{hrDigits, digits}, Case{hrCapitals, capitals}, Case{hrSmallLetters, small},
          Case{hrDigits | hrSmallLetters, digits + small}, Case{hrAll, digits + capitals + small},
          Case{8, digits + capitals + small}}) {
        const QString text = RandomText(4000, c.classes);
        ASSERT_EQ(text.size(), 4000);
        // Comparing the whole set checks both directions: no character outside the alphabet is
        // drawn and none inside it is left out.
        QSet<QChar> seen(text.begin(), text.end());
        // 4000 uniform draws miss one of at most 62 characters with a
        // probability below 62 * (61/62)^4000, far below 1e-20.
        EXPECT_EQ(seen, QSet<QChar>(c.alphabet.begin(), c.alphabet.end())) << c.classes;
    }
    // A length of zero or below gives an empty text rather than an error.
    EXPECT_EQ(RandomText(0), "");
    EXPECT_EQ(RandomText(-3), "");
    EXPECT_NE(RandomText(32), RandomText(32));
}

// Milliseconds round to whole seconds with halves going to the even second, so 1500 and 2500 both
// give 0:02. The hours field appears once the rounded value reaches 3600 s. For example, 3599500
// ms is 3599.5 s, which rounds to the even 3600 and shows 1:00:00. Hours are not capped, and a
// negative value keeps its sign in front.
TEST(ShortTimeText, RoundsToSecondsAndAddsHoursFromOneHour) {
    struct Case {
        qint64 ms;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0:00"}, Case{499, "0:00"}, Case{500, "0:00"}, Case{1500, "0:02"},
          Case{2500, "0:02"}, Case{2501, "0:03"}, Case{59999, "1:00"}, Case{61000, "1:01"},
          Case{754000, "12:34"}, Case{3599499, "59:59"}, Case{3599500, "1:00:00"},
          Case{3600000, "1:00:00"}, Case{36061000, "10:01:01"}, Case{360000000, "100:00:00"},
          Case{-61000, "-1:01"}})
        EXPECT_EQ(ShortTimeText(c.ms), c.text) << c.ms;
}

// The width counts characters, not display columns, so four CJK characters are cut to three.
// Padding uses spaces on the right by default; the third argument sets the fill and a true fourth
// argument pads on the left. Width zero or below gives an empty text.
TEST(FitText, CutsOrFillsToTheWidth) {
    EXPECT_EQ(FitText("abcdef", 3), "abc");
    EXPECT_EQ(FitText("abc", 3), "abc");
    EXPECT_EQ(FitText("ab", 5), "ab   ");
    EXPECT_EQ(FitText("7.", 4, u' ', true), "  7.");
    EXPECT_EQ(FitText("", 2, u'0', true), "00");
    EXPECT_EQ(FitText("abc", 0), "");
    EXPECT_EQ(FitText("abc", -1), "");
    EXPECT_EQ(FitText("青禾时序", 3), "青禾时");
}

// LastPosition is 1-based: the dot at zero-based index 3 of "a.b.c" is reported as 4. A result of
// 0 means no match, an empty part or an empty text.
TEST(TextPositions, LastAndFirstOccurrences) {
    EXPECT_EQ(LastPosition("a.b.c", "."), 4);
    EXPECT_EQ(LastPosition("abab", "ab"), 3);
    EXPECT_EQ(LastPosition("abc", "x"), 0);
    EXPECT_EQ(LastPosition("abc", ""), 0);
    EXPECT_EQ(LastPosition("", "a"), 0);

    struct Case {
        const char *text, *part;
        bool before;
        const char *last, *first;
    };
    // Each case checks both splits; before chooses the left or right side. A multi-character
    // separator splits around its whole length, so "a--b--c" gives "a--b" before the last and
    // "b--c" after the first. An empty separator gives empty results, unlike an absent one.
    for (const Case& c :
         {Case{"dir/sub/file.txt", "/", true, "dir/sub", "dir"},
          Case{"dir/sub/file.txt", "/", false, "file.txt", "sub/file.txt"},
          Case{"a--b--c", "--", true, "a--b", "a"}, Case{"a--b--c", "--", false, "c", "b--c"},
          Case{"/lead", "/", true, "", ""}, Case{"trail/", "/", false, "", ""},
          // Not found: last gives nothing, first the whole text.
          Case{"abc", "/", true, "", "abc"}, Case{"abc", "/", false, "", "abc"},
          Case{"", "/", true, "", ""}, Case{"abc", "", false, "", ""}}) {
        EXPECT_EQ(BeforeOrAfterLast(c.text, c.part, c.before), c.last) << c.text << c.before;
        EXPECT_EQ(BeforeOrAfterFirst(c.text, c.part, c.before), c.first) << c.text << c.before;
    }
}

// Whole runs of the character go from both ends while inner ones stay, so a text made only of it
// ends up empty.
TEST(TrimChar, RemovesTheCharacterAtBothEndsOnly) {
    EXPECT_EQ(TrimChar("\"quoted\"", u'"'), "quoted");
    EXPECT_EQ(TrimChar("//a/b//", u'/'), "a/b");
    EXPECT_EQ(TrimChar("////", u'/'), "");
    EXPECT_EQ(TrimChar("abc", u'/'), "abc");
    EXPECT_EQ(TrimChar("", u'/'), "");
}

// Below 1024 the byte count is shown as it is. KB carry no decimals and round half to even: 1536
// is 1.5 KB and gives 2, 2560 is 2.5 KB and also gives 2. MiB - 1 stays as 1024 KB instead of
// becoming 1 MB.
TEST(SizeText, UnitsRoundingAndDecimalSeparator) {
    constexpr qint64 KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB;
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // Small MB and GB values keep one decimal, half to even: 1.25 gives 1.2, 1.75 gives 1.8, and
    // one byte more than 1.25 MB gives 1.3. A result of 2.0 drops its decimal. From 100 upward
    // whole numbers round half to even, so 150.5 gives 150 and 151.5 gives 152. GB is the largest
    // unit, and INT64_MAX is just under 2^33 GB.
    for (const Case& c : {Case{0, "0 Bytes"},
                          Case{1023, "1023 Bytes"},
                          Case{-5, "-5 Bytes"},
                          Case{1024, "1 KB"},
                          Case{1536, "2 KB"},
                          Case{2560, "2 KB"},
                          Case{2561, "3 KB"},
                          Case{MiB - 1, "1024 KB"},
                          Case{MiB, "1 MB"},
                          Case{MiB + MiB / 4, "1.2 MB"},
                          Case{MiB + 3 * MiB / 4, "1.8 MB"},
                          Case{MiB + MiB / 4 + 1, "1.3 MB"},
                          Case{2 * MiB + MiB / 20, "2 MB"},
                          Case{100 * MiB, "100 MB"},
                          Case{100 * MiB + MiB / 10, "100 MB"},
                          Case{150 * MiB, "150 MB"},
                          Case{150 * MiB + MiB / 2, "150 MB"},
                          Case{151 * MiB + MiB / 2, "152 MB"},
                          Case{GiB, "1 GB"},
                          Case{GiB + GiB / 4, "1.2 GB"},
                          Case{250 * GiB + GiB / 2, "250 GB"},
                          Case{5000 * GiB, "5000 GB"},
                          Case{INT64_MAX, "8589934592 GB"}})
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    // The second argument replaces the decimal point. A KB value has no decimal, so the separator
    // changes nothing there.
    EXPECT_EQ(SizeText(MiB + MiB / 4, u','), "1,2 MB");
    EXPECT_EQ(SizeText(1536, u','), "2 KB");
}

// --- Facts ---

TEST(SystemFacts, LinuxCounterparts) {
    // On Linux the Windows-named helpers report counterparts; the version text must equal the
    // kernel release.
    QFile release("/proc/sys/kernel/osrelease");
    ASSERT_TRUE(release.open(QIODevice::ReadOnly));
    EXPECT_EQ(WindowsVersionText(), QString::fromUtf8(release.readAll()).trimmed());
    EXPECT_GE(WindowsMajorVersion(), 6);
    // Each folder ends with a slash, so file names can be appended directly, and must exist.
    for (const QString& folder : {WindowsFolder(), SystemFolder(), SystemTempFolder()}) {
        EXPECT_TRUE(folder.endsWith(u'/')) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    }
    EXPECT_EQ(SystemDrive(), u'/');
    // StartupFolder appends autostart/ to XDG_CONFIG_HOME; the variable is removed again for later
    // tests.
    qputenv("XDG_CONFIG_HOME", "/tmp/orbalume-cfg");
    EXPECT_EQ(StartupFolder(), "/tmp/orbalume-cfg/autostart/");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ProgramFileVersion("/nonexistent/program"), "");
}

// The fake process source fills the second service slot while scope lives; ProcessList builds one
// name-and-ID row per process, in source order.
TEST(ProcessList, OneRowPerProcessNameAndId) {
    TFakeProcessSource source;
    source.processes =
        std::vector<TProcessEntry>{{"systemd", 1}, {"kxetray.exe", 300}, {"odd,name|x", 4194304}};
    TSysServicesScope scope({nullptr, &source, nullptr, nullptr});
    const auto table = ProcessList();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->RowCount(), 3);
    EXPECT_EQ(table->Rows(1)->Cells(0).Text(), "kxetray.exe");
    EXPECT_EQ(table->Rows(1)->Cells(1).AsInteger(), 300);
    // Commas and bars in a name stay inside one cell.
    EXPECT_EQ(table->Rows(2)->Cells(0).Text(), "odd,name|x");
    EXPECT_EQ(table->Rows(2)->Cells(1).AsInt64(), 4194304);
    EXPECT_EQ(table->Rows(2)->CellCount(), 2);
    // IndexOf searches column 0 ignoring case, so the upper-case name finds row 1.
    EXPECT_EQ(table->IndexOf(0, "KXETRAY.EXE"), 1);

    // With processes empty, ProcessList still returns a table, only without rows.
    source.processes.reset(); // the list cannot be taken
    const auto empty = ProcessList();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->RowCount(), 0);
}

// --- Actions ---

// A fake runner and fake dialogs installed for the test, and a private XDG
// environment with one default text editor.
class SysActionsTest : public testing::Test {
protected:
    // Every XDG location points into the temporary folder, so default applications come only from
    // the files written below.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        qputenv("XDG_CONFIG_HOME", tmp.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", tmp.filePath("etc-xdg").toUtf8());
        qputenv("XDG_DATA_HOME", tmp.filePath("data").toUtf8());
        // The system folders stay in the list: the MIME database lives there.
        qputenv("XDG_DATA_DIRS", (tmp.filePath("share") + ":/usr/local/share:/usr/share").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        // The editor's %f and the browser's %u are the placeholders the opening tests expect to be
        // replaced by the document or address.
        Write(tmp.filePath("data/applications/editor.desktop"),
              "[Desktop Entry]\nType=Application\nExec=text-editor --open %f\n");
        Write(tmp.filePath("data/applications/browser.desktop"),
              "[Desktop Entry]\nType=Application\nExec=web-browser %u\n");
        Write(tmp.filePath("config/mimeapps.list"),
              "[Default Applications]\ntext/plain=editor.desktop\n"
              "x-scheme-handler/http=browser.desktop\n");
    }
    void TearDown() override {
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            qunsetenv(name);
    }

    static void Write(const QString& path, const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Members are built in declaration order, so the fakes exist before scope installs them, and
    // destroyed in reverse, so scope goes first.
    QTemporaryDir tmp;
    TFakeProgramRunner runner;
    TFakeUserDialogs dialogs;
    TFakeKeyboardState keyboard;
    TSysServicesScope scope{{&runner, nullptr, &dialogs, &keyboard}};
};

TEST_F(SysActionsTest, RunProgramSplitsParametersWithoutAShell) {
    // Quotes group words as in a shell, but nothing is interpreted: ; and $HOME pass through
    // literally. The returned ID is the fake runner's last one, nextPid - 1.
    qint64 pid = RunProgram("/usr/bin/tool", "-x 1 \"two words\" 'a;b' $HOME");
    EXPECT_EQ(pid, runner.nextPid - 1);
    ASSERT_EQ(runner.starts.size(), 1u);
    EXPECT_EQ(runner.starts[0].Command(),
              (QStringList{"/usr/bin/tool", "-x", "1", "two words", "a;b", "$HOME"}));

    pid = RunProgram("/usr/bin/tool");
    EXPECT_EQ(pid, runner.nextPid - 1);
    EXPECT_TRUE(runner.starts[1].arguments.isEmpty());

    runner.failing = {"/usr/bin/broken"};
    EXPECT_EQ(RunProgram("/usr/bin/broken", "x"), 0);
    // Unbalanced quotes start nothing.
    runner.starts.clear();
    EXPECT_EQ(RunProgram("/usr/bin/tool", "\"unterminated"), 0);
    EXPECT_EQ(RunProgram("", "x"), 0);
    EXPECT_TRUE(runner.starts.empty());
}

// A document rather than a program is opened with the default application for its type. The %f in
// that Exec line becomes the document path, and the passed parameters are dropped.
TEST_F(SysActionsTest, RunProgramOpensDocumentsWithTheirProgram) {
    const QString doc = tmp.filePath("notes.txt");
    Write(doc, "text");
    EXPECT_NE(RunProgram(doc, "ignored"), 0);
    ASSERT_EQ(runner.starts.size(), 1u);
    EXPECT_EQ(runner.starts[0].Command(), (QStringList{"text-editor", "--open", doc}));
}

// A path with a space still reaches the editor as one argument. With true, the text is an address
// sent to its scheme's handler.
TEST_F(SysActionsTest, OpenWithAssociatedProgram) {
    const QString doc = tmp.filePath("my notes.txt");
    Write(doc, "text");
    EXPECT_TRUE(OpenWithAssociatedProgram(doc));
    EXPECT_TRUE(OpenWithAssociatedProgram("https://www.quintor-soft.example/", true));
    ASSERT_EQ(runner.starts.size(), 2u);
    EXPECT_EQ(runner.starts[0].Command(), (QStringList{"text-editor", "--open", doc}));
    EXPECT_EQ(runner.starts[1].Command(),
              (QStringList{"web-browser", "https://www.quintor-soft.example/"}));

    runner.failing = {"text-editor", "xdg-open"};
    EXPECT_FALSE(OpenWithAssociatedProgram(doc));
    EXPECT_FALSE(OpenWithAssociatedProgram(""));
}

TEST_F(SysActionsTest, ShortcutIsAnAutostartEntry) {
    // The entry lives under config/autostart and is named by the application ID. Exec quotes the
    // target because its folder has a space, while TryExec holds the bare path.
    const QString target = tmp.filePath("opt/Quintor Orbalume/Orbalume");
    EXPECT_EQ(ShortcutPath(), tmp.filePath("config/autostart/" ORBALUME_APP_ID ".desktop"));
    ASSERT_TRUE(CreateShortcut(target, "ss", "Quintor Orbalume"));
    QFile entry(ShortcutPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("\nExec=\"" + target + "\" ss\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nPath=" + tmp.filePath("opt/Quintor Orbalume") + "\n"));
    EXPECT_TRUE(text.contains("\nX-GNOME-Autostart-enabled=true\n"));
    // Removed with the package, the entry starts nothing.
    EXPECT_TRUE(text.contains("\nTryExec=" + target + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nIcon=" ORBALUME_APP_ID "\n"));
    entry.close();

    // A link to the program (the installed command) is started as it is; the
    // working folder is the program's own.
    const QString program = tmp.filePath("usr/lib/orbalume/Orbalume");
    const QString command = tmp.filePath("usr/bin/orbalume");
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("usr/lib/orbalume")));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("usr/bin")));
    QFile programFile(program);
    ASSERT_TRUE(programFile.open(QIODevice::WriteOnly));
    programFile.close();
    ASSERT_TRUE(QFile::link("../lib/orbalume/Orbalume", command));
    ASSERT_TRUE(CreateShortcut(command, "ss", "Quintor Orbalume"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString linked = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(linked.contains("\nExec=" + command + " ss\n")) << linked.toStdString();
    EXPECT_TRUE(linked.contains("\nPath=" + QFileInfo(program).canonicalPath() + "\n"));
    entry.close();

    EXPECT_TRUE(RemoveShortcut("Quintor Orbalume"));
    EXPECT_FALSE(QFileInfo::exists(ShortcutPath()));
    // An unbalanced quote in the parameters and an empty target are both refused, and neither
    // leaves an entry behind.
    EXPECT_FALSE(CreateShortcut(target, "'unterminated", "Quintor Orbalume"));
    EXPECT_FALSE(CreateShortcut("", "ss", "Quintor Orbalume"));
    EXPECT_FALSE(QFileInfo::exists(ShortcutPath()));
}

// InformationBox hands text and caption to the installed dialogs as a pair; a missing caption
// arrives empty.
TEST_F(SysActionsTest, DialogsAndKeysGoThroughTheInstalledServices) {
    InformationBox("Saved.", "Backup");
    InformationBox("No caption.");
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0], std::make_pair(QString("Saved."), QString("Backup")));
    EXPECT_EQ(dialogs.boxes[1].second, "");

    EXPECT_FALSE(CtrlDown());
    EXPECT_FALSE(ShiftDown());
    keyboard.ctrl = true;
    EXPECT_TRUE(CtrlDown());
    EXPECT_FALSE(ShiftDown());
    keyboard.shift = true;
    EXPECT_TRUE(ShiftDown());

    // Without installed services nothing is shown and no key is held.
    TSysServicesScope none({});
    InformationBox("lost");
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_FALSE(CtrlDown());
    EXPECT_FALSE(ShiftDown());
}

// /index.php with hl and nm is appended without doubling a trailing slash. The name is
// percent-encoded (& as %26, = as %3D, space as %20), so it cannot add parameters of its own.
TEST(SitePageAddress, BuildsTheMakersPageAddress) {
    EXPECT_EQ(SitePageAddress("https://www.quintor-soft.example", 2, "help"),
              "https://www.quintor-soft.example/index.php?hl=2&nm=help");
    EXPECT_EQ(SitePageAddress("https://www.quintor-soft.example/", 0, "buy"),
              "https://www.quintor-soft.example/index.php?hl=0&nm=buy");
    EXPECT_EQ(SitePageAddress("https://x.example", 2, "a&b=c d"),
              "https://x.example/index.php?hl=2&nm=a%26b%3Dc%20d");
}

} // namespace
