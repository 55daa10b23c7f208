/*
 * Writes, moves and removes XDG autostart entries. AutostartEntryPath turns a name into a .desktop
 * path inside the folder. WriteAutostartEntry builds the key-file text and saves it atomically
 * through QSaveFile. MoveAutostartEntry reads an existing entry back, splits its Exec into program
 * and arguments, rewrites it at the new path through WriteAutostartEntry, and only then deletes
 * the old file with RemoveAutostartEntry.
 */
#include "Autostart.h"

#include "DesktopEntry.h"
#include "ShellSplit.h"
#include "XdgOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString AutostartFolder() {
    return TXdgDirs::FromEnvironment().configHome + QStringLiteral("/autostart");
}

QString AutostartEntryPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return {};
    QString base = name;
    // The extension belongs to the last part of the name; a name starting
    // with "." has none.
    const qsizetype slash = base.lastIndexOf(u'/');
    const qsizetype dot = base.lastIndexOf(u'.');
    // Examples: "app.sh" has dot 3 and slash -1, so it becomes "app". In ".hidden" the dot is at
    // 0, which is not greater than 0, so the name is kept. "dir/.x" has dot 4 and slash 3, so it
    // is kept and then becomes "dir_.x.desktop".
    if (dot > slash + 1) base.truncate(dot);
    base.replace(u'/', u'_');
    // Only an empty name reaches this: a kept leading dot always leaves at least one character.
    if (base.isEmpty()) return {};
    return QDir(folder).filePath(base + QStringLiteral(".desktop"));
}

namespace {

// The Exec value of an entry. Desktop launchers look the program up before
// they turn "%%" back into "%", so a program whose path holds "%" would never
// start: such a program is run through the shell, which gets the path as an
// argument (where "%%" is expanded as the rules say).
QString AutostartExec(const QString& program, const QStringList& arguments) {
    if (!program.contains(u'%')) return BuildExec(program, arguments);
    // In the sh -c script, $0 is the program and "$@" holds the arguments. Each is passed as one
    // word, unchanged, with no second round of shell parsing.
    QStringList words{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\""), program};
    words += arguments;
    return BuildExec(QStringLiteral("/bin/sh"), words);
}

} // namespace

bool WriteAutostartEntry(const QString& path, const QString& name, const QString& program,
                         const QStringList& arguments, const QString& workingFolder,
                         TAutostartChoice choice) {
    if (path.isEmpty() || program.isEmpty()) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + EscapeKeyFileValue(name) + u'\n';
    text += QStringLiteral("Exec=") + EscapeKeyFileValue(AutostartExec(program, arguments)) + u'\n';
    text += QStringLiteral("TryExec=") + EscapeKeyFileValue(program) + u'\n';
    text += QStringLiteral("Icon=" ORBALUME_APP_ID "\n");
    if (!workingFolder.isEmpty())
        text += QStringLiteral("Path=") + EscapeKeyFileValue(workingFolder) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    if (choice.hidden) text += QStringLiteral("Hidden=true\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=") +
            (choice.enabled ? QStringLiteral("true\n") : QStringLiteral("false\n"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    // A short write is cancelled, so any entry already at `path` stays as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool MoveAutostartEntry(const QString& from, const QString& to) {
    if (from.isEmpty() || to.isEmpty() || from == to || !QFileInfo(from).isFile()) return false;
    // The existing target is left untouched. The result depends only on whether the old file could
    // be removed.
    if (QFileInfo::exists(to)) return RemoveAutostartEntry(from);
    const QString group = QStringLiteral("Desktop Entry");
    const TKeyFile entry = TKeyFile::Load(from);
    const auto words = SplitCommandLine(entry.Value(group, QStringLiteral("Exec")));
    // A missing group, an Exec that does not split, or an empty Exec gives false, and the old file
    // stays.
    if (!entry.HasGroup(group) || !words || words->isEmpty()) return false;
    const auto isTrue = [&](const char* key) {
        return entry.Value(group, QLatin1String(key)).trimmed() == QLatin1String("true");
    };
    const auto isFalse = [&](const char* key) {
        return entry.Value(group, QLatin1String(key)).trimmed() == QLatin1String("false");
    };
    TAutostartChoice choice;
    choice.hidden = isTrue("Hidden");
    // Only an explicit "true" hides the entry and only an explicit "false" disables it. A missing
    // or other value keeps the defaults.
    choice.enabled = !isFalse("X-GNOME-Autostart-enabled");
    QString name = entry.Value(group, QStringLiteral("Name"));
    if (name.isEmpty()) name = QFileInfo(from).completeBaseName();
    // The first Exec word becomes the program and the rest become its arguments.
    if (!WriteAutostartEntry(to, name, words->first(), words->mid(1),
                             entry.Value(group, QStringLiteral("Path")), choice))
        return false;
    return RemoveAutostartEntry(from);
}

bool RemoveAutostartEntry(const QString& path) {
    if (path.isEmpty()) return false;
    // The result of remove is not used. Success means nothing is left at the path, including a
    // dangling link, which exists() alone would not report.
    QFile::remove(path);
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}
