/*
 * Packs chosen data files into one backup file and reads such a file back, checking every part
 * before any unpacked bytes are delivered. To write, BackupFileList picks the files,
 * WriteBackupBody deflates them one after another and then appends the enciphered list record and
 * the trailer, and WriteBackup does this in a hidden temporary file that it publishes under a free
 * dated name. To read, ReadBackupTrailer walks the trailer backwards from the last byte,
 * ReadBackup deciphers and parses the list and checks its size totals, and InflateItem then
 * unpacks each stream in list order into an optional TBackupSink. CheckBackupFile drives the
 * reader with a counting sink to report progress.
 */
#include "DataBackup.h"

#include "AtomicFile.h"
#include "BackupTexts.h"
#include "HyCrypUtils.h"
#include "HyDataTable.h"
#include "HyFileUtils.h"
#include "HySysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <QtEndian>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Marker bytes stored where the password check or the salt is absent; 10 is not a hex digit and 20
// is not a printable character, so the reader can tell them from real check and salt bytes.
constexpr char kNoPasswordByte = 10;
constexpr char kNoSaltByte = 20;
constexpr int kPasswordCheckLength = 20;
constexpr int kSaltLength = 8;
// Cells per list row: folder, name, packed size, size and two "0" cells, as BackupListText writes
// them.
constexpr int kListColumns = 6;
// The list table's header: ten empty cells, as backups have always had.
constexpr int kListHeaderCells = 10;
// Buffer size for the reads and the zlib input and output of both the writer and the reader.
constexpr qsizetype kChunk = 256 * 1024;

// Indexed by folder number, so index 0 is the data folder itself with an empty cell.
const QStringList kNumberedFolders = {
    QString(),
    QStringLiteral("Text\\"),
    QStringLiteral("Image\\"),
    QStringLiteral("Music\\"),
    QStringLiteral("Advert\\"),
};
const QStringList kExtraFolders = {QStringLiteral("TextFiles\\"), QStringLiteral("ImageFiles\\")};

// Folder cell with "/" for "\" followed by the name, e.g. "Music\" and "a.db" give "Music/a.db";
// used only in error texts.
QString DisplayName(const TBackupItem& item) {
    return QString(item.folder).replace(u'\\', u'/') + item.name;
}

// A failed read result carrying only the reason.
TBackupReadResult Fail(const QString& reason) {
    TBackupReadResult result;
    result.error = reason;
    return result;
}

// Reads exactly `size` bytes at `offset`; false on a short read.
bool ReadAt(QIODevice& file, qint64 offset, qint64 size, QByteArray& out) {
    if (!file.seek(offset)) return false;
    out = file.read(size);
    return out.size() == size;
}

// At most 18 digits, so the largest accepted value (999...9, 18 nines) stays below the qint64
// limit of about 9.22e18 and toLongLong cannot overflow.
bool IsDecimal(const QString& text) {
    if (text.isEmpty() || text.size() > 18) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The canonical spelling of a folder cell (ASCII case ignored), or nothing.
std::optional<QString> CanonicalFolder(const QString& cell) {
    // Returns the stored spelling rather than the cell, e.g. "music\" becomes "Music\", so later
    // comparisons and disk paths use one form.
    for (const QString& known : KnownBackupFolderCells())
        if (known.compare(cell, Qt::CaseInsensitive) == 0) return known;
    return std::nullopt;
}

// Parses and checks the list text; sets `error` on the first bad row.
bool ParseList(const QString& text, std::vector<TBackupItem>& items, QString& error) {
    // The text must start with "#" and hold a second "#"; any other text is treated as a wrong
    // password or a damaged record.
    if (!text.startsWith(u'#') || text.indexOf(u'#', 1) < 0) {
        error = BackupText(btListUnreadable);
        return false;
    }
    TDataTable list(QString(), HyColumns({1}));
    list.SetAsText(text);
    QSet<QString> seen;
    items.clear();
    items.reserve(size_t(list.RowCount()));
    for (int r = 0; r < list.RowCount(); ++r) {
        TRow* row = list.Rows(r);
        // Cells 2 and 3 hold the packed size and the size; rejecting non-digit cells here means
        // the toLongLong calls below never see a sign, a blank or more than 18 digits.
        if (row->CellCount() != kListColumns || !IsDecimal(row->Cells(2).Text()) ||
            !IsDecimal(row->Cells(3).Text())) {
            error = BackupText(btListUnreadable);
            return false;
        }
        TBackupItem item;
        const QString folderCell = row->Cells(0).Text();
        item.name = row->Cells(1).Text();
        // Cell 5 set would make the folder absolute: never one of ours.
        const QString absolute = row->Cells(5).Text();
        const std::optional<QString> folder = CanonicalFolder(folderCell);
        if (!folder || !(absolute.isEmpty() || absolute == QLatin1String("0"))) {
            error = BackupText(btUnknownFolder).arg(folderCell);
            return false;
        }
        item.folder = *folder;
        if (!IsPlainBackupName(item.name)) {
            error = BackupText(btBadName).arg(item.name);
            return false;
        }
        // Names are compared as the Windows file system does, ignoring case.
        const QString key = item.folder.toLower() + item.name.toLower();
        if (seen.contains(key)) {
            error = BackupText(btDuplicateName).arg(DisplayName(item));
            return false;
        }
        seen.insert(key);
        item.packedSize = row->Cells(2).Text().toLongLong();
        item.size = row->Cells(3).Text().toLongLong();
        items.push_back(item);
    }
    return true;
}

QString SinkFailure(const TBackupSink* sink) {
    // The sink's own reason when it provides one, else "-", so the message always has its argument
    // filled.
    const QString reason = sink && sink->failure ? sink->failure() : QString();
    return BackupText(btDataFolderUnwritable).arg(reason.isEmpty() ? QStringLiteral("-") : reason);
}

QString DeviceFailure(QIODevice& out) {
    const auto* file = qobject_cast<QFileDevice*>(&out);
    return BackupText(btWriteFailedAt)
        .arg(file ? file->fileName() : QStringLiteral("-"), out.errorString());
}

// Inflates one stream of exactly `packed` bytes that must give exactly
// `size` bytes. The output never grows beyond `size`.
bool InflateItem(QIODevice& file, const TBackupItem& item, const TBackupSink* sink,
                 QString& error) {
    // Zero-initialised so zlib uses its default allocators; the Guard frees the inflate state on
    // every return path.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = BackupText(btStreamDamaged).arg(DisplayName(item));
        return false;
    }
    struct Guard {
        z_stream* z;
        ~Guard() { inflateEnd(z); }
    } guard{&z};

    QByteArray in;
    QByteArray out(kChunk, Qt::Uninitialized);
    // Reads are capped by this count, so inflating never consumes bytes that belong to the next
    // item's stream.
    qint64 remainingIn = item.packedSize;
    qint64 produced = 0;
    bool ended = false;
    while (!ended) {
        if (z.avail_in == 0) {
            // Input is used up but zlib has not reported the end: leaving the loop without `ended`
            // set makes the check below fail.
            if (remainingIn == 0) break; // the stream wants more than was packed
            in = file.read(std::min<qint64>(kChunk, remainingIn));
            if (in.isEmpty()) {
                error = BackupText(btReadFailed).arg(file.errorString());
                return false;
            }
            remainingIn -= in.size();
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = uInt(in.size());
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qint64 got = out.size() - qint64(z.avail_out);
        // Z_BUF_ERROR is tolerated only when output was produced; with no progress and no output
        // it means the stream is stuck.
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && got > 0)) {
            error = BackupText(btStreamDamaged).arg(DisplayName(item));
            return false;
        }
        // Checked before the bytes go to the sink, so a sink never receives more than the listed
        // size of the item.
        if (produced + got > item.size) {
            error = BackupText(btStreamSize).arg(DisplayName(item));
            return false;
        }
        produced += got;
        if (got > 0 && sink && sink->data && !sink->data(out.constData(), got)) {
            error = SinkFailure(sink);
            return false;
        }
        if (rc == Z_STREAM_END) ended = true;
    }
    // The stream must end exactly at its packed size and unpack to its size.
    if (!ended || remainingIn != 0 || z.avail_in != 0) {
        error = BackupText(btStreamDamaged).arg(DisplayName(item));
        return false;
    }
    // A stream can end cleanly yet unpack to fewer bytes than listed; that is reported as a size
    // mismatch rather than damage.
    if (produced != item.size) {
        error = BackupText(btStreamSize).arg(DisplayName(item));
        return false;
    }
    return true;
}

// Makes a finished file visible under `target` without replacing any file.
// Returns 0, EEXIST when the name is taken, or another errno.
int LinkNoReplace(const QString& from, const QString& target) {
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(target);
    // The Linux rename flag that fails with EEXIST instead of overwriting an existing target.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST) return EEXIST;
    // File systems without the no-replace rename (FAT on removable drives):
    // a hard link fails on a taken name as well.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Neither: check, then rename (a race with another writer is then possible).
    if (QFileInfo::exists(target)) return EEXIST;
    if (::rename(a.constData(), b.constData()) == 0) return 0;
    return errno;
}

} // namespace

// An out-of-range number gives the same empty cell as folder 0.
QString BackupFolderCell(int folderNumber) {
    return folderNumber >= 0 && folderNumber < kNumberedFolders.size()
               ? kNumberedFolders[folderNumber]
               : QString();
}

const QStringList& KnownBackupFolderCells() {
    // Built once on first call: the five numbered cells followed by the two extra ones, seven in
    // all.
    static const QStringList cells = kNumberedFolders + kExtraFolders;
    return cells;
}

QString BackupDiskFolder(const QString& dataFolder, const QString& folderCell) {
    QString base = dataFolder;
    // E.g. "/data" and "Music\" give "/data/Music/"; the empty cell gives "/data/".
    if (!base.endsWith(u'/')) base += u'/';
    return base + QString(folderCell).replace(u'\\', u'/');
}

bool IsPlainBackupName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

std::vector<TBackupItem> BackupFileList(const QString& dataFolder, const std::set<int>& folders,
                                        QStringList* skipped) {
    std::vector<TBackupItem> items;
    auto addFiles = [&](const QString& cell, const QString& extension) {
        const std::optional<QStringList> names =
            ListFiles(BackupDiskFolder(dataFolder, cell), extension);
        // A folder that ListFiles returns nothing for contributes no items.
        if (!names) return;
        for (const QString& name : *names) {
            // The list stores names in a text column, so "," and "|" are
            // safe; separators of the format's own folder cells are not.
            if (!IsPlainBackupName(name)) {
                if (skipped) skipped->append(BackupDiskFolder(dataFolder, cell) + name);
                continue;
            }
            items.push_back(TBackupItem{cell, name, 0, 0});
        }
    };
    // std::set iterates in ascending order, so folder 0 comes before 1 and so on regardless of how
    // the set was filled.
    for (int number : folders) {
        if (number < 0 || number >= kNumberedFolders.size()) continue;
        addFiles(kNumberedFolders[number], QStringLiteral("db"));
        addFiles(kNumberedFolders[number], QStringLiteral("dat"));
    }
    // The extra folders are not chosen by number: each one is included whenever it exists as a
    // directory, with "*" passed as the extension.
    for (const QString& cell : kExtraFolders)
        if (QFileInfo(BackupDiskFolder(dataFolder, cell)).isDir())
            addFiles(cell, QStringLiteral("*"));
    return items;
}

QString BackupBaseName(const QString& programKey, const QDate& date) {
    return programKey + QStringLiteral("_Data_") + date.toString(QStringLiteral("yyyy_MM_dd")) +
           QStringLiteral(".bak");
}

QString ChooseBackupFileName(const QString& folder, const QString& programKey, const QDate& date) {
    const QDir dir(folder);
    const QString base = BackupBaseName(programKey, date);
    QString name = base;
    // chopped(4) drops ".bak", so a taken base name is followed by "…_1.bak", then "…_2.bak",
    // until one is free in the folder.
    for (int n = 1; dir.exists(name); ++n)
        name = base.chopped(4) + u'_' + QString::number(n) + QStringLiteral(".bak");
    return name;
}

QByteArray BackupListText(const std::vector<TBackupItem>& items) {
    TDataTable list(QString(), HyColumns({1}));
    list.SetHeaderCount(kListHeaderCells);
    for (const TBackupItem& item : items) {
        auto row = std::make_unique<TRow>(&list);
        row->Add(item.folder);
        row->Add(QString());
        // The name is written through SetText on cell 1 after adding that cell empty.
        row->Cells(1).SetText(item.name);
        row->AddInteger(item.packedSize);
        row->AddInteger(item.size);
        // The two trailing "0" cells make six cells per row, the count ParseList requires; the
        // reader accepts cell 5 only as empty or "0".
        row->Add(QStringLiteral("0"));
        row->Add(QStringLiteral("0"));
        list.AddRow(std::move(row));
    }
    return list.AsUtf8(false);
}

bool WriteBackupBody(QIODevice& out, const QString& dataFolder, std::vector<TBackupItem>& items,
                     const QString& passwordDigest, const QString& salt, QString* error,
                     const TBackupProgress& progress) {
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    qint64 total = 0;
    for (const TBackupItem& item : items) {
        // Sizes are measured up front only to give the progress total; the real sizes are counted
        // while packing and may differ.
        const qint64 size = FileSize(BackupDiskFolder(dataFolder, item.folder) + item.name);
        if (size > 0) total += size;
    }
    qint64 done = 0;
    // The progress callback is asked once before any file is read, so a cancel at 0 writes
    // nothing.
    if (progress && !progress(0, total)) return fail(BackupText(btCancelled));

    QByteArray inBuf(kChunk, Qt::Uninitialized);
    QByteArray outBuf(kChunk, Qt::Uninitialized);
    for (TBackupItem& item : items) {
        const QString path = BackupDiskFolder(dataFolder, item.folder) + item.name;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return fail(BackupText(btDataUnreadable).arg(path, in.errorString()));
        z_stream z{};
        if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
            return fail(BackupText(btDataUnreadable).arg(path, QStringLiteral("zlib")));
        struct Guard {
            z_stream* z;
            ~Guard() { deflateEnd(z); }
        } guard{&z};
        qint64 size = 0;
        qint64 packed = 0;
        bool finished = false;
        while (!finished) {
            const qint64 got = in.read(inBuf.data(), inBuf.size());
            if (got < 0) return fail(BackupText(btDataUnreadable).arg(path, in.errorString()));
            size += got;
            // A read of 0 bytes means end of file, so the same pass switches to Z_FINISH; an empty
            // file therefore still gets its own complete stream.
            const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef*>(inBuf.data());
            z.avail_in = uInt(got);
            do {
                z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
                z.avail_out = uInt(outBuf.size());
                const int rc = deflate(&z, flush);
                if (rc == Z_STREAM_ERROR)
                    return fail(BackupText(btDataUnreadable).arg(path, QStringLiteral("zlib")));
                const qint64 have = outBuf.size() - qint64(z.avail_out);
                if (have > 0 && out.write(outBuf.constData(), have) != have)
                    return fail(DeviceFailure(out));
                packed += have;
                if (rc == Z_STREAM_END) finished = true;
            } while (z.avail_out == 0 && !finished);
            if (got > 0) {
                done += got;
                // `done` is capped at `total` because a file can grow after it was measured, which
                // would otherwise report more than 100 percent.
                if (progress && !progress(std::min(done, total), total))
                    return fail(BackupText(btCancelled));
            }
        }
        // The measured sizes replace whatever the items held, so the list record describes exactly
        // what was packed.
        item.size = size;
        item.packedSize = packed;
    }

    const QString text = QString::fromUtf8(BackupListText(items));
    // A digest of 10 or more characters selects kind 1; the check stored below takes its first and
    // last ten characters, which overlap for digests shorter than 20.
    const bool withPassword = passwordDigest.size() >= 10;
    const QString record =
        EncryptText(text, withPassword ? passwordDigest : QString(), hcBlowfish, hhHaval);
    QByteArray tail = record.toLatin1();
    char length[4];
    // The record length is stored as 4 little-endian bytes directly after the record, where the
    // reader finds it by counting back from the end.
    qToLittleEndian<qint32>(qint32(tail.size()), length);
    tail.append(length, 4);
    if (withPassword)
        tail += (passwordDigest.left(10) + passwordDigest.right(10)).toLatin1();
    else
        tail += kNoPasswordByte;
    // The salt field holds exactly eight printable characters; a key of
    // another shape is left out rather than cut or padded into a wrong one.
    bool saltFits = salt.size() == kSaltLength;
    // Salt characters must lie in 0x21 to 0x7E and number exactly eight; any other salt is
    // replaced by the single marker byte.
    for (QChar c : salt)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) saltFits = false;
    if (saltFits)
        tail += salt.toLatin1();
    else
        tail += kNoSaltByte;
    // The kind is the last byte of the file, the first thing the reader looks at.
    tail += char(withPassword ? kBackupKindPassword : kBackupKindPlain);
    if (out.write(tail) != tail.size()) return fail(DeviceFailure(out));
    return true;
}

TBackupWriteResult WriteBackup(const QString& folder, const QString& programKey, const QDate& date,
                               const QString& dataFolder, std::vector<TBackupItem> items,
                               const QString& passwordDigest, const QString& salt,
                               const TBackupProgress& progress) {
    TBackupWriteResult result;
    const QDir dir(folder);
    // Hidden while it is written, so no list shows a half file as a backup.
    QTemporaryFile temp(
        dir.filePath(QStringLiteral(".") + programKey + QStringLiteral("_Data_XXXXXX.part")));
    // Auto-removal deletes the partial file on every early return below; it is turned off only
    // after the file has its final name.
    temp.setAutoRemove(true);
    if (!temp.open()) {
        result.error = BackupText(btWriteFailedAt).arg(folder, temp.errorString());
        return result;
    }
    QString reason;
    if (!WriteBackupBody(temp, dataFolder, items, passwordDigest, salt, &reason, progress)) {
        result.error = reason;
        return result;
    }
    // Data is flushed and synced to disk before the file gets its public name, so a visible backup
    // is never a partly written one.
    if (!temp.flush() || ::fsync(temp.handle()) != 0) {
        result.error = BackupText(btWriteFailedAt).arg(temp.fileName(), temp.errorString());
        return result;
    }
    temp.close();
    // Each attempt re-chooses the name from the folder's current contents, giving up after 1000
    // attempts that all find the name taken.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = dir.filePath(ChooseBackupFileName(folder, programKey, date));
        const int rc = LinkNoReplace(temp.fileName(), target);
        if (rc == EEXIST) continue; // another backup took the name meanwhile
        if (rc != 0) {
            result.error =
                BackupText(btWriteFailedAt).arg(target, QString::fromLocal8Bit(std::strerror(rc)));
            return result;
        }
        // The temporary name no longer exists after the move, so it must not be removed when
        // `temp` is destroyed.
        temp.setAutoRemove(false);
        // Syncs the folder so the new directory entry is on disk as well as the file data.
        SyncFolder(dir.absolutePath());
        result.ok = true;
        result.path = target;
        result.items = std::move(items);
        return result;
    }
    result.error = BackupText(btWriteFailedAt).arg(folder, QStringLiteral("EEXIST"));
    return result;
}

TBackupWriteResult BackupDataFolder(const QString& backupFolder, const QString& dataFolder,
                                    const QString& programKey, const std::set<int>& folders,
                                    const QString& dataFileKey, const QDate& date,
                                    const TBackupProgress& progress) {
    // Checked here so a missing folder gives its own message instead of a temporary file error.
    if (!QFileInfo(backupFolder).isDir()) {
        TBackupWriteResult result;
        result.error = BackupText(btFolderMissing).arg(backupFolder);
        return result;
    }
    // An empty digest makes the backup unprotected (kind 2), and the data-file key is passed as
    // the salt.
    return WriteBackup(backupFolder, programKey, date, dataFolder,
                       BackupFileList(dataFolder, folders), QString(), dataFileKey, progress);
}

TBackupReadResult ReadBackupTrailer(QIODevice& file) {
    const qint64 size = file.size();
    // Shortest trailer: length 4 + check 1 + salt 1 + kind 1.
    if (size < 7) return Fail(BackupText(btTooShort));
    QByteArray bytes;
    // The last byte is the kind; the reader then walks backwards, `pos` always marking the start
    // of the field just read.
    if (!ReadAt(file, size - 1, 1, bytes))
        return Fail(BackupText(btReadFailed).arg(file.errorString()));
    TBackupReadResult result;
    TBackupInfo& info = result.info;
    info.fileSize = size;
    info.kind = quint8(bytes[0]);
    if (info.kind != kBackupKindPassword && info.kind != kBackupKindPlain)
        return Fail(BackupText(btUnknownKind).arg(info.kind));

    qint64 pos = size - 1;
    // Salt: one byte 20, or eight characters of the data-file key.
    if (!ReadAt(file, pos - 1, 1, bytes)) return Fail(BackupText(btTooShort));
    // Example for a kind-2 file of size S with a salt: kind at S-1, salt at S-9 to S-2, marker 10
    // at S-10, length at S-14 to S-11, so the list record ends at S-14.
    if (bytes[0] == kNoSaltByte) {
        pos -= 1;
    } else {
        if (pos - kSaltLength < 0 || !ReadAt(file, pos - kSaltLength, kSaltLength, bytes))
            return Fail(BackupText(btTooShort));
        for (char c : bytes)
            if (quint8(c) < 0x20 || quint8(c) > 0x7E) return Fail(BackupText(btBadTrailer));
        info.salt = QString::fromLatin1(bytes);
        pos -= kSaltLength;
    }
    if (info.kind == kBackupKindPassword) {
        if (pos - kPasswordCheckLength < 0 ||
            !ReadAt(file, pos - kPasswordCheckLength, kPasswordCheckLength, bytes))
            return Fail(BackupText(btTooShort));
        // The check is taken from the digest's characters and must be hex digits; anything else is
        // rejected as a bad trailer.
        for (char c : bytes)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return Fail(BackupText(btBadTrailer));
        info.passwordCheck = QString::fromLatin1(bytes);
        pos -= kPasswordCheckLength;
    } else {
        if (pos - 1 < 0 || !ReadAt(file, pos - 1, 1, bytes)) return Fail(BackupText(btTooShort));
        if (bytes[0] != kNoPasswordByte) return Fail(BackupText(btBadTrailer));
        pos -= 1;
    }
    if (pos - 4 < 0 || !ReadAt(file, pos - 4, 4, bytes)) return Fail(BackupText(btTooShort));
    const qint32 length = qFromLittleEndian<qint32>(bytes.constData());
    pos -= 4;
    // The record must be non-empty, fit before the length field and stay within the record limit,
    // so a forged length can never cause a large allocation.
    if (length <= 0 || length > pos || length > kMaxBackupListRecord)
        return Fail(BackupText(btBadListLength));
    info.listOffset = pos - length;
    result.ok = true;
    return result;
}

TBackupReadResult ReadBackup(QIODevice& file, const QString& passwordDigest,
                             const TBackupSink* sink, qint64 maxUnpacked) {
    TBackupReadResult result = ReadBackupTrailer(file);
    if (!result.ok) return result;
    TBackupInfo& info = result.info;
    // Recomputes where the record ends from the trailer's shape: 1 kind byte, 1 or 8 salt bytes,
    // 20 or 1 check bytes, 4 length bytes.
    const qint64 recordEnd = info.fileSize - 1 - (info.salt.isEmpty() ? 1 : kSaltLength) -
                             (info.kind == kBackupKindPassword ? kPasswordCheckLength : 1) - 4;

    QString pass;
    if (info.kind == kBackupKindPassword) {
        // A digest shorter than 20 characters cannot produce the stored check and is refused as a
        // wrong password.
        if (passwordDigest.size() < 20 ||
            passwordDigest.left(10) + passwordDigest.right(10) != info.passwordCheck)
            return Fail(BackupText(btWrongPassword));
        pass = passwordDigest;
    }
    QByteArray record;
    if (!ReadAt(file, info.listOffset, recordEnd - info.listOffset, record))
        return Fail(BackupText(btReadFailed).arg(file.errorString()));
    // The record is written as ASCII characters, so any byte outside 0x20 to 0x7E means the record
    // region is not what the trailer described.
    for (char c : record)
        if (quint8(c) < 0x20 || quint8(c) > 0x7E) return Fail(BackupText(btBadListLength));
    const QString text = DecryptText(QString::fromLatin1(record), pass);
    QString error;
    if (!ParseList(text, info.items, error)) return Fail(error);

    qint64 packedTotal = 0;
    qint64 unpackedTotal = 0;
    // Stops adding as soon as either total passes its bound; each size is below 1e18 after
    // ParseList, so the sums cannot overflow qint64.
    for (const TBackupItem& item : info.items) {
        packedTotal += item.packedSize;
        unpackedTotal += item.size;
        if (packedTotal > info.listOffset || unpackedTotal > maxUnpacked) break;
    }
    if (unpackedTotal > maxUnpacked)
        return Fail(BackupText(btTooLarge).arg(SizeText(unpackedTotal), SizeText(maxUnpacked)));
    // The packed streams must fill the file from offset 0 up to the list record exactly, with no
    // gap and no overlap.
    if (packedTotal != info.listOffset) return Fail(BackupText(btPackedSizes));

    // Streams are stored back to back from the start, and InflateItem consumes exactly each packed
    // size, so one sequential pass reads them all.
    if (!file.seek(0)) return Fail(BackupText(btReadFailed).arg(file.errorString()));
    if (sink && sink->listed && !sink->listed(info)) return Fail(SinkFailure(sink));
    for (const TBackupItem& item : info.items) {
        if (sink && sink->begin && !sink->begin(item)) return Fail(SinkFailure(sink));
        if (!InflateItem(file, item, sink, error)) return Fail(error);
        if (sink && sink->end && !sink->end(item)) return Fail(SinkFailure(sink));
    }
    result.ok = true;
    return result;
}

TBackupReadResult ReadBackupFile(const QString& path, const QString& passwordDigest,
                                 const TBackupSink* sink, qint64 maxUnpacked) {
    QFile file(path);
    // The isFile check keeps directories and other non-files out; the open is then skipped, the
    // error stays NoError, and the message shows "-".
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return Fail(BackupText(btCannotOpen)
                        .arg(path, file.error() == QFile::NoError ? QStringLiteral("-")
                                                                  : file.errorString()));
    return ReadBackup(file, passwordDigest, sink, maxUnpacked);
}

TBackupReadResult CheckBackupFile(const QString& path, const QString& passwordDigest,
                                  const TBackupProgress& progress) {
    // Without a progress callback no sink is needed, and the file is only checked.
    if (!progress) return ReadBackupFile(path, passwordDigest);
    qint64 total = 0;
    qint64 done = 0;
    bool cancelled = false;
    TBackupSink sink;
    sink.listed = [&](const TBackupInfo& info) {
        for (const TBackupItem& item : info.items) total += item.size;
        // The total is known only after the list is read, so progress starts at 0 of the listed
        // unpacked sum.
        cancelled = !progress(0, total);
        return !cancelled;
    };
    sink.data = [&](const char*, qsizetype size) {
        done += size;
        cancelled = !progress(done, total);
        return !cancelled;
    };
    TBackupReadResult result = ReadBackupFile(path, passwordDigest, &sink);
    // A cancel makes the sink return false, and the reader then reports a sink failure; that
    // message is replaced by the cancel text here.
    if (cancelled) result.error = BackupText(btCancelled);
    return result;
}
