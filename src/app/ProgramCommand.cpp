/*
 * Finds the command that a desktop entry should run for this program. It also repairs an autostart
 * entry that points at a program file that is gone, or at this program by another path. Both
 * functions compare files by canonical path through SameFile, so a link to the program counts as
 * the program. RefreshAutostartEntry reads the entry with TKeyFile and splits its Exec line. It
 * then rewrites the entry through WriteAutostartEntry, keeping the old arguments and name.
 */
#include "ProgramCommand.h"

#include "Autostart.h"
#include "DesktopEntry.h"
#include "ShellSplit.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kCommandName = QStringLiteral("orbalume");
const QString kGroup = QStringLiteral("Desktop Entry");

bool SameFile(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    // An empty canonical path means the first file does not exist. That never counts as a match,
    // not even against another missing file.
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

bool IsTrue(const QString& value) {
    // Key-file values are trimmed and compared without letter case, so " True " counts as true.
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool IsFalse(const QString& value) {
    return value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString ProgramCommand(const QString& programFile) {
    const QFileInfo program(programFile);
    const QString installed =
        QDir::cleanPath(program.absolutePath() + QStringLiteral("/../../bin/") + kCommandName);
    if (SameFile(installed, programFile)) return installed;
    const QString onPath = QStandardPaths::findExecutable(kCommandName);
    if (!onPath.isEmpty() && SameFile(onPath, programFile)) return onPath;
    return program.absoluteFilePath();
}

bool RefreshAutostartEntry(const QString& path, const QString& command,
                           const QString& programFile) {
    if (path.isEmpty() || command.isEmpty() || !QFileInfo(path).isFile()) return false;
    const TKeyFile entry = TKeyFile::Load(path);
    if (!entry.HasGroup(kGroup)) return false;
    if (IsTrue(entry.Value(kGroup, QStringLiteral("Hidden"))) ||
        IsFalse(entry.Value(kGroup, QStringLiteral("X-GNOME-Autostart-enabled"))))
        return false;
    const auto words = SplitCommandLine(entry.Value(kGroup, QStringLiteral("Exec")));
    if (!words || words->isEmpty() || words->first().isEmpty()) return false;
    const QString program = words->first();
    // The entry already starts the command, so there is nothing to change.
    if (program == command) return false;

    QString target = program;
    if (!program.contains(u'/')) {
        // A bare command name runs whatever PATH finds: fine while it finds
        // something.
        target = QStandardPaths::findExecutable(program);
        // A bare name that PATH finds is left alone. When PATH finds nothing, the target stays
        // empty and counts as gone below.
        if (!target.isEmpty()) return false;
    }
    const QFileInfo info(target);
    const bool gone = target.isEmpty() || !info.isFile() || !info.isExecutable();
    // A program that is still present is rewritten only when it is this program; an entry for
    // another program is left as it is.
    if (!gone && !SameFile(target, programFile)) return false;

    QString name = entry.Value(kGroup, QStringLiteral("Name"));
    // An entry without a Name takes the name of its file without the extension.
    if (name.isEmpty()) name = QFileInfo(path).completeBaseName();
    return WriteAutostartEntry(path, name, command, words->mid(1),
                               QFileInfo(programFile).absolutePath());
}
