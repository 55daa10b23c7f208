#include "DataRestore.h"

#include "BackupTexts.h"
#include "DataBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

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

void SyncPath(const QString& path, bool folder) {
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// Creates the folder and its missing parents with owner-only access.
bool MakeFolder(const QString& path) {
    if (QFileInfo(path).isDir()) return true;
    if (!QDir().mkpath(path)) return false;
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

bool WriteState(const QString& run, const QString& state) {
    QSaveFile file(run + QStringLiteral("state"));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(state.toUtf8());
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) return false;
    SyncPath(run, true);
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
    QSaveFile file(run + QStringLiteral("files"));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text);
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
            MakeFolder(QFileInfo(live).absolutePath());
            ok = Rename(saved, live, nullptr) && ok;
        }
        SyncPath(dataFolder, true);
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
    if (!QFileInfo(work).isDir()) return TRecoverResult::Nothing;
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
    TBackupReadResult check = ReadBackupFile(backupPath, passwordDigest);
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

    const QString work = RestoreWorkFolder(data);
    if (!MakeFolder(work)) {
        result.error = BackupText(btDataFolderUnwritable).arg(work);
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
    if (!MakeFolder(run + QStringLiteral("new")) || !MakeFolder(run + QStringLiteral("old")) ||
        !WriteState(run, kStaging)) {
        QDir(run).removeRecursively();
        result.error = BackupText(btDataFolderUnwritable).arg(run);
        return result;
    }
    QFile out;
    QString sinkError;
    qint64 done = 0;
    bool skipping = false;
    TBackupSink sink;
    sink.begin = [&](const TBackupItem& item) {
        skipping = IsJobTable(TEntry{item.folder, item.name});
        if (skipping) return true;
        const QString path = run + QStringLiteral("new/") + RelPath(TEntry{item.folder, item.name});
        if (!MakeFolder(QFileInfo(path).absolutePath())) {
            sinkError = path;
            return false;
        }
        out.setFileName(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            sinkError = path + QStringLiteral(": ") + out.errorString();
            return false;
        }
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    };
    sink.data = [&](const char* bytes, qsizetype size) {
        if (skipping) return true;
        if (out.write(bytes, size) != size) {
            sinkError = out.fileName() + QStringLiteral(": ") + out.errorString();
            return false;
        }
        done += size;
        if (hooks.unpacking) hooks.unpacking(done, total);
        return true;
    };
    sink.end = [&](const TBackupItem&) {
        if (skipping) return true;
        const bool ok = out.flush() && ::fsync(out.handle()) == 0;
        if (!ok) sinkError = out.fileName() + QStringLiteral(": ") + out.errorString();
        out.close();
        return ok;
    };
    sink.failure = [&] { return sinkError; };
    // The file is read again: it is checked a second time as it is unpacked,
    // so a file changed since the first check is refused as well.
    check = ReadBackupFile(backupPath, passwordDigest, &sink);
    if (out.isOpen()) out.close();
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
    bool ok = WriteState(run, kMovingOld);
    for (size_t i = 0; ok && i < olds.size(); ++i) {
        if (hooks.moving) hooks.moving(RelPath(olds[i]), int(i), int(olds.size()));
        const QString saved = run + QStringLiteral("old/") + RelPath(olds[i]);
        ok = MakeFolder(QFileInfo(saved).absolutePath()) &&
             Rename(data + RelPath(olds[i]), saved, &error);
    }
    SyncPath(data, true);
    ok = ok && WriteState(run, kPlacingNew);
    for (size_t i = 0; ok && i < news.size(); ++i) {
        if (hooks.placing) hooks.placing(RelPath(news[i]), int(i), int(news.size()));
        const QString live = data + RelPath(news[i]);
        ok = MakeFolder(QFileInfo(live).absolutePath()) &&
             Rename(run + QStringLiteral("new/") + RelPath(news[i]), live, &error);
    }
    if (ok) {
        for (const QString& folder : KnownBackupFolderCells())
            if (QFileInfo(BackupDiskFolder(data, folder)).isDir())
                SyncPath(BackupDiskFolder(data, folder), true);
        ok = WriteState(run, kDone);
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
