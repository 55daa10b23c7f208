/*
 * Lists processes by walking the numeric folders under the root. For each one it reads the name
 * from its comm file and resolves its exe link, preferring a longer executable name that begins
 * with that command name. A folder that vanishes mid-walk or gives an empty name is skipped, and
 * the result is sorted by pid. std::nullopt comes back only when the root itself is missing or
 * unreadable.
 */
#include "ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

TProcProcessSource::TProcProcessSource(QString root) : m_root(std::move(root)) {}

std::optional<std::vector<TProcessEntry>> TProcProcessSource::Processes() const {
    const QDir root(m_root);
    if (!root.exists() || !QFileInfo(m_root).isReadable()) return std::nullopt;
    std::vector<TProcessEntry> entries;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        // Only plain decimal names count: "+12" and "0012" parse as numbers but are not process
        // folders, so they are rejected.
        if (!ok || pid <= 0 || name.startsWith(u'+') || name.startsWith(u'0')) continue;

        QFile commFile(root.filePath(name + QStringLiteral("/comm")));
        if (!commFile.open(QIODevice::ReadOnly)) continue; // ended or not readable
        QString comm = QString::fromUtf8(commFile.read(256));
        while (comm.endsWith(u'\n')) comm.chop(1);
        if (comm.isEmpty()) continue;

        QString exe = QFileInfo(root.filePath(name + QStringLiteral("/exe"))).symLinkTarget();
        // The link of a replaced or deleted program carries this suffix.
        if (exe.endsWith(QLatin1String(" (deleted)"))) exe.chop(10);
        const QString exeName = QFileInfo(exe).fileName();
        // Example: comm "abcdefghijklmno" with executable "abcdefghijklmnopq" gives the
        // executable's name, while comm "tool" run by "python3" keeps "tool".
        const bool longer = exeName.size() > comm.size() && exeName.startsWith(comm);
        entries.push_back({longer ? exeName : comm, pid});
    }
    std::sort(entries.begin(), entries.end(),
              [](const TProcessEntry& a, const TProcessEntry& b) { return a.pid < b.pid; });
    return entries;
}
