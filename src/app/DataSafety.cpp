#include "DataSafety.h"

#include "AtomicFile.h"
#include "HyMsgText.h"
#include "TableCells.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Song tables are read on worker threads too: notices and write reports are
// handed to the thread of the application object, which owns the sink and
// the bookkeeping. Returns true when `work` was queued there.
bool QueuedToMainThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return false;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    return true;
}

bool ChangeMode(const QString& path, int mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Written once at start before any worker thread reads a table; read only
// afterwards.
QStringList& EarlierDataFileKeys() {
    static QStringList keys;
    return keys;
}

// A table file that does not read with the table's own key may have been
// written with the key of earlier settings (settings damaged in a way that
// still reads as whole settings get a new key). Tries those keys; when one
// reads the file whole and passes `check`, the table holds its rows and the
// file is written again with the table's own key. False when none does.
bool ReadWithEarlierKey(TDataTable& table, const QString& fileName, const TTableCheck& check) {
    const QStringList keys = EarlierDataFileKeys();
    if (keys.isEmpty() || !table.Encrypted) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return false;
    for (const QString& key : keys) {
        if (key == table.Name()) continue;
        TDataTable probe(key, table.TextColumns());
        probe.CheckBytes = table.CheckBytes;
        QByteArray utf8;
        if (probe.ReadContainer(bytes, utf8, 0).state != TLoadState::Intact) continue;
        probe.SetAsUtf8(utf8);
        if (check && !check(probe).isEmpty()) continue;
        QBuffer buffer;
        buffer.setData(table.ContainerBytes(utf8));
        buffer.open(QIODevice::ReadOnly);
        table.LoadFromStream(buffer);
        if (table.LastLoad().state != TLoadState::Intact) return false;
        table.SetFileName(fileName);
        try {
            table.Save(true);
            table.SetModified(false);
        } catch (const EFileError&) {
            // Told by the save observer; the rows are kept and saved again
            // at the next save.
            table.SetModified(true);
        }
        TDataNotices::Instance().Post(MsgText(11, 21).arg(Native(fileName)));
        return true;
    }
    return false;
}

} // namespace

TDataNotices::TDataNotices() {
    SetTableSaveObserver([this](const QString& fileName, bool ok, const QString& reason) {
        SaveAttempted(fileName, ok, reason);
    });
}

TDataNotices& TDataNotices::Instance() {
    static TDataNotices notices;
    return notices;
}

void TDataNotices::SetSink(std::function<void(const QString&)> sink) {
    m_sink = std::move(sink);
    if (!m_sink) return;
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& text : pending) m_sink(text);
}

void TDataNotices::Post(const QString& text) {
    if (QueuedToMainThread([this, text] { Post(text); })) return;
    // Also on the error output, where a user who started the program from a
    // terminal (or a test) reads it.
    std::fprintf(stderr, "Orbalume: %s\n", qPrintable(text));
    if (m_sink)
        m_sink(text);
    else
        m_pending << text;
}

void TDataNotices::SaveAttempted(const QString& fileName, bool ok, const QString& reason) {
    if (QueuedToMainThread([this, fileName, ok, reason] { SaveAttempted(fileName, ok, reason); }))
        return;
    if (ok) {
        m_failing.erase(fileName);
        return;
    }
    const bool first = m_failing.find(fileName) == m_failing.end();
    m_failing[fileName] = reason;
    if (first) Post(MsgText(11, 3).arg(Native(fileName), reason));
}

QString TDataNotices::FailingWritesText() const {
    QStringList lines;
    for (const auto& [file, reason] : m_failing)
        lines << Native(file) + QStringLiteral(": ") + reason;
    return lines.join(u'\n');
}

void TDataNotices::Reset() {
    m_sink = nullptr;
    m_pending.clear();
    m_failing.clear();
}

QString SetAsideAndTell(const QString& fileName, const TLoadResult& load) {
    const QString aside = SetAsideDamagedFile(fileName);
    if (aside.isEmpty())
        TDataNotices::Instance().Post(MsgText(11, 2).arg(Native(fileName), load.reason));
    else if (load.state == TLoadState::Salvaged && load.keptRows > 0)
        TDataNotices::Instance().Post(MsgText(11, 1).arg(
            Native(fileName), load.reason, QString::number(load.keptRows), Native(aside)));
    else
        TDataNotices::Instance().Post(
            MsgText(11, 0).arg(Native(fileName), load.reason, Native(aside)));
    return aside;
}

void SetEarlierDataFileKeys(const QStringList& keys) {
    EarlierDataFileKeys() = keys;
}

bool IsIntegerText(const QString& text, bool emptyAllowed) {
    if (text.isEmpty()) return emptyAllowed;
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    if (i == text.size() || text.size() > 20) return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    return true;
}

int FirstNonIntegerCell(TRow* row, std::initializer_list<int> cells, bool emptyAllowed) {
    for (int cell : cells) {
        const QString text = CellText(row, cell);
        if (!IsIntegerText(text, emptyAllowed)) return cell;
    }
    return -1;
}

TLoadResult LoadDataTable(TDataTable& table, const QString& fileName, int rows, int columns,
                          const TTableCheck& check) {
    TLoadResult load;
    try {
        table.LoadFromFile(fileName, rows, columns);
        load = table.LastLoad();
    } catch (const EFileError& e) {
        // There but not readable (a folder, no access): the same as a file
        // that does not read whole, so nothing added later is lost.
        table.BeginUpdate();
        table.Clear();
        table.InitEmpty(rows, columns);
        table.EndUpdate(cmTableInit);
        table.SetModified(false);
        load.state = TLoadState::Damaged;
        load.reason = QString::fromStdString(e.what());
        const qsizetype colon = load.reason.lastIndexOf(QStringLiteral(": "));
        if (colon >= 0) load.reason = load.reason.mid(colon + 2);
    }
    if (load.state == TLoadState::Intact && check) {
        // The container has no checksum: damage in the first cipher block or
        // at the very end reads as a whole text. The table's own rules tell.
        const QString problem = check(table);
        if (!problem.isEmpty()) {
            load.state = TLoadState::Damaged;
            load.reason = problem;
            load.keptRows = 0;
            table.BeginUpdate();
            table.Clear();
            table.InitEmpty(rows, columns);
            table.EndUpdate(cmTableInit);
            table.SetModified(false);
        }
    }
    if (!load.Unreadable()) return load;
    if (load.state == TLoadState::Damaged && ReadWithEarlierKey(table, fileName, check))
        return table.LastLoad();
    if (SetAsideAndTell(fileName, load).isEmpty()) {
        // Never written over: the table works in memory only.
        table.SetFileName(QString());
    } else if (load.state == TLoadState::Salvaged) {
        // The salvaged rows go to a new file at the next save.
        table.SetModified(true);
    }
    return load;
}

bool IsOnReadOnlyFileSystem(const QString& path) {
    QString current = QDir::cleanPath(path);
    while (!current.isEmpty() && !QFileInfo::exists(current) && current != QLatin1String("/"))
        current = QFileInfo(current).path();
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(current).constData(), &fs) != 0) return false;
    return (fs.f_flag & ST_RDONLY) != 0;
}

bool MakePrivateFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    return ChangeMode(folder, kPrivateFolderMode);
}

bool IsLeftoverSaveFile(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^.+\\.saving-[A-Za-z0-9]{6}$"));
    return pattern.match(QFileInfo(fileName).fileName()).hasMatch();
}

QStringList TightenDataFolder(const QString& folder) {
    QStringList failed;
    if (!QFileInfo(folder).isDir()) return failed;
    if (!ChangeMode(folder, kPrivateFolderMode)) failed << folder;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) continue;
        if (info.isDir()) {
            if (!ChangeMode(path, kPrivateFolderMode)) failed << path;
        } else if (info.isFile()) {
            if (IsLeftoverSaveFile(path)) {
                QFile::remove(path);
                continue;
            }
            if ((info.permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)) &&
                !ChangeMode(path, kPrivateFileMode))
                failed << path;
        }
    }
    return failed;
}

void TightenSharedFile(const QString& fileName, int minimumAgeSeconds) {
    const QFileInfo info(fileName);
    if (info.isFile() && !info.isSymLink()) ChangeMode(fileName, kPrivateFileMode);
    const QDir folder = info.absoluteDir();
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& entry : folder.entryInfoList({info.fileName() + QStringLiteral(".*")},
                                                       QDir::Files | QDir::Hidden)) {
        if (!IsLeftoverSaveFile(entry.fileName()) || entry.isSymLink()) continue;
        if (entry.lastModified().secsTo(now) >= minimumAgeSeconds)
            QFile::remove(entry.absoluteFilePath());
    }
}
