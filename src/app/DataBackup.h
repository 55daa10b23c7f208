#pragma once
// Backup files of the data folder: the writer that packs the data files into
// one file, and the reader that checks such a file completely before anything
// trusts it.
//
// Layout of a backup file (integers little-endian):
//   packed files   each file as a zlib stream (level 9), one after the other
//   list record    the file list's table text, enciphered as a text record
//                  (Blowfish, HAVAL; pass text: the password digest or empty),
//                  written as its ASCII characters
//   list length    4 bytes, the record's length
//   password check 20 ASCII bytes (first and last ten digest digits), or 0x0A
//   salt           the data-file key as 8 ASCII bytes, or 0x14 when empty
//   kind           1 with a password, 2 without
//
// The file list is a table with text column 1, one row per packed file:
// folder ("" or a sub-folder with a trailing "\"), name, packed size, size,
// "0", "0".

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QIODevice;
class TDataTable;

// One packed file of a backup.
struct TBackupItem {
    QString folder; // "" for the data folder, else e.g. "Music\" (as stored)
    QString name;
    qint64 packedSize = 0;
    qint64 size = 0;

    bool operator==(const TBackupItem&) const = default;
};

constexpr int kBackupKindPassword = 1;
constexpr int kBackupKindPlain = 2;

// Largest total of unpacked sizes a backup may list; a larger one is refused
// before anything is inflated.
constexpr qint64 kMaxBackupUnpacked = qint64(4) * 1024 * 1024 * 1024;
// Largest list record read into memory.
constexpr qint64 kMaxBackupListRecord = qint64(256) * 1024 * 1024;

// Stored folder cell of a backup folder number: 0 "", 1 "Text\", 2 "Image\",
// 3 "Music\", 4 "Advert\"; empty for other numbers.
QString BackupFolderCell(int folderNumber);

// The folder cells a backup may hold: those of the numbered folders and
// "TextFiles\" and "ImageFiles\".
const QStringList& KnownBackupFolderCells();

// Data folder + folder cell, with "/" for "\".
QString BackupDiskFolder(const QString& dataFolder, const QString& folderCell);

// True for a name a backup may hold: not empty, not "." or "..", without
// "/", "\", ":" and control characters.
bool IsPlainBackupName(const QString& name);

// What is backed up: for each numbered folder in order its "db" files, then
// its "dat" files; then every file of "TextFiles\" and "ImageFiles\" when
// they exist. Sizes stay 0. Files whose names cannot be stored are left out
// and named in `skipped`.
std::vector<TBackupItem> BackupFileList(const QString& dataFolder, const std::set<int>& folders,
                                        QStringList* skipped = nullptr);

// programKey + "_Data_" + yyyy_MM_dd + ".bak".
QString BackupBaseName(const QString& programKey, const QDate& date);
// The first of base, base "_1", base "_2" ... that does not exist in the folder.
QString ChooseBackupFileName(const QString& folder, const QString& programKey, const QDate& date);

// The list table of a set of items, and its stored text.
QByteArray BackupListText(const std::vector<TBackupItem>& items);

// Called with the bytes packed so far and the total to pack; return false to stop.
using TBackupProgress = std::function<bool(qint64 done, qint64 total)>;

struct TBackupWriteResult {
    bool ok = false;
    QString path;  // the backup file written
    QString error; // why it failed
    std::vector<TBackupItem> items;
};

// Writes a backup of `items` (sizes filled in) into `folder` under the first
// free name of the date. The file is written beside the target under a
// hidden temporary name and appears under its name only when complete; an
// existing backup is never replaced. A digest of 10 or more characters makes
// a password-protected backup.
TBackupWriteResult WriteBackup(const QString& folder, const QString& programKey, const QDate& date,
                               const QString& dataFolder, std::vector<TBackupItem> items,
                               const QString& passwordDigest, const QString& salt,
                               const TBackupProgress& progress = {});

// The backup of a data folder as the program makes it: the file list of the
// backup folders, written unprotected with the data-file key as the salt.
TBackupWriteResult BackupDataFolder(const QString& backupFolder, const QString& dataFolder,
                                    const QString& programKey, const std::set<int>& folders,
                                    const QString& dataFileKey, const QDate& date,
                                    const TBackupProgress& progress = {});

// Writes the backup body (packed files, record, trailer) to an open device.
// False with the reason when a file cannot be read or the device written.
bool WriteBackupBody(QIODevice& out, const QString& dataFolder, std::vector<TBackupItem>& items,
                     const QString& passwordDigest, const QString& salt, QString* error,
                     const TBackupProgress& progress = {});

// --- Reading ---

// The trailer and the list of a backup file.
struct TBackupInfo {
    int kind = 0;
    QString passwordCheck; // 20 characters for kind 1
    QString salt;          // empty when the file stores none
    qint64 listOffset = 0; // where the list record starts: the end of the packed files
    qint64 fileSize = 0;
    std::vector<TBackupItem> items;
};

// Receives the unpacked bytes of each file in list order: `begin` once per
// item, then its data in pieces; return false to stop with an error.
struct TBackupSink {
    // Once the list is read and checked, before the first file is unpacked.
    std::function<bool(const TBackupInfo& info)> listed;
    std::function<bool(const TBackupItem& item)> begin;
    std::function<bool(const char* data, qsizetype size)> data;
    std::function<bool(const TBackupItem& item)> end;
    // Why the last call returned false.
    std::function<QString()> failure;
};

struct TBackupReadResult {
    bool ok = false;
    QString error; // the reason, in the interface language
    TBackupInfo info;
};

// Reads the trailer only: kind, password check and salt. Fails for a kind
// other than 1 or 2 or a trailer that does not fit the file.
TBackupReadResult ReadBackupTrailer(QIODevice& file);

// Checks a backup completely: the trailer, the list record (deciphered with
// the digest for kind 1, whose check must match, else with an empty pass
// text), every row (known folder, plain and unique name, sizes), the packed
// sizes adding up to the record's offset, the unpacked total within
// `maxUnpacked`, and every stream inflating to exactly its listed size with
// nothing left over. With a sink, each file's bytes go to it while being
// checked. Nothing is ever allocated by a listed size.
TBackupReadResult ReadBackup(QIODevice& file, const QString& passwordDigest,
                             const TBackupSink* sink = nullptr,
                             qint64 maxUnpacked = kMaxBackupUnpacked);
TBackupReadResult ReadBackupFile(const QString& path, const QString& passwordDigest,
                                 const TBackupSink* sink = nullptr,
                                 qint64 maxUnpacked = kMaxBackupUnpacked);

// ReadBackupFile without a sink, telling the unpacked bytes checked so far
// and their total; the check stops (cancelled) when `progress` returns false.
// Safe on any thread: it touches nothing but the file.
TBackupReadResult CheckBackupFile(const QString& path, const QString& passwordDigest,
                                  const TBackupProgress& progress);
