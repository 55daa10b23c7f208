// hytable: inspection tool for the program's data files and records.
//
// Exit codes: 0 success, 1 a file could not be read or written, 2 usage error.

#include "AudioInfoCommand.h"
#include "DataBackup.h"
#include "Global.h"
#include "HyCrypUtils.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A command-line tool for the program's data files. main answers --help and --version itself, then
// Run picks a command by argv[1], and Parse splits the remaining arguments into positional ones
// and the value options that command accepts. Each command reads its input and writes bytes to
// standard output through Print, returning 0. Read and write failures go through Fail and end with
// exit code 1. Argument faults are thrown as UsageError, which main turns into exit code 2.
const char* const kUsage =
    "usage: hytable dump FILE [--name NAME] [--check-bytes]\n"
    "       hytable write FILE [--name NAME] [--check-bytes]   (table text on stdin)\n"
    "       hytable hash SELECTOR TEXT\n"
    "       hytable namekey NAME\n"
    "       hytable encrypt-text --cipher C --hash H [--pass P] TEXT\n"
    "       hytable decrypt-text [--pass P] RECORD\n"
    "       hytable decrypt-stream [--pass P] FILE\n"
    "       hytable messages [FILE]   (the compiled-in message table, or a packed FILE)\n"
    "       hytable audio-info FILE [--code-page N]\n"
    "       hytable backup-list FILE [--password P]   (checks the whole backup)\n"
    "       hytable --help | --version\n";

// Thrown for any fault in the command line; main catches it, prints the message and exits with 2.
struct UsageError {
    std::string message;
};

// options keeps only the last value of a repeated option, because each one assigns over the map
// entry.
struct Arguments {
    std::vector<QString> positional;
    std::map<std::string, QString> options;
    bool checkBytes = false;
};

// Splits the arguments after the command into positional ones and the
// options this command accepts.
Arguments Parse(int argc, char* argv[], std::initializer_list<const char*> valueOptions,
                bool allowCheckBytes) {
    Arguments args;
    // Starts at 2, because argv[0] is the program and argv[1] the command Run has already matched.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // For a command that does not allow it, --check-bytes falls through and is refused below
        // as an unknown option.
        if (a == "--check-bytes" && allowCheckBytes) {
            args.checkBytes = true;
            continue;
        }
        bool matched = false;
        for (const char* option : valueOptions) {
            if (a == option) {
                // A value option given last has nothing to take: 'hytable dump F --name' ends with
                // '--name needs a value'.
                if (i + 1 >= argc) throw UsageError{a + " needs a value"};
                // The next argument is taken as the value even if it starts with dashes, so
                // '--pass --x' sets the password to '--x'.
                args.options[a] = QString::fromUtf8(argv[++i]);
                matched = true;
                break;
            }
        }
        if (matched) continue;
        // Refuses unmatched words longer than two characters that start with '--'. A lone '--' or
        // a single-dash word such as '-x' is kept as a positional argument.
        if (a.size() > 2 && a.rfind("--", 0) == 0) throw UsageError{"unknown option " + a};
        args.positional.push_back(QString::fromUtf8(argv[i]));
    }
    return args;
}

void ExpectPositional(const Arguments& args, size_t count) {
    if (args.positional.size() != count) throw UsageError{"wrong number of arguments"};
}

// Accepts 0 through max inclusive. With max 3, '3' passes, while '4', '-1' or 'x' throw.
int Selector(const QString& text, int max, const char* what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > max) throw UsageError{std::string("bad ") + what + " selector"};
    return value;
}

// Writes the raw bytes and flushes, so output is complete even if the process ends soon after.
void Print(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Prints one prefixed line on standard error and yields 1, which the command returns through Run
// and main.
int Fail(const QString& message) {
    std::cerr << "hytable: " << message.toStdString() << '\n';
    return 1;
}

// An option that was not given reads as an empty string, so this cannot tell an absent option from
// an empty value.
QString Option(const Arguments& args, const char* name) {
    const auto it = args.options.find(name);
    return it == args.options.end() ? QString() : it->second;
}

// Checks existence and readability first, so these cases get their own message before the loader
// runs. An EFileError from loading becomes exit code 1.
int Dump(const Arguments& args) {
    ExpectPositional(args, 1);
    const QString file = args.positional[0];
    const QFileInfo info(file);
    if (!info.exists()) return Fail(file + ": no such file");
    if (!info.isFile() || !info.isReadable()) return Fail(file + ": cannot be read");
    TDataTable table(Option(args, "--name"));
    table.CheckBytes = args.checkBytes;
    try {
        table.LoadFromFile(file);
    } catch (const EFileError& e) {
        return Fail(QString::fromStdString(e.what()));
    }
    Print(table.AsUtf8(false));
    return 0;
}

int Write(const Arguments& args) {
    ExpectPositional(args, 1);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return Fail("cannot read standard input");
    const QByteArray text = input.readAll();
    TDataTable table(Option(args, "--name"));
    table.CheckBytes = args.checkBytes;
    // Going through QString replaces invalid UTF-8 sequences in the input before the table
    // receives the text.
    table.SetAsUtf8(QString::fromUtf8(text).toUtf8());
    try {
        // Only an EFileError from saving is caught here; the file is written only after the whole
        // of standard input has been read.
        table.SaveToFile(args.positional[0]);
    } catch (const EFileError& e) {
        return Fail(QString::fromStdString(e.what()));
    }
    return 0;
}

// Prints every entry as "group TAB entry TAB Chinese TAB English", group by group.
int Messages(const Arguments& args) {
    // With no argument the compiled-in table is listed; one argument names a packed file.
    if (args.positional.size() > 1) throw UsageError{"wrong number of arguments"};
    // loaded owns a table read from a file and keeps it alive while table points at it. The
    // compiled-in table is only borrowed.
    std::unique_ptr<TDataTable> loaded;
    const TDataTable* table = nullptr;
    try {
        if (args.positional.empty()) {
            table = &MsgTable();
        } else {
            QFile file(args.positional[0]);
            if (!file.open(QIODevice::ReadOnly))
                return Fail(args.positional[0] + ": " + file.errorString());
            loaded = ReadMsgTable(file);
            table = loaded.get();
        }
        // The listing is built in full and printed once, so an exception part way through prints
        // none of it.
        QByteArray out;
        for (int g = 0; g < MsgGroupCount(*table); ++g) {
            for (int n = 0; n < MsgEntryCount(*table, g); ++n) {
                const QString line =
                    QString::number(g) + u'\t' + QString::number(n) + u'\t' +
                    EscapeText(LookupMsgText(*table, HyLanguageChinese, g, n)) + u'\t' +
                    EscapeText(LookupMsgText(*table, HyLanguageEnglish, g, n)) + u'\n';
                out += line.toUtf8();
            }
        }
        Print(out);
    } catch (const std::exception& e) {
        return Fail(QStringLiteral("message table: ") + QString::fromStdString(e.what()));
    }
    return 0;
}

// Prints the audio information of a file; ID3v1 texts are decoded in the
// code page given, else in the one the locale implies.
int AudioInfo(const Arguments& args) {
    ExpectPositional(args, 1);
    int codePage = 0;
    const QString given = Option(args, "--code-page");
    if (!given.isEmpty()) {
        bool ok = false;
        codePage = given.toInt(&ok);
        // A given code page must be a positive integer; '0' or 'abc' is a usage error.
        if (!ok || codePage <= 0) throw UsageError{"bad code page"};
    } else {
        const TSystemFacts facts = ReadSystemFacts();
        codePage = AnsiCodePageForLocale(facts.localeName, facts.localeCodeset);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Passes on RunAudioInfo's result: 0 on success, 1 when the file is refused.
    return RunAudioInfo(args.positional[0], codePage, out, err);
}

// Checks a backup completely and prints one line per packed file: folder,
// name, packed size and size, separated by tabs.
int BackupList(const Arguments& args) {
    ExpectPositional(args, 1);
    const QString path = args.positional[0];
    QString digest;
    // Tested with count rather than Option, so even an empty --password value reads the trailer
    // and hashes the salt.
    if (args.options.count("--password")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return Fail(path + ": " + file.errorString());
        const TBackupReadResult trailer = ReadBackupTrailer(file);
        if (!trailer.ok) return Fail(path + ": " + trailer.error);
        // The digest of a protected backup: SHA-1 of its salt and the password.
        digest = HashText(trailer.info.salt + Option(args, "--password"), hhSha1);
    }
    // Without --password the digest stays empty. Nothing is printed unless the whole backup passes
    // the check.
    const TBackupReadResult r = ReadBackupFile(path, digest);
    if (!r.ok) return Fail(path + ": " + r.error);
    QByteArray out;
    // Only the name goes through EscapeText; the folder is written as it is.
    for (const TBackupItem& item : r.info.items)
        out += (item.folder + u'\t' + EscapeText(item.name) + u'\t' +
                QString::number(item.packedSize) + u'\t' + QString::number(item.size) + u'\n')
                   .toUtf8();
    Print(out);
    return 0;
}

// Each branch parses with only the value options its command accepts, so an option valid for one
// command is unknown to another.
int Run(int argc, char* argv[]) {
    // With no command, main prints the full usage text instead of the one-line hint.
    if (argc < 2) throw UsageError{"no command"};
    const std::string command = argv[1];
    if (command == "dump") return Dump(Parse(argc, argv, {"--name"}, true));
    if (command == "write") return Write(Parse(argc, argv, {"--name"}, true));
    if (command == "hash") {
        const Arguments args = Parse(argc, argv, {}, false);
        ExpectPositional(args, 2);
        // The first argument selects the hash and the second is the text, as in 'hytable hash 0
        // abc'.
        Print(
            HashText(args.positional[1], Selector(args.positional[0], hhSha512, "hash")).toUtf8());
        return 0;
    }
    if (command == "namekey") {
        const Arguments args = Parse(argc, argv, {}, false);
        ExpectPositional(args, 1);
        Print(NameKey(args.positional[0]).toUtf8());
        return 0;
    }
    if (command == "encrypt-text") {
        const Arguments args = Parse(argc, argv, {"--cipher", "--hash", "--pass"}, false);
        ExpectPositional(args, 1);
        // Checked first, so a missing selector gets this message rather than the 'bad selector'
        // error Selector gives for an empty value.
        if (!args.options.count("--cipher") || !args.options.count("--hash"))
            throw UsageError{"--cipher and --hash are required"};
        const int cipher = Selector(Option(args, "--cipher"), hcIdea, "cipher");
        const int hash = Selector(Option(args, "--hash"), hhSha512, "hash");
        Print(EncryptText(args.positional[0], Option(args, "--pass"), cipher, hash).toUtf8());
        return 0;
    }
    if (command == "decrypt-text") {
        const Arguments args = Parse(argc, argv, {"--pass"}, false);
        ExpectPositional(args, 1);
        // Without --pass, an empty password is passed.
        Print(DecryptText(args.positional[0], Option(args, "--pass")).toUtf8());
        return 0;
    }
    if (command == "decrypt-stream") {
        const Arguments args = Parse(argc, argv, {"--pass"}, false);
        ExpectPositional(args, 1);
        QFile file(args.positional[0]);
        if (!file.open(QIODevice::ReadOnly))
            return Fail(args.positional[0] + ": " + file.errorString());
        Print(DecryptStream(Option(args, "--pass"), file));
        return 0;
    }
    if (command == "messages") return Messages(Parse(argc, argv, {}, false));
    if (command == "backup-list") return BackupList(Parse(argc, argv, {"--password"}, false));
    if (command == "audio-info") return AudioInfo(Parse(argc, argv, {"--code-page"}, false));
    // A dash word that is no command, such as '-v', is reported as an option. '--help' with
    // further arguments also ends here, because main answers it only alone.
    if (command.size() > 1 && command[0] == '-') throw UsageError{"unknown option " + command};
    throw UsageError{"unknown command " + command};
}

} // namespace

int main(int argc, char* argv[]) {
    // --help, -h and --version are answered only when they are the sole argument.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "hytable (Quintor Orbalume) " << ORBALUME_VERSION << '\n';
        return 0;
    }
    try {
        return Run(argc, argv);
    } catch (const UsageError& e) {
        // Without arguments the list of commands is the answer; otherwise one
        // line names the fault.
        std::cerr << "hytable: " << e.message << '\n';
        if (argc < 2)
            std::cerr << kUsage;
        else
            std::cerr << "Try 'hytable --help' for more information.\n";
        // Every usage fault ends with 2, apart from the 1 that Fail gives for read and write
        // failures.
        return 2;
    }
}
