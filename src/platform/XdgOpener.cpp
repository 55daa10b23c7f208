/*
 * Chooses the program that opens a document or web address by reading mimeapps.list files and
 * desktop entries in the XDG folders. Command turns the document into a single argument and a list
 * of MIME types, asks DefaultApplication for a matching desktop entry, and expands that entry's
 * Exec line. Open runs the result through the given IProgramRunner. Whenever no entry applies, or
 * the chosen program fails to start, the command falls back to xdg-open with the same argument.
 * The folders come from TXdgDirs, which can be filled directly instead of read from the
 * environment.
 */
#include "XdgOpener.h"

#include "DesktopEntry.h"
#include "ProgramRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString kXdgOpen = QStringLiteral("xdg-open");
const QString kEntryGroup = QStringLiteral("Desktop Entry");

// An absolute path from the environment, else the fallback. Relative paths
// are invalid in the XDG variables and are ignored.
QString EnvDir(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    // cleanPath normalises the value, e.g. "/home/u/.config/" becomes "/home/u/.config".
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

QStringList EnvDirList(const char* name, const QStringList& fallback) {
    QStringList dirs;
    for (const QString& d : qEnvironmentVariable(name).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d)) dirs << QDir::cleanPath(d);
    // The fallback also applies when the variable is set but holds no absolute entry, e.g. "a:b".
    return dirs.isEmpty() ? fallback : dirs;
}

// A desktop id names a file inside an applications folder: a plain
// "name.desktop", never a path.
bool IsValidDesktopId(const QString& id) {
    // The size check rejects a bare ".desktop"; the slash and leading-dot checks keep the id from
    // naming a path or a hidden file.
    return id.endsWith(QLatin1String(".desktop")) && id.size() > 8 && !id.contains(u'/') &&
           !id.startsWith(u'.');
}

bool IsTrue(const QString& value) {
    // Only the exact word counts: "1" or "True" read as false.
    return value.trimmed() == QLatin1String("true");
}

// A web address for the browser: as written when it has a scheme, else read
// the way a browser's address bar reads it.
QString BrowserAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1) return trimmed;
    return QUrl::fromUserInput(trimmed).toString(QUrl::FullyEncoded);
}

} // namespace

TXdgDirs TXdgDirs::FromEnvironment() {
    TXdgDirs dirs;
    const QString home = QDir::homePath();
    dirs.configHome = EnvDir("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    dirs.configDirs = EnvDirList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    dirs.dataHome = EnvDir("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    dirs.dataDirs = EnvDirList("XDG_DATA_DIRS",
                               {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (const QString& d :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        dirs.desktops << d.toLower();
    return dirs;
}

QStringList TXdgDirs::MimeAppsLists() const {
    QStringList folders;
    // The folder order sets precedence: user config, system config, then the user's and the
    // system's applications folders.
    if (!configHome.isEmpty()) folders << configHome;
    folders << configDirs;
    if (!dataHome.isEmpty()) folders << dataHome + QStringLiteral("/applications");
    for (const QString& d : dataDirs) folders << d + QStringLiteral("/applications");
    QStringList lists;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            if (!desktop.contains(u'/'))
                lists << folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
        lists << folder + QStringLiteral("/mimeapps.list");
    }
    return lists;
}

QStringList TXdgDirs::ApplicationDirs() const {
    QStringList folders;
    // The user's folder comes first, so the user's entries shadow the system's.
    if (!dataHome.isEmpty()) folders << dataHome + QStringLiteral("/applications");
    for (const QString& d : dataDirs) folders << d + QStringLiteral("/applications");
    return folders;
}

TXdgOpener::TXdgOpener(IProgramRunner& runner, TXdgDirs dirs)
    : m_runner(runner), m_dirs(std::move(dirs)) {}

QString TXdgOpener::FindDesktopFile(const QString& desktopId) const {
    // "vendor-app.desktop" may also live as "vendor/app.desktop": every dash
    // may stand for a sub-folder. Ids with many dashes only get the plain try.
    QList<qsizetype> dashes;
    for (qsizetype i = 0; i < desktopId.size(); ++i)
        if (desktopId[i] == u'-') dashes << i;
    // Example: "org-foo-bar.desktop" has 2 dashes and so 4 variants: org-foo-bar, org/foo-bar,
    // org-foo/bar and org/foo/bar. Above 6 dashes only the id as written is tried, capping the
    // search at 64 lookups per folder.
    const int variants = dashes.size() <= 6 ? 1 << dashes.size() : 1;
    for (const QString& folder : m_dirs.ApplicationDirs()) {
        // Mask 0 is the unchanged id, so within each folder the flat name is tried first.
        for (int mask = 0; mask < variants; ++mask) {
            QString relative = desktopId;
            for (int b = 0; b < dashes.size(); ++b)
                if (mask & (1 << b)) relative[dashes[b]] = u'/';
            const QString path = folder + u'/' + relative;
            if (QFileInfo(path).isFile()) return path;
        }
    }
    return {};
}

std::optional<TDesktopApp> TXdgOpener::LoadApplication(const QString& desktopId) const {
    if (!IsValidDesktopId(desktopId)) return std::nullopt;
    // The first file found decides, so a user's Hidden=true copy hides the
    // system's application.
    const QString path = FindDesktopFile(desktopId);
    if (path.isEmpty()) return std::nullopt;
    const TKeyFile file = TKeyFile::Load(path);
    // Only entries of type Application can be started; any other type is refused.
    if (file.Value(kEntryGroup, QStringLiteral("Type")).trimmed() != QLatin1String("Application"))
        return std::nullopt;
    if (IsTrue(file.Value(kEntryGroup, QStringLiteral("Hidden")))) return std::nullopt;
    const QString tryExec = file.Value(kEntryGroup, QStringLiteral("TryExec")).trimmed();
    // TryExec names a program that must exist: an absolute path must be executable, and a bare
    // name is searched on PATH.
    if (!tryExec.isEmpty()) {
        const bool found = QDir::isAbsolutePath(tryExec)
                               ? QFileInfo(tryExec).isExecutable()
                               : !QStandardPaths::findExecutable(tryExec).isEmpty();
        if (!found) return std::nullopt;
    }
    TDesktopApp app;
    app.desktopFile = path;
    app.exec = file.Value(kEntryGroup, QStringLiteral("Exec")).trimmed();
    app.terminal = IsTrue(file.Value(kEntryGroup, QStringLiteral("Terminal")));
    if (app.exec.isEmpty()) return std::nullopt;
    return app;
}

std::optional<TDesktopApp> TXdgOpener::DefaultApplication(const QStringList& mimeTypes) const {
    std::vector<TKeyFile> lists;
    for (const QString& path : m_dirs.MimeAppsLists())
        if (QFileInfo(path).isFile()) lists.push_back(TKeyFile::Load(path));

    static const QString kDefault = QStringLiteral("Default Applications");
    static const QString kAdded = QStringLiteral("Added Associations");
    static const QString kRemoved = QStringLiteral("Removed Associations");
    // Default Applications for every MIME type are tried before any Added Association. The exact
    // type comes first in mimeTypes, so a default for the exact type wins, and even a default for
    // a parent type beats an addition for the exact type. An id that does not load is passed over.
    for (const QString& mime : mimeTypes)
        for (const TKeyFile& list : lists)
            for (const QString& id : list.List(kDefault, mime))
                if (auto app = LoadApplication(id)) return app;

    for (const QString& mime : mimeTypes) {
        // A removal hides the association in its own list and in every list
        // of lower precedence.
        QSet<QString> removed;
        // The removed set starts empty for each type and grows as the lists are walked in
        // precedence order, so a removal cannot cancel an addition found in a list above it.
        for (const TKeyFile& list : lists) {
            for (const QString& id : list.List(kRemoved, mime)) removed.insert(id);
            for (const QString& id : list.List(kAdded, mime))
                if (!removed.contains(id))
                    if (auto app = LoadApplication(id)) return app;
        }
    }
    return std::nullopt;
}

QString TXdgOpener::DocumentArgument(const QString& document, bool browser,
                                     QStringList& mimeTypes) const {
    // Blank input gives no argument, and so no command at all.
    if (document.trimmed().isEmpty()) return {};
    QString argument;
    if (browser) {
        argument = BrowserAddress(document);
        // Every browser address is routed through the http scheme handler, whatever its own
        // scheme.
        mimeTypes << QStringLiteral("x-scheme-handler/http");
    } else {
        const QUrl url(document, QUrl::StrictMode);
        const bool exists = QFileInfo::exists(document);
        // An existing file wins over a URL reading. "mailto:x" that is no file goes to
        // "x-scheme-handler/mailto", while a file URL becomes a local path.
        if (!exists && url.isValid() && url.scheme().size() > 1 && !url.isLocalFile()) {
            argument = document;
            mimeTypes << QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
        } else {
            const QString path = !exists && url.isLocalFile() ? url.toLocalFile() : document;
            // Absolute, so a name starting with "-" never reads as an option.
            argument = QFileInfo(path).absoluteFilePath();
            const QMimeDatabase db;
            const QMimeType type = db.mimeTypeForFile(argument);
            // The aliases and all ancestors extend the search, so an application registered only
            // for a parent type such as text/plain can still be found.
            if (type.isValid()) mimeTypes << type.name() << type.aliases() << type.allAncestors();
        }
    }
    // An option-like argument could change what the program does.
    if (argument.startsWith(u'-')) return {};
    return argument;
}

QStringList TXdgOpener::Command(const QString& document, bool browser) const {
    QStringList mimeTypes;
    const QString argument = DocumentArgument(document, browser, mimeTypes);
    if (argument.isEmpty()) return {};
    if (const auto app = DefaultApplication(mimeTypes)) {
        // An Exec line that does not expand falls through to xdg-open.
        if (auto command = ExpandExec(app->exec, argument)) {
            // A terminal program needs a terminal around it; Debian provides
            // the user's choice as x-terminal-emulator.
            if (app->terminal)
                return QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} +
                       *command;
            return *command;
        }
    }
    return {kXdgOpen, argument};
}

qint64 TXdgOpener::Open(const QString& document, bool browser) {
    const QStringList command = Command(document, browser);
    if (command.isEmpty()) return 0;
    qint64 pid = m_runner.StartDetached(command.first(), command.mid(1));
    // The retry is made only when the first attempt was not already xdg-open, so xdg-open is never
    // started twice; DocumentArgument gets the same input and gives the same argument.
    if (pid == 0 && command.first() != kXdgOpen) {
        // The default application is registered but does not start.
        QStringList mimeTypes;
        pid = m_runner.StartDetached(kXdgOpen, {DocumentArgument(document, browser, mimeTypes)});
    }
    return pid;
}
