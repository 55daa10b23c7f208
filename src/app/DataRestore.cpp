#include "DataRestore.h"

#include "AtomicFile.h"
#include "BackupTexts.h"
#include "DataBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStaging = QStringLiteral("staging");
const QString kMovingOld = QStringLiteral("moving-old");
const QString kPlacingNew = QStringLiteral("placing-new");
const QString kDone = QStringLiteral("done");

// The folders whose files a backup replaces.
const std::set<int> kReplacedFolders = {0, 3, 4};

struct TEntry {
    QString folder; // folder cell, "\" separated
    QString name;
};

bool SameEntry(const TEntry& a, const TEntry& b) {
    return a.folder.compare(b.folder, Qt::CaseInsensitive) == 0 &&
           a.name.compare(b.name, Qt::CaseInsensitive) == 0;
}

QString RelPath(const TEntry& e) {
    return QString(e.folder).replace(u'\\', u'/') + e.name;
}

QString Slash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool IsJobTable(const TEntry& e) {
    return e.folder.isEmpty() &&
           e.name.compare(QLatin1String("Assist.dat"), Qt::CaseInsensitive) == 0;
}

QString ErrnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The first folder from `data` (exclusive) down to `path` that is a symbolic
// link or no folder, empty when there is none. A restore writes and moves
// files only inside the data folder: a linked folder would take them
// elsewhere (or bring files from elsewhere in).
QString LinkedFolderOnTheWay(const QString& data, const QString& path) {
    const QString base = Slash(data);
    const QString target = Slash(path);
    if (!target.startsWith(base)) return path;
    QString current = base;
    const QStringList parts = target.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        current += part;
        struct stat st {};
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0) return QString();
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return current;
        current += u'/';
    }
    return QString();
}

// Creates the folder and its missing parents inside the data folder, each
// with owner-only access whatever the umask, never through a linked folder.
bool MakeFolder(const QString& data, const QString& path, QString* error = nullptr) {
    const QString base = Slash(data);
    const QString target = Slash(path);
    if (!target.startsWith(base)) {
        if (error) *error = path;
        return false;
    }
    QString current = base;
    const QStringList parts = target.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        current += part;
        const QByteArray name = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
                if (error) *error = BackupText(btLinkedFolder).arg(current);
                return false;
            }
        } else if (::mkdir(name.constData(), 0700) != 0 || ::chmod(name.constData(), 0700) != 0) {
            if (error) *error = current + QStringLiteral(": ") + ErrnoText(errno);
            return false;
        }
        current += u'/';
    }
    return true;
}

bool WriteState(const QString& run, const QString& state, QString* error = nullptr) {
    QString reason;
    if (!WriteFileAtomically(run + QStringLiteral("state"), state.toUtf8(), &reason)) {
        if (error) *error = run + QStringLiteral("state: ") + reason;
        return false;
    }
    SyncFolder(run);
    return true;
}

QString ReadState(const QString& run) {
    QFile file(run + QStringLiteral("state"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.read(64)).trimmed();
}

// The journal: one line per file, "old" or "new", folder cell and name,
// separated by tabs (names never hold control characters).
bool WriteJournal(const QString& run, const std::vector<TEntry>& olds,
                  const std::vector<TEntry>& news) {
    QByteArray text;
    for (const TEntry& e : olds)
        text += "old\t" + e.folder.toUtf8() + '\t' + e.name.toUtf8() + '\n';
    for (const TEntry& e : news)
        text += "new\t" + e.folder.toUtf8() + '\t' + e.name.toUtf8() + '\n';
    return WriteFileAtomically(run + QStringLiteral("files"), text);
}

void ReadJournal(const QString& run, std::vector<TEntry>& olds, std::vector<TEntry>& news) {
    QFile file(run + QStringLiteral("files"));
    if (!file.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3) continue;
        TEntry e{QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])};
        // A journal is our own file, but it is read back from disk: keep
        // every path inside the data folder all the same.
        if (!KnownBackupFolderCells().contains(e.folder) || !IsPlainBackupName(e.name)) continue;
        if (parts[0] == "old")
            olds.push_back(e);
        else if (parts[0] == "new")
            news.push_back(e);
    }
}

bool Rename(const QString& from, const QString& to, QString* error) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error) *error = to + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Puts the previous data back: removes the restored files (when they were
// being placed) and moves the old files home. True when everything is back.
bool UndoRun(const QString& dataFolder, const QString& run) {
    const QString state = ReadState(run);
    if (state == kDone) return true;
    std::vector<TEntry> olds, news;
    ReadJournal(run, olds, news);
    bool ok = true;
    if (state == kPlacingNew) {
        // Every old file had left before the first restored one arrived, so
        // each listed file in place now is a restored one.
        for (const TEntry& e : news) {
            const QString live = Slash(dataFolder) + RelPath(e);
            const QString staged = run + QStringLiteral("new/") + RelPath(e);
            if (QFileInfo::exists(live) && !QFileInfo::exists(staged))
                ok = Rename(live, staged, nullptr) && ok;
        }
    }
    if (state == kPlacingNew || state == kMovingOld) {
        for (const TEntry& e : olds) {
            const QString saved = run + QStringLiteral("old/") + RelPath(e);
            if (!QFileInfo::exists(saved)) continue;
            const QString live = Slash(dataFolder) + RelPath(e);
            ok = MakeFolder(dataFolder, QFileInfo(live).absolutePath()) &&
                 Rename(saved, live, nullptr) && ok;
        }
        SyncFolder(dataFolder);
    }
    // Keep the run folder when something could not go back: it still holds
    // the only copy of those files.
    if (ok) QDir(run).removeRecursively();
    return ok;
}

QStringList RunFolders(const QString& work) {
    QStringList runs;
    const QStringList names =
        QDir(work).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& name : names) runs << Slash(work + name);
    return runs;
}

// Undoes the unfinished runs; the caller holds the lock.
TRecoverResult UndoUnfinished(const QString& dataFolder) {
    TRecoverResult result = TRecoverResult::Nothing;
    for (const QString& run : RunFolders(RestoreWorkFolder(dataFolder))) {
        if (ReadState(run) == kDone) continue;
        if (!UndoRun(dataFolder, run)) return TRecoverResult::Failed;
        result = TRecoverResult::Undone;
    }
    return result;
}

std::unique_ptr<QLockFile> TakeLock(const QString& work) {
    auto lock = std::make_unique<QLockFile>(work + QStringLiteral("restore.lock"));
    if (!lock->tryLock(0)) {
        // A lock left by a process that died is taken over.
        if (lock->error() == QLockFile::LockFailedError && lock->removeStaleLockFile() &&
            lock->tryLock(0))
            return lock;
        return nullptr;
    }
    return lock;
}

} // namespace

QString RestoreWorkFolder(const QString& dataFolder) {
    return Slash(dataFolder) + QStringLiteral("Restore/");
}

TRecoverResult RecoverInterruptedRestore(const QString& dataFolder) {
    const QString work = RestoreWorkFolder(dataFolder);
    // A linked work folder was never made by a restore: nothing is moved
    // through it.
    if (!QFileInfo(work).isDir() || QFileInfo(work).isSymLink()) return TRecoverResult::Nothing;
    bool unfinished = false;
    for (const QString& run : RunFolders(work))
        if (ReadState(run) != kDone) unfinished = true;
    if (!unfinished) return TRecoverResult::Nothing;
    const std::unique_ptr<QLockFile> lock = TakeLock(work);
    if (!lock) return TRecoverResult::Busy;
    return UndoUnfinished(dataFolder);
}

TRestoreResult RestoreBackup(const QString& backupPath, const QString& dataFolder,
                             const QString& passwordDigest, const TRestoreHooks& hooks) {
    TRestoreResult result;
    const QString data = Slash(dataFolder);

    // 1. Check the whole backup before anything in the data folder changes.
    TBackupProgress checking;
    if (hooks.checking)
        checking = [&hooks](qint64 done, qint64 total) {
            hooks.checking(done, total);
            return true;
        };
    TBackupReadResult check = CheckBackupFile(backupPath, passwordDigest, checking);
    if (!check.ok) {
        result.error = check.error;
        return result;
    }
    std::vector<TEntry> news;
    qint64 total = 0;
    for (const TBackupItem& item : check.info.items) {
        const TEntry e{item.folder, item.name};
        if (IsJobTable(e)) continue;
        news.push_back(e);
        total += item.size;
    }

    // Nothing is written or moved through a linked folder: the work folder
    // and every folder the backup's files live in must be real folders of
    // the data folder.
    const QString work = RestoreWorkFolder(data);
    for (const QString& cell : KnownBackupFolderCells()) {
        const QString linked = LinkedFolderOnTheWay(data, BackupDiskFolder(data, cell));
        if (!linked.isEmpty()) {
            result.error = BackupText(btLinkedFolder).arg(linked);
            return result;
        }
    }
    QString folderError;
    if (!MakeFolder(data, work, &folderError)) {
        result.error = BackupText(btDataFolderUnwritable).arg(folderError);
        return result;
    }
    const std::unique_ptr<QLockFile> lock = TakeLock(work);
    if (!lock) {
        result.busy = true;
        result.error = BackupText(btRestoreBusy);
        return result;
    }
    if (UndoUnfinished(data) == TRecoverResult::Failed) {
        result.error = BackupText(btRestoreBusy);
        return result;
    }

    // 2. Unpack every file into the run folder.
    QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString run = work + stamp + u'/';
    for (int n = 1; QFileInfo::exists(run); ++n)
        run = work + stamp + u'-' + QString::number(n) + u'/';
    if (!MakeFolder(data, run + QStringLiteral("new"), &folderError) ||
        !MakeFolder(data, run + QStringLiteral("old"), &folderError) ||
        !WriteState(run, kStaging, &folderError)) {
        QDir(run).removeRecursively();
        result.error = BackupText(btDataFolderUnwritable).arg(folderError);
        return result;
    }
    // Each file is written through its own descriptor, created private and
    // never through a link; errors name the system's reason ("No space
    // left on device").
    int out = -1;
    QString outName;
    QString sinkError;
    qint64 done = 0;
    bool skipping = false;
    TBackupSink sink;
    sink.begin = [&](const TBackupItem& item) {
        skipping = IsJobTable(TEntry{item.folder, item.name});
        if (skipping) return true;
        const QString path = run + QStringLiteral("new/") + RelPath(TEntry{item.folder, item.name});
        if (!MakeFolder(data, QFileInfo(path).absolutePath(), &sinkError)) return false;
        outName = path;
        out = ::open(QFile::encodeName(path).constData(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 || ::fchmod(out, 0600) != 0) {
            sinkError = path + QStringLiteral(": ") + ErrnoText(errno);
            return false;
        }
        return true;
    };
    sink.data = [&](const char* bytes, qsizetype size) {
        if (skipping) return true;
        for (qsizetype left = size; left > 0;) {
            const ssize_t written = ::write(out, bytes + (size - left), size_t(left));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                sinkError = outName + QStringLiteral(": ") + ErrnoText(written < 0 ? errno : EIO);
                return false;
            }
            left -= written;
        }
        done += size;
        if (hooks.unpacking) hooks.unpacking(done, total);
        return true;
    };
    sink.end = [&](const TBackupItem&) {
        if (skipping) return true;
        bool ok = ::fsync(out) == 0;
        if (!ok) sinkError = outName + QStringLiteral(": ") + ErrnoText(errno);
        if (::close(out) != 0 && ok) {
            ok = false;
            sinkError = outName + QStringLiteral(": ") + ErrnoText(errno);
        }
        out = -1;
        return ok;
    };
    sink.failure = [&] { return sinkError; };
    // The file is read again: it is checked a second time as it is unpacked,
    // so a file changed since the first check is refused as well.
    check = ReadBackupFile(backupPath, passwordDigest, &sink);
    if (out >= 0) ::close(out);
    if (!check.ok) {
        QDir(run).removeRecursively();
        result.error = check.error;
        return result;
    }

    // The files the restore replaces: the current data files, and any other
    // file the backup brings. Without a settings file in the backup the
    // current one stays, or the restored tables would lose their key.
    const bool hasSettings = std::any_of(news.begin(), news.end(), [](const TEntry& e) {
        return e.folder.isEmpty() &&
               e.name.compare(QLatin1String("Config.db"), Qt::CaseInsensitive) == 0;
    });
    std::vector<TEntry> olds;
    auto addOld = [&](const TEntry& e) {
        if (IsJobTable(e)) return;
        if (!hasSettings && e.folder.isEmpty() &&
            e.name.compare(QLatin1String("Config.db"), Qt::CaseInsensitive) == 0)
            return;
        for (const TEntry& o : olds)
            if (SameEntry(o, e)) return;
        olds.push_back(e);
    };
    for (const TBackupItem& item : BackupFileList(data, kReplacedFolders))
        addOld(TEntry{item.folder, item.name});
    // The last good copies of the settings hold the old data-file key; the
    // next start would take a restored settings file with another key for
    // damage. They go with the old settings file.
    if (hasSettings)
        for (const QString& copy :
             {QStringLiteral("Config.db.last-good"), QStringLiteral("Config.db.last-good.1")})
            if (QFileInfo(data + copy).isFile()) addOld(TEntry{QString(), copy});
    for (const TEntry& e : news) {
        // Folder cells are canonical; the name on disk may differ in case.
        const QString folder = BackupDiskFolder(data, e.folder);
        const QStringList present =
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : present)
            if (name.compare(e.name, Qt::CaseInsensitive) == 0) addOld(TEntry{e.folder, name});
    }
    if (!WriteJournal(run, olds, news)) {
        QDir(run).removeRecursively();
        result.error = BackupText(btDataFolderUnwritable).arg(run);
        return result;
    }

    // 3. and 4. Move the old files out and the restored ones in.
    QString error;
    bool ok = WriteState(run, kMovingOld, &error);
    for (size_t i = 0; ok && i < olds.size(); ++i) {
        if (hooks.moving) hooks.moving(RelPath(olds[i]), int(i), int(olds.size()));
        const QString saved = run + QStringLiteral("old/") + RelPath(olds[i]);
        ok = MakeFolder(data, QFileInfo(saved).absolutePath(), &error) &&
             Rename(data + RelPath(olds[i]), saved, &error);
    }
    SyncFolder(data);
    ok = ok && WriteState(run, kPlacingNew, &error);
    for (size_t i = 0; ok && i < news.size(); ++i) {
        if (hooks.placing) hooks.placing(RelPath(news[i]), int(i), int(news.size()));
        const QString live = data + RelPath(news[i]);
        ok = MakeFolder(data, QFileInfo(live).absolutePath(), &error) &&
             Rename(run + QStringLiteral("new/") + RelPath(news[i]), live, &error);
    }
    if (ok) {
        for (const QString& folder : KnownBackupFolderCells())
            if (QFileInfo(BackupDiskFolder(data, folder)).isDir())
                SyncFolder(BackupDiskFolder(data, folder));
        ok = WriteState(run, kDone, &error);
    }
    if (!ok) {
        UndoRun(data, run);
        result.error = BackupText(btPlaceFailed).arg(error.isEmpty() ? run : error);
        return result;
    }
    QDir(run + QStringLiteral("new")).removeRecursively();
    result.ok = true;
    result.safetyFolder = run + QStringLiteral("old/");
    return result;
}
