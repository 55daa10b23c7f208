#pragma once
// Programs started with the user's desktop session: XDG autostart entries,
// one .desktop file per program in $XDG_CONFIG_HOME/autostart.

#include <QString>
#include <QStringList>

// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), no trailing "/".
QString AutostartFolder();

// The entry file for a name inside the folder: the name with its extension
// replaced by ".desktop" ("/" in the name becomes "_", so the file always
// stays in the folder). Empty for an empty name or folder.
QString AutostartEntryPath(const QString& folder, const QString& name);

// The user's choice kept in an entry: Hidden (the desktop's "removed") and
// X-GNOME-Autostart-enabled (switched off in GNOME's settings).
struct TAutostartChoice {
    bool hidden = false;
    bool enabled = true;
};

// Writes the entry atomically, creating the folder when needed: Type
// Application, the name, an Exec line that runs the program with exactly
// these arguments, TryExec naming the program (once it is uninstalled the
// session starts nothing), the application's icon, the working folder, and
// the choice. False when it could not be written.
bool WriteAutostartEntry(const QString& path, const QString& name, const QString& program,
                         const QStringList& arguments, const QString& workingFolder,
                         TAutostartChoice choice = {});

// Moves an entry kept under an older file name to `to`, written anew (with
// TryExec and Icon) and the user's choice kept; the old file goes once the
// new one is written. When `to` exists already, only the old file goes.
// True when `from` was moved or removed.
bool MoveAutostartEntry(const QString& from, const QString& to);

// Removes the entry; true when it is gone afterwards.
bool RemoveAutostartEntry(const QString& path);
