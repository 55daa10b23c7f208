/*
 * Turns the program's arguments into one TCommandLine action, and builds its help, version and
 * error texts. A leading "task" passes every remaining argument on untouched. Otherwise arguments
 * are scanned left to right: --help, -h or --version return at once, --backup records a folder,
 * and Qt's own options are skipped so that Qt can take them. Any other dash argument or bare word
 * stops the scan with an error that names it. The caller chooses the text language;
 * CommandLineChinese derives it from whether the system locale maps to code page 936.
 */
#include "CommandLine.h"

#include "Global.h"
#include "HyMsgText.h"
#include "Settings.h"

namespace {

// Message group of the command-line texts.
constexpr int kGroup = 17;
// Entry 0 of the group is the help text; entries 1 to 3 are the error messages and entry 4 is the
// line printed after each error.
constexpr int kHelpEntry = 0;

// Qt's own options (QGuiApplication, QApplication and the X11 platform):
// those followed by a value, and plain switches. Qt takes them with one
// dash or two.
const char* const kQtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "geometry", "qwindowicon",        "qwindowtitle",  "title",  "session",
    "style",    "stylesheet",         "display",       "name",   "visual",
};
// Switches take no value; the joined forms are matched in IsQtSwitch, because "-style=x" carries
// its value inside one argument.
const char* const kQtSwitches[] = {"reverse", "widgetcount", "nograb",
                                   "dograb",  "sync",        "testability"};
// Options Qt also takes in the form "-name=value".
const char* const kQtJoinedOptions[] = {"style", "stylesheet", "qmljsdebugger"};

// The option's name without its one or two leading dashes.
QString QtName(const QString& argument) {
    // "--x" and "-x" both give "x"; "---x" gives "-x", which matches no list.
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

bool IsQtValueOption(const QString& name) {
    for (const char* option : kQtValueOptions)
        if (name == QLatin1String(option)) return true;
    return false;
}

// A bare "-style" fails the joined test here and is caught by IsQtValueOption instead.
bool IsQtSwitch(const QString& name) {
    for (const char* option : kQtSwitches)
        if (name == QLatin1String(option)) return true;
    for (const char* option : kQtJoinedOptions)
        if (name.startsWith(QLatin1String(option) + u'=')) return true;
    return false;
}

// A fresh line, so a folder gathered earlier does not survive into the error.
TCommandLine Failure(TCommandLine::TError error, const QString& argument) {
    TCommandLine line;
    line.action = TCommandLine::TAction::Error;
    line.error = error;
    line.argument = argument;
    return line;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
    using A = TCommandLine::TAction;
    using E = TCommandLine::TError;
    TCommandLine line;
    // "task" counts only as the first argument; anywhere else it is an unexpected argument.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("task")) {
        line.action = A::Task;
        line.taskArguments = arguments.mid(1);
        return line;
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Any earlier --backup is discarded: "--backup /x --help" gives Help, but "foo --help"
            // stops at "foo" first.
            line = {};
            line.action = A::Help;
            return line;
        }
        if (a == QLatin1String("--version")) {
            line = {};
            line.action = A::Version;
            return line;
        }
        if (a == QLatin1String("--backup")) {
            // Any non-empty next argument is taken as the folder, so "--backup --help" backs up
            // into a folder named "--help"; a later --backup replaces an earlier one.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return Failure(E::MissingFolder, a);
            line.action = A::Backup;
            line.backupFolder = arguments[++i];
            continue;
        }
        if (a.startsWith(QLatin1String("--backup="))) {
            // Skips the 9 characters of "--backup=".
            line.backupFolder = a.mid(9);
            if (line.backupFolder.isEmpty())
                return Failure(E::MissingFolder, QStringLiteral("--backup"));
            line.action = A::Backup;
            continue;
        }
        if (a == QLatin1String("ss")) continue;
        // A lone "-" is not an option and ends up as an unexpected argument.
        if (a.size() > 1 && a.startsWith(u'-')) {
            const QString name = QtName(a);
            if (IsQtSwitch(name)) continue;
            if (IsQtValueOption(name)) {
                // Qt ignores a value option at the very end; so do we.
                ++i;
                continue;
            }
            return Failure(E::UnknownOption, a);
        }
        return Failure(E::UnexpectedArgument, a);
    }
    // With no arguments, the line keeps its default action.
    return line;
}

bool CommandLineChinese() {
    const TSystemFacts facts = ReadSystemFacts();
    return AnsiCodePageForLocale(facts.localeName, facts.localeCodeset) == 936;
}

QString CommandLineHelp(bool chinese) {
    return LookupMsgText(MsgTable(), chinese ? HyLanguageChinese : HyLanguageEnglish, kGroup,
                         kHelpEntry);
}

QString CommandLineVersion() {
    return QStringLiteral("orbalume (Quintor Orbalume) ") + QStringLiteral(ORBALUME_VERSION) +
           u'\n';
}

QString CommandLineError(const TCommandLine& line, bool chinese) {
    using E = TCommandLine::TError;
    int entry = 0;
    switch (line.error) {
    case E::None:
        return {};
    case E::UnknownOption:
        entry = 1;
        break;
    case E::MissingFolder:
        entry = 2;
        break;
    case E::UnexpectedArgument:
        entry = 3;
        break;
    }
    const int language = chinese ? HyLanguageChinese : HyLanguageEnglish;
    // The argument is put into the error entry, and the closing entry follows on its own line;
    // each line ends with a newline.
    return LookupMsgText(MsgTable(), language, kGroup, entry).arg(line.argument) + u'\n' +
           LookupMsgText(MsgTable(), language, kGroup, 4) + u'\n';
}
