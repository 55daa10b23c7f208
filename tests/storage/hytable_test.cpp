// The hytable tool run as a user runs it: a separate process, bytes on stdout.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Result of one run. exitCode is the tool's own exit code only when the process exited normally; a
// crash or kill is reported as -1, so it can never pass as success (0) or as a usage error (2).
struct Result {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Starts the built tool (HYTABLE_EXE) with `args`, feeds `input` to its standard input, waits up
// to 30 seconds, then collects everything it wrote to stdout and stderr.
Result Hytable(const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess p;
    p.start(QStringLiteral(HYTABLE_EXE), args);
    p.write(input);
    // Closing stdin gives the tool end of input; a command that reads its table from stdin, such
    // as write, would otherwise block until the 30-second wait ran out.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QString TestData(const QString& name) {
    return QStringLiteral(ORBALUME_TESTDATA) + u'/' + name;
}

// A file that cannot be opened reads as an empty array, so a missing golden file fails against any
// non-empty output.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Output is compared byte for byte. Config.db is read with checksums on. Timers.dat is read with
// the name from its .key file.
TEST(Hytable, DumpsGoldenFilesExactly) {
    Result config = Hytable({"dump", TestData("Config.db"), "--check-bytes"});
    EXPECT_EQ(config.exitCode, 0);
    EXPECT_EQ(config.out, ReadAll(TestData("Config.db.txt")));

    // trimmed() drops the key file's trailing newline, which would otherwise become part of the
    // name.
    const QString key = QString::fromUtf8(ReadAll(TestData("Timers.dat.key")).trimmed());
    Result timers = Hytable({"dump", TestData("Timers.dat"), "--name", key});
    EXPECT_EQ(timers.exitCode, 0);
    EXPECT_EQ(timers.out, ReadAll(TestData("Timers.dat.txt")));
}

TEST(Hytable, WriteThenDump) {
    QTemporaryDir dir;
    const QString file = dir.filePath("x.db");
    // A header and two rows, one cell holding non-ASCII characters, so the round trip also checks
    // the UTF-8 encoding.
    const QByteArray text = QString::fromUtf8("#a,b#1,提醒|2,").toUtf8();
    // write reads the table from stdin. The later dump must pass the same --name and --check-bytes
    // to get the text back.
    EXPECT_EQ(Hytable({"write", file, "--name", "n", "--check-bytes"}, text).exitCode, 0);
    Result back = Hytable({"dump", file, "--name", "n", "--check-bytes"});
    EXPECT_EQ(back.exitCode, 0);
    EXPECT_EQ(back.out, text);
    // The wrong key reads as one row of one empty cell, written as nothing.
    EXPECT_EQ(Hytable({"dump", file, "--check-bytes"}).out, "#,,,,,,,,,#");
}

// decrypt-text is given only the password, not the cipher or hash numbers used to encrypt.
TEST(Hytable, RecordsAndKeys) {
    EXPECT_EQ(Hytable({"hash", "2", "a"}).out, "0A04B971B03DA607CE6C455184037B660CA89F78");
    EXPECT_EQ(Hytable({"namekey", "a"}).out, "G0c=");
    Result enc = Hytable({"encrypt-text", "--cipher", "1", "--hash", "2", "--pass", "p", "你好"});
    // ASSERT stops the test here, so a failed encrypt does not feed its output into decrypt-text.
    ASSERT_EQ(enc.exitCode, 0);
    EXPECT_EQ(Hytable({"decrypt-text", "--pass", "p", QString::fromUtf8(enc.out)}).out,
              QString::fromUtf8("你好").toUtf8());
}

// Exit code 2 marks bad usage and 1 a command that failed at run time. Every case must write
// something to stderr.
TEST(Hytable, ErrorsAndUsage) {
    struct Case {
        QStringList args;
        int exitCode;
        int errLines; // 0: any number
    };
    const Case cases[] = {
        {{}, 2, 0},
        {{"frobnicate"}, 2, 2},
        {{"--bogus"}, 2, 2},
        {{"dump"}, 2, 2},
        {{"dump", "x", "--bogus"}, 2, 2},
        {{"hash", "9", "a"}, 2, 2},
        {{"encrypt-text", "--cipher", "1", "t"}, 2, 2},
        {{"dump", "/nonexistent/Config.db"}, 1, 1},
        {{"dump", "/"}, 1, 1},
        {{"decrypt-stream", "/nonexistent"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Result r = Hytable(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_FALSE(r.err.isEmpty());
        if (c.errLines > 0) {
            EXPECT_EQ(r.err.count('\n'), c.errLines) << r.err.toStdString();
        }
        // Usage errors of two lines must point to the help. The no-argument case (errLines 0)
        // prints the usage instead and is left out.
        if (c.exitCode == 2 && c.errLines == 2) {
            EXPECT_TRUE(r.err.contains("hytable --help"));
        }
    }
    // Without arguments the commands are listed.
    EXPECT_TRUE(Hytable({}).err.contains("usage: hytable dump"));
}

TEST(Hytable, HelpAndVersionGoToStandardOutput) {
    const Result help = Hytable({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: hytable dump")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("hytable audio-info"));
    EXPECT_TRUE(help.err.isEmpty());
    const Result version = Hytable({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The pattern wants a space before the version after further text: "hytable x 2.10.3" plus
    // newline passes, "hytable 2.10.3" fails.
    EXPECT_TRUE(QString::fromUtf8(version.out)
                    .contains(QRegularExpression("^hytable .* \\d+\\.\\d+\\.\\d+\\n$")))
        << version.out.toStdString();
}
