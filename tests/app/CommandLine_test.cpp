#include "CommandLine.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using A = TCommandLine::TAction;
using E = TCommandLine::TError;

TEST(CommandLine, ParsesOwnOptionsAutostartAndQtOptions) {
    struct Case {
        QStringList args;
        A action;
        E error;
        QString argument;     // the faulty argument, for errors
        QString backupFolder; // for backups
    };
    const Case cases[] = {
        {{}, A::Run, E::None, {}, {}},
        {{"ss"}, A::Run, E::None, {}, {}},
        // Qt's options pass, with their values, in either dash form.
        {{"-platform", "offscreen", "ss"}, A::Run, E::None, {}, {}},
        {{"ss", "--style", "Fusion", "-reverse"}, A::Run, E::None, {}, {}},
        {{"-style=Fusion", "-session", "abc"}, A::Run, E::None, {}, {}},
        // A Qt option's value is never read as one of ours.
        {{"-name", "--bogus"}, A::Run, E::None, {}, {}},
        {{"--help"}, A::Help, E::None, {}, {}},
        {{"-h"}, A::Help, E::None, {}, {}},
        {{"ss", "--version", "--bogus"}, A::Version, E::None, {}, {}},
        {{"--version", "--help"}, A::Version, E::None, {}, {}},
        {{"--backup", "/tmp/b"}, A::Backup, E::None, {}, "/tmp/b"},
        {{"--backup=/tmp/my folder"}, A::Backup, E::None, {}, "/tmp/my folder"},
        // A folder named like an option is still the folder.
        {{"--backup", "--help"}, A::Backup, E::None, {}, "--help"},
        {{"--backup"}, A::Error, E::MissingFolder, "--backup", {}},
        {{"--backup", ""}, A::Error, E::MissingFolder, "--backup", {}},
        {{"--backup="}, A::Error, E::MissingFolder, "--backup", {}},
        {{"--bogus"}, A::Error, E::UnknownOption, "--bogus", {}},
        {{"-x", "--help"}, A::Error, E::UnknownOption, "-x", {}},
        {{"--platformx"}, A::Error, E::UnknownOption, "--platformx", {}},
        {{"s"}, A::Error, E::UnexpectedArgument, "s", {}},
        {{"ss", "music.mp3"}, A::Error, E::UnexpectedArgument, "music.mp3", {}},
        {{"-"}, A::Error, E::UnexpectedArgument, "-", {}},
        // "task" first: the rest is the task command's, even its --help.
        {{"task", "list", "--help"}, A::Task, E::None, {}, {}},
        {{"task"}, A::Task, E::None, {}, {}},
        {{"ss", "task"}, A::Error, E::UnexpectedArgument, "task", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.argument, c.argument);
        EXPECT_EQ(line.backupFolder, c.backupFolder);
    }
    EXPECT_EQ(ParseCommandLine({"task", "add", "remind", "--version"}).taskArguments,
              QStringList({"add", "remind", "--version"}));
}

TEST(CommandLine, TextsInBothLanguages) {
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        const QString help = CommandLineHelp(chinese);
        for (const char* word :
             {"orbalume", "ss", "--backup", "--help", "--version", "-platform", "task"})
            EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
        EXPECT_TRUE(help.endsWith(u'\n'));

        const TCommandLine bad = ParseCommandLine({"--frob"});
        const QString error = CommandLineError(bad, chinese);
        const QStringList lines = error.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << error.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("orbalume")));
        EXPECT_TRUE(lines[0].contains(QLatin1String("--frob")));
        EXPECT_TRUE(lines[1].contains(QLatin1String("orbalume --help")));
    }
    EXPECT_NE(CommandLineHelp(true), CommandLineHelp(false));
    EXPECT_TRUE(CommandLineVersion().startsWith(QLatin1String("orbalume ")));
}

// Terminal columns of a text: a Chinese character takes two.
int Columns(const QString& text) {
    int columns = 0;
    for (const QChar c : text) columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}

TEST(CommandLine, HelpDescriptionsStartInOneColumn) {
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        const QStringList lines = CommandLineHelp(chinese).split(u'\n');
        int options = 0;
        for (const QString& line : lines) {
            if (!line.startsWith(QLatin1String("  "))) continue;
            // An option, then two blanks or more, then its description; or
            // a description continued on a line of its own.
            const qsizetype first = line.indexOf(QRegularExpression(QStringLiteral("\\S")));
            const qsizetype gap = line.indexOf(QLatin1String("  "), first);
            qsizetype text = first;
            if (first < 21 && gap > 0) {
                ++options;
                text = line.indexOf(QRegularExpression(QStringLiteral("\\S")), gap);
                if (text < 0) continue; // the option alone, its description below
            } else if (first < 21) {
                ++options;
                continue; // an option whose description follows on the next line
            }
            EXPECT_EQ(Columns(line.left(text)), 21) << line.toStdString();
        }
        EXPECT_EQ(options, 5);
    }
}

} // namespace
