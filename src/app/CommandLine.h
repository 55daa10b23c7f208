#pragma once
// The program's command line: its own options (help, version, backup), the
// autostart argument "ss", and the standard options of Qt, which pass
// through to the application object untouched.

#include <QString>
#include <QStringList>

struct TCommandLine {
    enum class TAction {
        Run,     // start the program (possibly with "ss")
        Help,    // print the help text, exit 0
        Version, // print the version text, exit 0
        Backup,  // write a backup of all data into `backupFolder`
        Task,    // "task ...": a task command with `taskArguments`
        Error,   // print `error` and the help hint, exit 2
    };
    enum class TError {
        None,
        UnknownOption,      // `argument` is the option
        MissingFolder,      // `argument` is the option that needs it
        UnexpectedArgument, // `argument` is the argument
    };
    TAction action = TAction::Run;
    QString backupFolder;
    QStringList taskArguments; // the arguments after "task"
    TError error = TError::None;
    QString argument;
};

// Reads the arguments after the program name. "task" as the first argument
// makes the rest a task command. Otherwise the first help or version
// option decides; an unknown option or argument is an error. Qt's options
// (for example "-platform offscreen", "--style=Fusion") are accepted and
// left for the application object.
TCommandLine ParseCommandLine(const QStringList& arguments);

// Whether the help and error texts are Chinese: the user's locale names the
// Chinese code page, as the first start decides the interface language.
// Reads only the environment.
bool CommandLineChinese();

// The texts printed for the actions, each ending with a line break.
QString CommandLineHelp(bool chinese);
QString CommandLineVersion();
// The error line with the program name, followed by the hint to --help.
QString CommandLineError(const TCommandLine& line, bool chinese);
