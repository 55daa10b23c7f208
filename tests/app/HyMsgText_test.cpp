/*
 * Checks message lookup against the compiled-in table and against tables made by the mkdblang
 * packer, and checks the output of the hytable tool's "messages" command. RunTool launches a
 * helper program and collects its exit code and both output streams. MkDbLangExe finds the packer
 * next to the hytable binary whose path the build supplies. Lookups go through LookupMsgText on a
 * given TDataTable, or through MsgText and MsgList, which use the shared compiled table and the
 * process-wide current language. Tests that change the language therefore use MsgTextTest, which
 * restores it afterwards. Packed files are read back with ReadMsgTable.
 */
#include "HyMsgText.h"

#include "HyDataTable.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

struct RunResult {
    // exitCode stays -1 on a timeout or a crash, so tests asserting 0 or 1 fail in those cases.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

RunResult RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    RunResult result;
    // Waits up to 30 s. On a timeout the process is killed and waited for again, so it has ended
    // before the QProcess object goes away.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        result.err = "did not finish";
        return result;
    }
    // After an abnormal exit the exit code carries no meaning, so -1 is kept.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The packer is built beside hytable in the build tree.
QString MkDbLangExe() {
    return QFileInfo(QStringLiteral(HYTABLE_EXE)).absolutePath() + QStringLiteral("/mkdblang");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only when the open succeeds and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::unique_ptr<TDataTable> ReadPacked(const QString& path) {
    QFile file(path);
    // Gives nullptr when the file cannot be opened. Otherwise ReadMsgTable parses the open file.
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return ReadMsgTable(file);
}

// Sets a language for one test and restores the previous one afterwards.
class MsgTextTest : public ::testing::Test {
protected:
    // The language is process-wide, so saving it here and restoring it in TearDown keeps one
    // test's choice out of later tests.
    void SetUp() override { m_saved = MsgLanguage(); }
    void TearDown() override { SetMsgLanguage(m_saved); }

private:
    int m_saved = HyLanguageEnglish;
};

// --- The compiled-in table ---

TEST_F(MsgTextTest, LookupReadsTheColumnOfTheLanguage) {
    struct Case {
        int group, entry;
        const char* chinese;
        const char* english;
    };
    // Each entry is read in both languages, with the language switched between reads, so a lookup
    // must use the language current at call time.
    const Case cases[] = {
        {1, 125, "青禾时序管家", "Quintor Orbalume"},
        {0, 6, "确 定", "OK"},
        {4, 21, "新建", "New"},
        {5, 29, "设定到定时器", "Set to Task"},
        {6, 67, "秒后", "seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.group << ", " << c.entry << ")");
        SetMsgLanguage(HyLanguageChinese);
        EXPECT_EQ(MsgLanguage(), HyLanguageChinese);
        EXPECT_EQ(MsgText(c.group, c.entry), QString::fromUtf8(c.chinese));
        SetMsgLanguage(HyLanguageEnglish);
        EXPECT_EQ(MsgText(c.group, c.entry), QString::fromUtf8(c.english));
    }
    // Loading again keeps the table that is already there.
    const TDataTable* first = &MsgTable();
    // A second load must leave MsgTable returning the same object address.
    LoadMsgText();
    EXPECT_EQ(&MsgTable(), first);
}

TEST_F(MsgTextTest, ColonFlagAppendsAnAsciiColonInBothLanguages) {
    for (int language : {HyLanguageChinese, HyLanguageEnglish}) {
        SetMsgLanguage(language);
        const QString plain = MsgText(1, 46);
        ASSERT_FALSE(plain.isEmpty());
        EXPECT_FALSE(plain.endsWith(u':'));
        // The colon flag appends an ASCII ':' in Chinese too, not a full-width colon.
        EXPECT_EQ(MsgText(1, 46, true), plain + u':');
    }
}

TEST_F(MsgTextTest, CompiledTableKeepsCommasAndLineBreaks) {
    SetMsgLanguage(HyLanguageEnglish);
    // The comma inside the text shows the compiled table does not split on commas. Entry (1, 81)
    // must hold exactly one real line break in each language.
    EXPECT_EQ(MsgText(1, 50), QStringLiteral("Backing up, please wait..."));
    for (int language : {HyLanguageChinese, HyLanguageEnglish}) {
        SetMsgLanguage(language);
        const QString restore = MsgText(1, 81);
        EXPECT_EQ(restore.count(u'\n'), 1) << restore.toStdString();
    }
}

TEST(MsgTextCoverage, EveryQuotedEntryHasBothTexts) {
    // The quoted list lies one folder above the test data folder. Each listed entry must be
    // non-empty in both languages, and the total of 194 shows that no line was lost in parsing.
    QFile quoted(QStringLiteral(ORBALUME_TESTDATA "/../messages-quoted.tsv"));
    ASSERT_TRUE(quoted.open(QIODevice::ReadOnly | QIODevice::Text))
        << quoted.fileName().toStdString();
    const TDataTable& table = MsgTable();
    int checked = 0;
    while (!quoted.atEnd()) {
        const QString line = QString::fromUtf8(quoted.readLine()).trimmed();
        const QStringList fields = line.split(u'\t');
        bool groupOk = false, entryOk = false;
        // Blank lines and lines with fewer than two tab-separated fields are skipped before
        // parsing.
        if (fields.size() < 2) continue;
        const int group = fields[0].toInt(&groupOk);
        const int entry = fields[1].toInt(&entryOk);
        if (!groupOk || !entryOk) continue; // comment and column header lines
        SCOPED_TRACE(testing::Message() << "(" << group << ", " << entry << ")");
        EXPECT_FALSE(LookupMsgText(table, HyLanguageChinese, group, entry).isEmpty());
        EXPECT_FALSE(LookupMsgText(table, HyLanguageEnglish, group, entry).isEmpty());
        ++checked;
    }
    EXPECT_EQ(checked, 194);
    // Every group the program uses exists.
    EXPECT_GE(MsgGroupCount(table), 7);
}

TEST(MsgTextNameLists, KeepEmptyPiecesWhereTheListNeedsThem) {
    const TDataTable& table = MsgTable();
    auto list = [&](int language, int group, int entry) {
        // KeepEmptyParts matters because the lists are indexed by position, so a code without a
        // name still takes up an empty piece. The action list splits into 21 pieces for codes 0 to
        // 20, and only the ten codes in actionCodes are non-empty.
        return LookupMsgText(table, language, group, entry).split(u'.', Qt::KeepEmptyParts);
    };
    const std::set<int> actionCodes = {0, 3, 4, 6, 9, 12, 14, 16, 18, 20};
    for (int language : {HyLanguageChinese, HyLanguageEnglish}) {
        SCOPED_TRACE(language);
        // Action names indexed by action code 0..20; codes without an action are empty.
        const QStringList actions = list(language, 4, 40);
        ASSERT_EQ(actions.size(), 21);
        for (int code = 0; code < actions.size(); ++code)
            EXPECT_EQ(!actions[code].isEmpty(), actionCodes.count(code) == 1) << "code " << code;
        // States indexed by state: 0 active, 2 finished; 1 is not used.
        const QStringList states = list(language, 4, 42);
        ASSERT_EQ(states.size(), 3);
        EXPECT_FALSE(states[0].isEmpty());
        EXPECT_TRUE(states[1].isEmpty());
        EXPECT_FALSE(states[2].isEmpty());
        // Lists shown whole: every piece is a name.
        const std::pair<std::pair<int, int>, int> full[] = {
            {{4, 41}, 6}, {{4, 43}, 5}, {{4, 45}, 5}, {{5, 34}, 3}};
        for (const auto& [key, count] : full) {
            const QStringList names = list(language, key.first, key.second);
            EXPECT_EQ(names.size(), count) << key.first << "," << key.second;
            for (const QString& name : names) EXPECT_FALSE(name.isEmpty());
        }
    }
    // MsgList is the same split on the current language.
    EXPECT_EQ(MsgList(4, 40), list(MsgLanguage(), 4, 40));
}

TEST_F(MsgTextTest, NumbersOutsideTheTableRaiseListErrors) {
    const TDataTable& table = MsgTable();
    const int groups = MsgGroupCount(table);
    const int group0 = MsgEntryCount(table, 0);
    ASSERT_GT(group0, 0);
    // The cases are a negative group or entry, an entry equal to group 0's count (one past its
    // last), a group equal to the group count, and values far out of range. MsgText and MsgList
    // must both throw EListError for each.
    const std::pair<int, int> outside[] = {
        {-1, 0}, {0, -1}, {0, group0}, {groups, 0}, {1000, 0}, {0, 100000},
    };
    for (const auto& [group, entry] : outside) {
        SCOPED_TRACE(testing::Message() << "(" << group << ", " << entry << ")");
        EXPECT_THROW(MsgText(group, entry), EListError);
        EXPECT_THROW(MsgList(group, entry), EListError);
    }
    // A language without a column in the rows.
    SetMsgLanguage(5);
    // Even the valid entry (0, 6) throws once language 5 is set, and TearDown restores the saved
    // language.
    EXPECT_THROW(MsgText(0, 6), EListError);
}

// --- Packing a source file ---

class MkDbLangTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Fails early, printing the expected path, when the packer binary is not there.
        ASSERT_TRUE(QFileInfo::exists(MkDbLangExe())) << MkDbLangExe().toStdString();
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Writes the source to messages.tsv in the temporary folder, then runs the packer on it with
    // the given output path.
    RunResult Pack(const QByteArray& source, const QString& output) {
        EXPECT_TRUE(WriteFile(Path("messages.tsv"), source));
        return RunTool(MkDbLangExe(), {Path("messages.tsv"), output});
    }

    QTemporaryDir m_dir;
};

// Texts with every character that the table text or the TSV treats specially.
const QByteArray kSource = "group\tentry\tChinese\tEnglish\n"
                           "# a comment line\n"
                           "0\t0\t提示\tNotice\n"
                           "0\t2\t甲，乙,丙\tone, two | three\n"
                           "\n"
                           "1\t1\t第一行\\n第二行\tline one\\nline two\\r\\n\n"
                           "1\t0\t a|b \tC:\\\\Temp\\tx #1, \"q\"\n"
                           "3\t1\t\t\r\n";

TEST_F(MkDbLangTest, TextsSurviveThePackAndTheLookup) {
    const RunResult packed = Pack(kSource, Path("DbLang"));
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
    const auto table = ReadPacked(Path("DbLang"));
    ASSERT_TRUE(table);

    // Header: entries per group, gaps filled, a group without entries counts 0.
    EXPECT_EQ(MsgGroupCount(*table), 4);
    // The source holds rows 0/0, 0/2, 1/1, 1/0 and 3/1 in that order. Group 0 therefore counts 3,
    // with gap 1 filled, group 1 counts 2, group 2 counts 0, and group 3 counts 2, with 3/0
    // filled. That makes 7 rows, sorted by group and entry.
    const int counts[] = {3, 2, 0, 2};
    for (int g = 0; g < 4; ++g) EXPECT_EQ(MsgEntryCount(*table, g), counts[g]) << g;
    EXPECT_EQ(table->RowCount(), 7);

    struct Case {
        int group, entry;
        const char* chinese;
        const char* english;
    };
    // Source escapes decode to real characters: \n to a line break, \r to a carriage return, \t to
    // a tab, and a doubled backslash to one. Spaces at either end, '|', commas, quotes and '#' are
    // kept. The last source line ends in CR LF and still yields two empty texts.
    const Case cases[] = {
        {0, 0, "提示", "Notice"},
        {0, 1, "", ""},
        {0, 2, "甲，乙,丙", "one, two | three"},
        {1, 0, " a|b ", "C:\\Temp\tx #1, \"q\""},
        {1, 1, "第一行\n第二行", "line one\nline two\r\n"},
        {3, 0, "", ""},
        {3, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.group << ", " << c.entry << ")");
        EXPECT_EQ(LookupMsgText(*table, HyLanguageChinese, c.group, c.entry),
                  QString::fromUtf8(c.chinese));
        EXPECT_EQ(LookupMsgText(*table, HyLanguageEnglish, c.group, c.entry),
                  QString::fromUtf8(c.english));
    }
    // Column 1 is empty in every row, so the texts must be held in other columns.
    for (int row = 0; row < table->RowCount(); ++row)
        EXPECT_EQ(table->Rows(row)->Cells(1).Text(), QString()) << "column 1 of row " << row;
    EXPECT_EQ(LookupMsgText(*table, HyLanguageEnglish, 0, 2, true), "one, two | three:");
    // An entry past its group's end never reads the next group's first entry.
    EXPECT_THROW(LookupMsgText(*table, HyLanguageEnglish, 0, 3), EListError);
    // Group 2 is in the header with a count of 0, so even its entry 0 is out of range.
    EXPECT_THROW(LookupMsgText(*table, HyLanguageEnglish, 2, 0), EListError);

    // The file is the plain container: enciphered with the empty-name key, no check bytes.
    QFile raw(Path("DbLang"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The English text must not appear in the packed bytes. Read back through a ten-column table,
    // the container must give UTF-8 starting with the header #3,2,0,2#, matching the counts
    // checked above.
    EXPECT_FALSE(bytes.contains("Notice"));
    TDataTable plain(QString(), HyColumns({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QByteArray utf8;
    ASSERT_TRUE(plain.ReadContainer(bytes, utf8));
    EXPECT_TRUE(utf8.startsWith("#3,2,0,2#")) << utf8.left(40).toStdString();
}

TEST_F(MkDbLangTest, HytablePrintsAPackedFileOneLinePerEntry) {
    // Printing runs in group then entry order, with filled gaps as empty fields. Backslashes, line
    // breaks, carriage returns and tabs are escaped again as the source wrote them.
    ASSERT_EQ(Pack(kSource, Path("DbLang")).exitCode, 0);
    const RunResult printed = RunTool(QStringLiteral(HYTABLE_EXE), {"messages", Path("DbLang")});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(printed.out),
              QString::fromUtf8("0\t0\t提示\tNotice\n"
                                "0\t1\t\t\n"
                                "0\t2\t甲，乙,丙\tone, two | three\n"
                                "1\t0\t a|b \tC:\\\\Temp\\tx #1, \"q\"\n"
                                "1\t1\t第一行\\n第二行\tline one\\nline two\\r\\n\n"
                                "3\t0\t\t\n"
                                "3\t1\t\t\n"));
}

TEST_F(MkDbLangTest, RejectsBadSources) {
    struct Case {
        const char* name;
        QByteArray source;
        const char* message;
    };
    const Case cases[] = {
        {"three fields", "0\t0\tzh\n", ":1:"},
        {"five fields", "0\t0\tzh\ten\textra\n", ":1:"},
        {"group not a number", "0\t0\ta\tb\nx\t1\ta\tb\n", ":2:"},
        {"signed entry", "0\t-1\ta\tb\n", ":1:"},
        {"duplicate", "0\t0\ta\tb\n1\t0\tc\td\n0\t0\te\tf\n", "duplicate"},
        {"unknown escape", "0\t0\ta\\qb\tc\n", "escape"},
        {"lone backslash", "0\t0\ta\tb\\\n", "escape"},
        {"group beyond the limit", "100\t0\ta\tb\n", ":1:"},
        {"no entries", "group\tentry\tChinese\tEnglish\n", "no entries"},
        {"not UTF-8", "0\t0\t\xC3\x28\tb\n", "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = Path("DbLang");
        // Removed before each case, so the existence check at the end only sees this run's output.
        QFile::remove(output);
        const RunResult result = Pack(c.source, output);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err.toStdString(), testing::HasSubstr(c.message));
        EXPECT_FALSE(QFileInfo::exists(output));
    }
    // A missing source file exits with 1, and no arguments at all exits with 2, so input errors
    // and usage errors give different codes.
    EXPECT_EQ(RunTool(MkDbLangExe(), {Path("missing.tsv"), Path("DbLang")}).exitCode, 1);
    EXPECT_EQ(RunTool(MkDbLangExe(), {}).exitCode, 2);
}

// --- hytable messages on the compiled-in table ---

TEST(HytableMessages, PrintsTheCompiledTable) {
    // Without a file argument hytable prints the compiled table, so the line count must equal the
    // sum of the entry counts and also the row count.
    const RunResult printed = RunTool(QStringLiteral(HYTABLE_EXE), {"messages"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    const TDataTable& table = MsgTable();
    QStringList lines = QString::fromUtf8(printed.out).split(u'\n');
    ASSERT_EQ(lines.takeLast(), QString()); // output ends with a line break
    int expected = 0;
    for (int g = 0; g < MsgGroupCount(table); ++g) expected += MsgEntryCount(table, g);
    ASSERT_EQ(lines.size(), expected);
    EXPECT_EQ(expected, table.RowCount());

    int index = 0;
    for (int g = 0; g < MsgGroupCount(table); ++g) {
        for (int n = 0; n < MsgEntryCount(table, g); ++n, ++index) {
            const QStringList fields = lines[index].split(u'\t');
            ASSERT_EQ(fields.size(), 4) << lines[index].toStdString();
            EXPECT_EQ(fields[0], QString::number(g));
            EXPECT_EQ(fields[1], QString::number(n));
            auto escaped = [](QString text) {
                // The backslash is replaced first, so the backslashes added for \n, \r and \t are
                // not doubled again.
                return text.replace(u'\\', QLatin1String("\\\\"))
                    .replace(u'\n', QLatin1String("\\n"))
                    .replace(u'\r', QLatin1String("\\r"))
                    .replace(u'\t', QLatin1String("\\t"));
            };
            EXPECT_EQ(fields[2], escaped(LookupMsgText(table, HyLanguageChinese, g, n)));
            EXPECT_EQ(fields[3], escaped(LookupMsgText(table, HyLanguageEnglish, g, n)));
        }
    }
    // Spot-checks one known row in its exact printed form.
    EXPECT_THAT(lines,
                testing::Contains(QString::fromUtf8("1\t125\t青禾时序管家\tQuintor Orbalume")));
}

TEST(HytableMessages, RejectsAnUnreadableFile) {
    const RunResult result =
        RunTool(QStringLiteral(HYTABLE_EXE), {"messages", QStringLiteral("/nonexistent/DbLang")});
    // An unreadable path exits with 1 and must write something to stderr.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.err.isEmpty());
}

} // namespace
