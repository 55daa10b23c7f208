/*
 * Tests the desktop-entry key-file reader and the Exec line helpers. It checks parsing of groups,
 * keys and lists, escaping round trips, and the expansion of an Exec line with one document path.
 * The last test chains BuildExec, EscapeKeyFileValue, TKeyFile::Parse and ExpandExec, so a change
 * in any of them shows up there.
 */
#include "DesktopEntry.h"

#include <gtest/gtest.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

TEST(KeyFile, ReadsGroupsKeysAndListsFirstOccurrenceWinning) {
    // The input holds a key before any group, a CRLF line end, a duplicate Name and a repeated
    // [Desktop Entry] group. The first Name and the first Exec win, even over the later group.
    const TKeyFile file = TKeyFile::Parse("ignored=before any group\n"
                                          "# comment\n"
                                          "[Desktop Entry]\r\n"
                                          "Name = Spaced  value \n"
                                          "Exec=app\\s--x \\\\ \\n\n"
                                          "Name=second is ignored\n"
                                          "Name[de]=Lokal\n"
                                          "\n"
                                          "[Default Applications]\n"
                                          "text/plain=a.desktop;b\\;c.desktop;;d.desktop;\n"
                                          "[Desktop Entry]\n"
                                          "Exec=from a repeated group\n");
    EXPECT_FALSE(file.HasGroup("ignored"));
    // Spaces around the '=' and at the ends of the value are trimmed, but the double space inside
    // the value is kept.
    EXPECT_EQ(file.Value("Desktop Entry", "Name"), "Spaced  value");
    EXPECT_EQ(file.Value("Desktop Entry", "Name[de]"), "Lokal");
    EXPECT_EQ(file.Value("Desktop Entry", "Exec"), "app --x \\ \n");
    EXPECT_EQ(file.RawValue("Desktop Entry", "Exec"), QString("app\\s--x \\\\ \\n"));
    EXPECT_FALSE(file.RawValue("Desktop Entry", "Missing").has_value());
    // A ";" separates items and "\;" is a literal semicolon. The empty item from ";;" and the
    // trailing ";" are dropped.
    EXPECT_EQ(file.List("Default Applications", "text/plain"),
              (QStringList{"a.desktop", "b;c.desktop", "d.desktop"}));
    EXPECT_TRUE(file.List("Default Applications", "image/png").isEmpty());
}

TEST(KeyFile, EscapeAndUnescapeAreInverse) {
    // The escaped form must hold no newline and no leading space, so it fits on one key-file line.
    // The literal text "\s" must also survive the round trip.
    for (const QString& text : {QString(" lead"), QString("a\\b"), QString("two\nlines\tand\r"),
                                QString("\\s is not a space"), QString("汉字")}) {
        const QString escaped = EscapeKeyFileValue(text);
        EXPECT_FALSE(escaped.contains(u'\n'));
        EXPECT_FALSE(escaped.startsWith(u' '));
        EXPECT_EQ(UnescapeKeyFileValue(escaped), text) << escaped.toStdString();
    }
}

struct ExpandCase {
    const char* exec;
    QStringList command;
};

class ExpandExecTest : public testing::TestWithParam<ExpandCase> {};

// The path holds spaces, quotes, "%f" and "$(x)". Any re-splitting or second expansion of field
// codes would give a wrong argument list.
const QString kDoc = QStringLiteral("/home/u/My \"Doc\" 100%f $(x).txt");

TEST_P(ExpandExecTest, PutsTheDocumentInAsOneArgument) {
    const ExpandCase& c = GetParam();
    const auto command = ExpandExec(QString::fromUtf8(c.exec), kDoc);
    ASSERT_TRUE(command.has_value()) << c.exec;
    EXPECT_EQ(*command, c.command) << c.exec;
}

// "--file=%f" keeps its prefix in the same argument, "100%%" gives "100%", and a quoted "" stays
// as an empty argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandExecTest,
    testing::Values(ExpandCase{"gedit %U", {"gedit", kDoc}}, ExpandCase{"app %f", {"app", kDoc}},
                    ExpandCase{"app %F --new", {"app", kDoc, "--new"}},
                    ExpandCase{"app %u", {"app", kDoc}},
                    // No file code: the document goes last.
                    ExpandCase{"\"/opt/My App/run\" --edit", {"/opt/My App/run", "--edit", kDoc}},
                    ExpandCase{"app --file=%f", {"app", "--file=" + kDoc}},
                    // Icon, caption, location and deprecated codes are dropped.
                    ExpandCase{"app %i %c %k %d %D %n %N %v %m %f", {"app", kDoc}},
                    ExpandCase{"app --level=100%% %f", {"app", "--level=100%", kDoc}},
                    ExpandCase{"app \"\" %f", {"app", "", kDoc}}));

TEST(ExpandExec, RefusesBrokenOrProgramlessLines) {
    // Refused: empty or blank lines, an unclosed quote, a first word that is a field code, and a
    // field code glued to the program word as in "run%f".
    for (const char* exec : {"", "   ", "\"unterminated %f", "%f", "%U --x", "%i", "run%f"})
        EXPECT_FALSE(ExpandExec(QString::fromUtf8(exec), kDoc).has_value()) << exec;
}

TEST(BuildExec, WrittenEntryReadsBackAsTheSameCommand) {
    const QString program = QStringLiteral("/opt/Quintor Orbalume/Orbalume");
    const QStringList arguments{"ss", "100%", "a \"b\" $c `d` \\e", "", "new\nline", "汉字"};
    const QString exec = BuildExec(program, arguments);
    // The program path with spaces is quoted and the percent sign is doubled.
    EXPECT_TRUE(exec.startsWith("\"/opt/Quintor Orbalume/Orbalume\" ss 100%% "))
        << exec.toStdString();

    const TKeyFile file =
        TKeyFile::Parse(("[Desktop Entry]\nExec=" + EscapeKeyFileValue(exec) + "\n").toUtf8());
    const auto command = ExpandExec(file.Value("Desktop Entry", "Exec"), "DOC");
    ASSERT_TRUE(command.has_value());
    // The arguments come back unchanged, in order, with the document last.
    EXPECT_EQ(*command, QStringList{program} + arguments + QStringList{"DOC"});
}

} // namespace
