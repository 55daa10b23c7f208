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

// Writes the entry atomically, creating the folder when needed: Type
// Application, the name, an Exec line that runs the program with exactly
// these arguments, the working folder, enabled for autostart. False when it
// could not be written.
bool WriteAutostartEntry(const QString& path, const QString& name, const QString& program,
                         const QStringList& arguments, const QString& workingFolder);

// Removes the entry; true when it is gone afterwards.
bool RemoveAutostartEntry(const QString& path);
