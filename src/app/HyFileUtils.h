#pragma once
// File and folder helpers: listing a folder, file sizes, choosing and copying
// folders, and the header and length of WAV files. Failures come back as the
// empty or negative results documented here, never as exceptions.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// The visible regular files of a folder whose names match "*." + extension
// ("*" matches every file), ignoring letter case, sorted by name. Hidden
// files (names starting with "."), sub-folders and special files are left
// out. Names only, or folder + "/" + name with `fullPaths`. None when the
// folder cannot be listed.
std::optional<QStringList> ListFiles(const QString& folder, const QString& extension,
                                     bool fullPaths = false);

// Size of an existing regular file in bytes; -1 when there is none.
qint64 FileSize(const QString& fileName);

// Lets the user pick a folder (the installed dialogs of SysServices.h);
// returns it without a trailing "/" (the root stays "/"), empty when
// cancelled or when no dialogs are installed. The dialog opens in
// `startFolder`, or in the home folder when it is empty.
QString ChooseFolder(const QString& title, const QString& startFolder = QString());

// The user's music folder (XDG_MUSIC_DIR), the home folder when it does not exist.
QString MusicFolder();

// Copies every file and sub-folder of `source` into `destination`, creating
// folders as needed. Existing files are kept (keepExisting) or replaced
// atomically. Links are never followed out of the source tree: a linked
// file is copied only when its target lies inside the tree, linked folders
// and special files are skipped. The copies are private to their owner
// (folders 0700, files 0600): they land in the data folder. False when an
// error stopped the copy (also for a missing source or a destination inside
// the source).
bool CopyFolderTree(const QString& source, const QString& destination, bool keepExisting);

// The format and data facts of a RIFF WAVE file.
struct TWavHeader {
    quint32 riffSize = 0;
    quint16 audioFormat = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint32 dataSize = 0;
};

// Walks the chunks of a RIFF WAVE file from the device's start: "RIFF" at 0
// and "WAVE" at 8, then chunks of an id and a 32-bit size, odd sizes padded
// to even. The "fmt " and "data" chunks give the header; any other chunk
// (LIST, fact, cue ...) is skipped. None without both, or for a "fmt " chunk
// shorter than 16 bytes. The data chunk's declared size is kept as written.
std::optional<TWavHeader> ReadWavHeader(QIODevice& device);
// The same over bytes that hold at least the file's chunks up to the data
// chunk's header.
std::optional<TWavHeader> ParseWavHeader(const QByteArray& bytes);
std::optional<TWavHeader> ReadWavHeader(const QString& fileName);

// Play length in milliseconds: data size / byte rate * 1000, rounded halves
// to even; -1 for any other file or a byte rate of 0.
qint64 WavLength(const QString& fileName);
