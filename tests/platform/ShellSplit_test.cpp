/*
 * Checks SplitCommandLine, which turns one line of text into words by shell quoting rules but
 * expands nothing, and gives no value when a quote is left open or the text ends in a backslash.
 * It also checks QuoteShellArgument, whose output SplitCommandLine must read back as the same
 * argument. A second argument of true makes a tilde that opens a word stand for the home folder.
 */
#include "ShellSplit.h"

#include <QDir>

#include <gtest/gtest.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// One table row holds the input as UTF-8 and the words it must split into; an empty list means the
// input gives no words at all.
struct SplitCase {
    const char* text;
    QStringList words;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWordsAShellWouldGive) {
    const SplitCase& c = GetParam();
    const auto words = SplitCommandLine(QString::fromUtf8(c.text));
    ASSERT_TRUE(words.has_value()) << c.text;
    EXPECT_EQ(*words, c.words) << c.text;
}

// Each SplitCase becomes its own test instance; in the row "a\\\nb" the backslash-newline pair
// vanishes as a line continuation, so the result is the single word ab.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    testing::Values(SplitCase{"", {}}, SplitCase{"  \t\n ", {}}, SplitCase{"-x 1", {"-x", "1"}},
                    SplitCase{"  a   b\tc\nd  ", {"a", "b", "c", "d"}},
                    SplitCase{"'a b' c", {"a b", "c"}},
                    // Single quotes keep backslashes and double quotes as written.
                    SplitCase{R"('a\"b\\c')", {R"(a\"b\\c)"}},
                    // Double quotes: only \" \\ \$ \` are escapes, other backslashes stay.
                    SplitCase{R"("a \"b\" \\ \$ \` \n")", {R"(a "b" \ $ ` \n)"}},
                    SplitCase{R"(a\ b c\'d)", {"a b", "c'd"}},
                    // Adjacent pieces make one word; empty quotes make an empty word.
                    SplitCase{R"(pre"mid dle"'post' x)", {"premid dlepost", "x"}},
                    SplitCase{R"("" '' a)", {"", "", "a"}}, SplitCase{"a\\\nb", {"ab"}},
                    // Nothing the shell would act on is special here.
                    SplitCase{"$HOME; rm -rf ~ | x > y `id` && *",
                              {"$HOME;", "rm", "-rf", "~", "|", "x", ">", "y", "`id`", "&&", "*"}},
                    SplitCase{"/opt/我的 程序/x \"汉字 名\"", {"/opt/我的", "程序/x", "汉字 名"}}));

TEST(SplitCommandLine, TildeOpeningAWordIsTheHomeFolderOnRequest) {
    const QString home = QDir::homePath();
    const struct {
        const char* text;
        QStringList words;
    } cases[] = {
        {"~ ~/a b~ ~c", {home, home + "/a", "b~", "~c"}},
        {"'~/q' \\~/e \"~\"", {"~/q", "~/e", "~"}}, // quoted or escaped: kept
        {"~/'x y'", {home + "/x y"}},
    };
    // Only an unquoted, unescaped tilde at the start of a word is replaced, so b~ and ~c stay as
    // written while ~ and ~/a use QDir::homePath().
    for (const auto& c : cases) {
        const auto words = SplitCommandLine(QString::fromUtf8(c.text), true);
        ASSERT_TRUE(words.has_value()) << c.text;
        EXPECT_EQ(*words, c.words) << c.text;
    }
    EXPECT_EQ(SplitCommandLine("~/a"), QStringList{"~/a"}) << "off by default";
}

TEST(SplitCommandLine, RefusesUnterminatedQuotesAndTrailingBackslash) {
    // Each text leaves something open at its end; in "a\" the backslash escapes what would be the
    // closing quote, so the double quote never closes.
    for (const char* text : {"'abc", "a \"b", "\"a\\\"", "abc\\", "'a'\"", "x 'y"})
        EXPECT_FALSE(SplitCommandLine(QString::fromUtf8(text)).has_value()) << text;
}

// Quoting each argument, joining with spaces and splitting again must return the list unchanged,
// including the empty string, both quote kinds, backslashes, a newline and shell metacharacters.
TEST(QuoteShellArgument, SplitsBackToTheSameArgument) {
    const QStringList arguments{"plain",       "",         "with space", "it's",  "\"dq\"",
                                "back\\slash", "$x `y` *", "line\nfeed", "-flag", "汉字 名",
                                "'''",         "a'b\"c\\d"};
    QStringList quoted;
    for (const QString& a : arguments) quoted << QuoteShellArgument(a);
    const auto words = SplitCommandLine(quoted.join(u' '));
    ASSERT_TRUE(words.has_value()) << quoted.join(u' ').toStdString();
    EXPECT_EQ(*words, arguments);
    // A name made only of plain path characters comes back without quotes.
    EXPECT_EQ(QuoteShellArgument("/usr/bin/plain-name_1.0"), "/usr/bin/plain-name_1.0");
}

} // namespace
