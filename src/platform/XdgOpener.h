#pragma once
// Opening a document or a web page with the user's default application, as
// the desktop records it: the MIME type's default application from the
// mimeapps.list files, its .desktop file's Exec line with the document put
// in, and `xdg-open` when no default application is found.

#include <QString>
#include <QStringList>

#include <optional>

class IProgramRunner;

// The XDG base folders the lookup reads (absolute paths, highest precedence
// first) and the current desktop names (lower case) for desktop-specific
// mimeapps.list files.
struct TXdgDirs {
    QString configHome;
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;
    QStringList desktops;

    // From $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME, $XDG_DATA_DIRS
    // and $XDG_CURRENT_DESKTOP with the defaults of the base-directory rules
    // (~/.config, /etc/xdg, ~/.local/share, /usr/local/share:/usr/share).
    static TXdgDirs FromEnvironment();

    // Every mimeapps.list path to read, highest precedence first.
    QStringList MimeAppsLists() const;
    // The "applications" folders .desktop files are looked up in, in order.
    QStringList ApplicationDirs() const;
};

// An application as its .desktop file describes it.
struct TDesktopApp {
    QString desktopFile; // path of the .desktop file
    QString exec;        // Exec value, string escapes resolved
    bool terminal = false;
};

class TXdgOpener {
public:
    TXdgOpener(IProgramRunner& runner, TXdgDirs dirs);

    // The default application of the first MIME type that has one: every
    // list's [Default Applications] first, then [Added Associations] less
    // [Removed Associations]. Only installed, visible applications with an
    // Exec line count.
    std::optional<TDesktopApp> DefaultApplication(const QStringList& mimeTypes) const;

    // The command (program first) that opens the document, or with `browser`
    // the web address in the default web browser. Local documents are passed
    // as absolute paths; an address with a scheme (https:, mailto:) uses that
    // scheme's handler. Empty when the document cannot be opened safely.
    QStringList Command(const QString& document, bool browser) const;

    // Starts Command(); when the default application does not start, tries
    // `xdg-open`. Returns the process id, 0 when nothing started.
    qint64 Open(const QString& document, bool browser);

private:
    // The document as the argument to pass, and the MIME types (or scheme
    // handler) to look up; empty when it cannot be passed safely.
    QString DocumentArgument(const QString& document, bool browser, QStringList& mimeTypes) const;
    std::optional<TDesktopApp> LoadApplication(const QString& desktopId) const;
    QString FindDesktopFile(const QString& desktopId) const;

    IProgramRunner& m_runner;
    TXdgDirs m_dirs;
};
