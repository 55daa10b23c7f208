/*
 * Answers whether paths are regular files by listing, once at construction, each folder holding at
 * least the threshold number of the given paths. IsFile looks names up in those listings; paths in
 * other folders, or with no slash, fall back to QFileInfo. For listed folders, files created or
 * removed after construction are not seen.
 */
#include "FilePresence.h"

#include <QDir>
#include <QFileInfo>

// Splits at the last slash. "/a/b.mp3" gives folder "/a" and name "b.mp3"; "/x" gives folder "/",
// so the root keeps its slash. A path without a slash gives an empty folder and leaves `name`
// untouched.
QString TFilePresence::FolderOf(const QString& path, QString* name) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {};
    if (name) *name = path.mid(slash + 1);
    return path.left(slash == 0 ? 1 : slash);
}

TFilePresence::TFilePresence(const QStringList& paths, int listThreshold) {
    QHash<QString, int> counts;
    for (const QString& path : paths) {
        const QString folder = FolderOf(path, nullptr);
        if (!folder.isEmpty()) ++counts[folder];
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < listThreshold) continue;
        QSet<QString>& names = m_listed[it.key()];
        const QDir dir(it.key());
        // Regular files and links to them, hidden ones included; broken
        // links and special files are no files, as for QFileInfo::isFile.
        if (dir.exists())
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
                names.insert(name);
    }
}

bool TFilePresence::IsFile(const QString& path) const {
    QString name;
    const QString folder = FolderOf(path, &name);
    const auto it = m_listed.constFind(folder);
    // A path ending in a slash yields an empty name, which goes to QFileInfo instead of the set.
    if (it == m_listed.cend() || name.isEmpty()) return QFileInfo(path).isFile();
    return it->contains(name);
}
