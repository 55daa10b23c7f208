#pragma once
// Whole-file writes that a crash, a full disk or a missing right can never
// tear: the bytes go to a private temporary file beside the target, are
// flushed to disk and renamed over the target, and the folder is synced.
// Files written this way are readable by their owner only (0600), whatever
// the process's umask.

#include <QByteArray>
#include <QString>

// The suffix of the temporary files: "<name>.saving-XXXXXX". A file of that
// form left behind by an interrupted write can be removed at start.
inline constexpr char kSavingSuffix[] = ".saving-";

// Writes `bytes` as the new content of `fileName`. On failure the old file
// stays as it was, the temporary file is removed and `error` (when given)
// holds the reason.
bool WriteFileAtomically(const QString& fileName, const QByteArray& bytes,
                         QString* error = nullptr);

// Makes the renames, creations and removals of entries in `folder` durable
// by syncing the folder itself. Best effort: a folder that cannot be opened
// is left as it is (the files in it were written and synced already).
void SyncFolder(const QString& folder);

// Moves a file that could not be read out of the way as
// "<name>.damaged-<yyyyMMdd-HHmmss>" (plus "-2", "-3" ... when that name is
// taken) in its folder. Returns the new path, empty when it could not be moved.
QString SetAsideDamagedFile(const QString& fileName);
