/*
 * File helpers: listing files by extension, file sizes, picking a folder through the dialogs
 * service, the music folder, copying a folder tree and reading the header of WAV data.
 * CopyFolderTree resolves the source root, creates the destination and then lets CopyTree recurse,
 * creating each folder 0700 and copying each regular file through CopyFileAtomic; symbolic links
 * are followed only to files that resolve inside the source root. The WAV readers share one
 * QIODevice reader that walks RIFF chunks until both "fmt " and "data" are seen, and WavLength
 * turns that header into milliseconds.
 */
#include "HyFileUtils.h"

#include "HySysUtils.h"
#include "SysServices.h"
#include "UserDialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/stat.h>

std::optional<QStringList> ListFiles(const QString& folder, const QString& extension,
                                     bool fullPaths) {
    const QFileInfo info(folder);
    // No value means the folder cannot be listed (empty name, not a folder, or lacking read or
    // execute permission), as distinct from an empty list when nothing matches.
    if (folder.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::nullopt;
    // A pattern never reaches into another folder.
    if (extension.contains(u'/')) return QStringList();
    // "*" matches every name; otherwise the extension follows "*.", so "wav" becomes "*.wav".
    const QString pattern =
        extension == QLatin1String("*") ? QStringLiteral("*") : QStringLiteral("*.") + extension;
    const QDir dir(folder);
    // Without QDir::Hidden and QDir::System: no dot files, no broken links,
    // no sockets or pipes.
    const QStringList names =
        dir.entryList({pattern}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    if (!fullPaths) return names;
    // Adds the slash only when it is missing, so no path holds "//".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) paths << prefix + name;
    return paths;
}

qint64 FileSize(const QString& fileName) {
    const QFileInfo info(fileName);
    // -1 for an empty name, a missing file or anything that is not a regular file, such as a
    // folder.
    return !fileName.isEmpty() && info.isFile() ? info.size() : -1;
}

QString ChooseFolder(const QString& title, const QString& startFolder) {
    IUserDialogs* dialogs = SysServices().dialogs;
    if (!dialogs) return {};
    // Trailing slashes are dropped, but a lone "/" stays; without a dialogs service the result is
    // empty.
    QString folder = dialogs->ChooseFolder(title, startFolder);
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

QString MusicFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Falls back to the home folder when no music folder exists.
    return !music.isEmpty() && QFileInfo(music).isDir() ? music : QDir::homePath();
}

namespace {

bool IsInside(const QString& path, const QString& root) {
    // Adding the slash keeps "/a/bc" from counting as inside "/a/b".
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

// Copies the file's bytes into `target` through a temporary file that
// replaces it only when complete, then gives it the source's permissions
// and modification time.
bool CopyFileAtomic(const QFileInfo& source, const QString& target) {
    QFile in(source.filePath());
    if (!in.open(QIODevice::ReadOnly)) return false;
    {
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) return false;
        QByteArray buffer;
        while (!in.atEnd()) {
            // Reads in 1 MiB pieces; cancelWriting on failure leaves any existing target as it
            // was.
            buffer = in.read(1 << 20);
            if (buffer.isEmpty() && in.error() != QFile::NoError) {
                out.cancelWriting();
                return false;
            }
            if (out.write(buffer) != buffer.size()) {
                out.cancelWriting();
                return false;
            }
        }
        if (!out.commit()) return false;
    }
    QFile copy(target);
    // Opening in Append mode sets the modification time without truncating. It happens after
    // commit because commit replaces the file, and the permissions below are set even when this
    // open fails.
    if (copy.open(QIODevice::Append)) {
        copy.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
        copy.close();
    }
    // Copies land in the data folder: readable by their owner only.
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// Makes a folder of the destination tree private (0700), whatever the umask.
bool MakeFolderPrivate(const QString& folder) {
    // Calling chmod directly means the umask cannot change the mode.
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

bool CopyTree(const QString& sourceRoot, const QString& sourceDir, const QString& targetDir,
              bool keepExisting) {
    // Hidden and system entries are included, sorted by name.
    const QFileInfoList entries = QDir(sourceDir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            const QString target = entry.canonicalFilePath(); // empty when broken
            // A link is followed only when it resolves inside the source root and to something
            // that is not a folder, so links can neither leave the tree nor loop.
            if (target.isEmpty() || !IsInside(target, sourceRoot) || entry.isDir()) continue;
        }
        const QString targetPath = targetDir + u'/' + entry.fileName();
        const QFileInfo existing(targetPath);
        if (entry.isDir()) {
            // Writing through a link would leave the destination tree.
            if (existing.isSymLink()) return false;
            // A non-folder already at a folder's place stops the whole copy.
            if (existing.exists() && !existing.isDir()) return false;
            // mkdir creates one level only; the parent was made at the level above.
            if (!existing.exists() && (!QDir().mkdir(targetPath) || !MakeFolderPrivate(targetPath)))
                return false;
            if (!CopyTree(sourceRoot, entry.filePath(), targetPath, keepExisting)) return false;
        } else if (entry.isFile()) {
            // isSymLink also catches a dangling link, for which exists() is false.
            if (existing.exists() || existing.isSymLink()) {
                if (keepExisting) continue;
                if (existing.isDir()) return false;
                // Replace a link itself, never the file it points to.
                if (existing.isSymLink() && !QFile::remove(targetPath)) return false;
            }
            // isFile is true for a link to a file, so the file it points to is copied as a regular
            // file.
            if (!CopyFileAtomic(entry, targetPath)) return false;
        }
        // Pipes, sockets and devices are not copied: reading them could block.
    }
    return true;
}

} // namespace

bool CopyFolderTree(const QString& source, const QString& destination, bool keepExisting) {
    if (source.isEmpty() || destination.isEmpty()) return false;
    // canonicalFilePath resolves links and is empty for a missing path.
    const QString sourceRoot = QFileInfo(source).canonicalFilePath();
    if (sourceRoot.isEmpty() || !QFileInfo(sourceRoot).isDir()) return false;
    // mkpath may create several levels, but only the last is made private.
    if (!QDir().mkpath(destination) || !MakeFolderPrivate(destination)) return false;
    const QString targetRoot = QFileInfo(destination).canonicalFilePath();
    // Copying a folder into itself would never end.
    if (targetRoot.isEmpty() || IsInside(targetRoot, sourceRoot)) return false;
    return CopyTree(sourceRoot, sourceRoot, targetRoot, keepExisting);
}

std::optional<TWavHeader> ReadWavHeader(QIODevice& device) {
    // Chunks are reached by seeking, so a sequential device cannot be read.
    if (device.isSequential() || !device.seek(0)) return std::nullopt;
    // The 12-byte RIFF header: "RIFF", a little-endian size, then "WAVE".
    const QByteArray riff = device.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;
    TWavHeader header;
    header.riffSize = qFromLittleEndian<quint32>(riff.constData() + 4);
    bool haveFormat = false;
    bool haveData = false;
    // A bound on the chunks walked keeps a garbage file from looping long.
    for (int chunk = 0; chunk < 4096 && !(haveFormat && haveData); ++chunk) {
        // Each chunk starts with a 4-byte id and a 4-byte little-endian size.
        const QByteArray head = device.read(8);
        if (head.size() < 8) break;
        const QByteArray id = head.left(4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        const qint64 body = device.pos();
        if (id == "fmt ") {
            // A "fmt " chunk longer than 16 bytes is accepted; its extra bytes are passed over by
            // the seek below.
            if (size < 16) return std::nullopt;
            const QByteArray fmt = device.read(16);
            if (fmt.size() < 16) return std::nullopt;
            const auto* p = reinterpret_cast<const uchar*>(fmt.constData());
            header.audioFormat = qFromLittleEndian<quint16>(p);
            header.channels = qFromLittleEndian<quint16>(p + 2);
            header.sampleRate = qFromLittleEndian<quint32>(p + 4);
            header.byteRate = qFromLittleEndian<quint32>(p + 8);
            header.blockAlign = qFromLittleEndian<quint16>(p + 12);
            header.bitsPerSample = qFromLittleEndian<quint16>(p + 14);
            haveFormat = true;
        } else if (id == "data") {
            header.dataSize = size;
            haveData = true;
            // A data chunk seen before the format chunk keeps the walk going until the format is
            // found.
            if (haveFormat) break; // the samples themselves are not needed
        }
        // Chunks are padded to an even size.
        const qint64 next = body + qint64(size) + (size & 1);
        // A chunk of size 17 ends the body at body + 18. A size that runs past the end of the
        // device stops the walk.
        if (next > device.size() || !device.seek(next)) break;
    }
    if (!haveFormat || !haveData) return std::nullopt;
    return header;
}

std::optional<TWavHeader> ParseWavHeader(const QByteArray& bytes) {
    // QBuffer needs a non-const array, so it reads a local copy and the caller's bytes stay
    // untouched.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    return ReadWavHeader(buffer);
}

std::optional<TWavHeader> ReadWavHeader(const QString& fileName) {
    QFile file(fileName);
    // isFile turns away folders and devices before anything is opened.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return ReadWavHeader(file);
}

qint64 WavLength(const QString& fileName) {
    const auto header = ReadWavHeader(fileName);
    if (!header || header->byteRate == 0) return -1;
    // dataSize bytes at byteRate bytes per second, times 1000 for milliseconds: 441000 bytes at
    // 176400 bytes per second gives 2500.
    return DivRoundHalfEven(qint64(header->dataSize) * 1000, qint64(header->byteRate));
}
