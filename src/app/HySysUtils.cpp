/*
 * Implements the system facts and actions of HySysUtils.h on Linux. Facts come from Qt's system
 * information and from fixed paths. Every action (dialogs, processes, starting programs, key
 * state) reaches the system through the services that SysServices() hands out. A program is
 * started by first resolving the file or command line into a program and its arguments; folders
 * and files that cannot run go to the desktop opener instead. The autostart helpers write the
 * entry into AutostartFolder() and also remove the entry stored under the older name.
 */
#include "HySysUtils.h"

#include "Autostart.h"
#include "HyDataTable.h"
#include "KeyboardState.h"
#include "ProcessList.h"
#include "ProgramRunner.h"
#include "ShellSplit.h"
#include "SysServices.h"
#include "UserDialogs.h"
#include "XdgOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

// --- Facts about the system ---

QString WindowsVersionText() {
    return QSysInfo::kernelVersion();
}

int WindowsMajorVersion() {
    return 6;
}

bool Is64BitWindows() {
    const QString arch = QSysInfo::currentCpuArchitecture();
    // Any architecture name containing 64 counts, such as x86_64 or arm64, and so does s390x,
    // whose name contains no 64.
    return arch.contains(QLatin1String("64")) || arch == QLatin1String("s390x");
}

QString WindowsFolder() {
    return QStringLiteral("/usr/");
}

QChar SystemDrive() {
    // This is the first character of "/usr/", so it is always '/'.
    return WindowsFolder().at(0);
}

QString SystemFolder() {
    return QStringLiteral("/usr/bin/");
}

QString SystemTempFolder() {
    QString folder = QDir::tempPath();
    // The slash is added only when it is missing, so a temporary path of "/" stays "/".
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString StartupFolder() {
    return AutostartFolder() + u'/';
}

QString ProgramFileVersion(const QString& fileName) {
    // Without an application object there is no program path and no version to compare.
    if (!QCoreApplication::instance()) return {};
    const QString file = QFileInfo(fileName).canonicalFilePath();
    if (file.isEmpty()) return {};
    // Canonical paths are compared so that a link to the program, such as the installed command,
    // matches its target.
    if (file != QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()) return {};
    return QCoreApplication::applicationVersion();
}

std::unique_ptr<TDataTable> ProcessList() {
    // Column 0 is a text column so that any name survives as one cell.
    auto table = std::make_unique<TDataTable>(QString(), HyColumns({0}));
    const auto processes = SysServices().processes->Processes();
    // When the service gives no list, the caller gets an empty table instead of a failure.
    if (!processes) return table;
    // Rows are added as one batch between BeginUpdate and EndUpdate. SetModified(false) keeps the
    // new table from counting as changed.
    table->BeginUpdate();
    for (const TProcessEntry& process : *processes) {
        auto row = std::make_unique<TRow>();
        row->Add(process.name);
        row->AddInteger(process.pid);
        table->AddRow(std::move(row));
    }
    table->EndUpdate(cmRowBatchAdd);
    table->SetModified(false);
    return table;
}

// --- Actions ---

void InformationBox(const QString& text, const QString& caption) {
    if (IUserDialogs* dialogs = SysServices().dialogs) dialogs->InformationBox(text, caption);
}

void AllowMessages() {}

std::optional<TProgramCall> ResolveProgram(const QString& program) {
    if (program.isEmpty()) return std::nullopt;
    // An existing path is taken whole, so a file name that contains spaces is not split into
    // words.
    if (QFileInfo::exists(program)) return TProgramCall{program, {}};
    // Not a file: a command line, its first word the program.
    const auto words = SplitCommandLine(program, true);
    // SplitCommandLine gives none for broken quoting. An empty first word, as from a quoted empty
    // string, names no program.
    if (!words || words->isEmpty() || words->first().isEmpty()) return std::nullopt;
    TProgramCall call{words->first(), words->mid(1)};
    if (!call.program.contains(u'/')) {
        // A bare name is looked up on PATH, as a shell would.
        call.program = QStandardPaths::findExecutable(call.program);
        if (call.program.isEmpty()) return std::nullopt;
    }
    return call;
}

qint64 RunProgram(const QString& file, const QString& parameters) {
    if (file.isEmpty()) return 0;
    const auto arguments = SplitCommandLine(parameters, true);
    if (!arguments) return 0;
    IProgramRunner& runner = *SysServices().runner;
    const QFileInfo info(file);
    // Example: a folder, or a text file without execute permission, goes to the opener. An
    // executable file or a path that names nothing falls through to the start below.
    if (info.isDir() || (info.isFile() && !info.isExecutable()))
        return TXdgOpener(runner, TXdgDirs::FromEnvironment()).Open(file, false);
    // A path that names nothing is still handed over: the start then fails.
    const std::optional<TProgramCall> call = ResolveProgram(file);
    // Nothing was resolved (broken quoting, or a bare name not found on PATH). A path with a slash
    // is still started whole so that the runner reports the failure; a bare name starts nothing
    // and gives 0.
    if (!call) return file.contains(u'/') ? runner.StartDetached(file, *arguments) : 0;
    // The words of the file itself, when it was a command line, come first, then the split
    // parameters.
    return runner.StartDetached(call->program, call->arguments + *arguments);
}

bool OpenWithAssociatedProgram(const QString& document, bool browser) {
    // The opener returns a process id, and any id other than 0 means a program started.
    return TXdgOpener(*SysServices().runner, TXdgDirs::FromEnvironment()).Open(document, browser) !=
           0;
}

QString ShortcutPath() {
    return QDir(AutostartFolder()).filePath(QStringLiteral(ORBALUME_APP_ID ".desktop"));
}

QString OldShortcutPath(const QString& name) {
    return AutostartEntryPath(AutostartFolder(), name);
}

bool CreateShortcut(const QString& target, const QString& arguments, const QString& name) {
    const auto words = SplitCommandLine(arguments);
    if (!words || target.isEmpty()) return false;
    const QString path = ShortcutPath();
    if (path.isEmpty()) return false;
    const QFileInfo info(target);
    // The working folder is the program's own folder, also when the target
    // is a link to it (the installed command).
    const QString canonical = info.canonicalFilePath();
    // Example: the target /usr/bin/orbalume, a link to /usr/lib/orbalume/orbalume, gives the
    // folder /usr/lib/orbalume. A target that does not exist has no canonical path, so it keeps
    // its own folder.
    const QString folder =
        canonical.isEmpty() ? info.absolutePath() : QFileInfo(canonical).absolutePath();
    return WriteAutostartEntry(path, name, info.absoluteFilePath(), *words, folder);
}

bool RemoveShortcut(const QString& name) {
    // The entry under the old name is removed first and its result is ignored, so only the current
    // entry decides the return value.
    RemoveAutostartEntry(OldShortcutPath(name));
    return RemoveAutostartEntry(ShortcutPath());
}

bool CtrlDown() {
    const IKeyboardState* keyboard = SysServices().keyboard;
    // When there is no keyboard service, the key counts as up.
    return keyboard && keyboard->CtrlDown();
}

bool ShiftDown() {
    const IKeyboardState* keyboard = SysServices().keyboard;
    return keyboard && keyboard->ShiftDown();
}
