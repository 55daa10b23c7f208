#pragma once
// Answers "is this path a regular file?" for the many songs of a category
// at once: a folder that holds many of the asked paths is listed once
// instead of asking the file system about every file in it.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TFilePresence {
public:
    // Folders holding at least `listThreshold` of the paths are listed.
    explicit TFilePresence(const QStringList& paths, int listThreshold = 8);
    // As QFileInfo(path).isFile(): an existing regular file or a link to one.
    bool IsFile(const QString& path) const;

private:
    static QString FolderOf(const QString& path, QString* name);
    // Files of the listed folders; an empty set for a folder that is missing.
    QHash<QString, QSet<QString>> m_listed;
};
