#pragma once
// Restoring a backup into the data folder so that the folder always ends as
// either the old data or the restored data, also when the process dies in the
// middle.
//
// A restore works in a run folder "Restore/<time>/" of the data folder:
//   1. the backup is checked completely; a bad one touches nothing;
//   2. every listed file is unpacked into "new/" (state "staging");
//   3. the current data files are moved into "old/" (state "moving-old");
//   4. the unpacked files are moved into place (state "placing-new");
//   5. state "done": "old/" stays as the safety copy of the previous data.
// All moves are renames inside the data folder. A failure in steps 3 or 4,
// or a run found unfinished later (RecoverInterruptedRestore), moves the
// old files back and removes the restored ones. "Assist.dat", the job table
// of the restore itself, is never moved or replaced.

#include <QString>

#include <functional>

struct TRestoreHooks {
    // Before each current file is moved into the safety folder.
    std::function<void(const QString& file, int index, int count)> moving;
    // Before each file is put in place: its display name, index and count.
    std::function<void(const QString& file, int index, int count)> placing;
    // Progress of the first, whole-file check, in unpacked bytes.
    std::function<void(qint64 done, qint64 total)> checking;
    // Progress of the unpacking (checked a second time), in bytes.
    std::function<void(qint64 done, qint64 total)> unpacking;
};

struct TRestoreResult {
    bool ok = false;
    QString error;        // the reason, in the interface language
    QString safetyFolder; // where the previous data files are kept
    bool busy = false;    // another restore holds the data folder
};

// Restores the backup file into the data folder (see above). The digest is
// the password digest for a protected backup, else empty.
TRestoreResult RestoreBackup(const QString& backupPath, const QString& dataFolder,
                             const QString& passwordDigest, const TRestoreHooks& hooks = {});

enum class TRecoverResult {
    Nothing, // no unfinished restore
    Undone,  // an unfinished restore was undone: the previous data is back
    Busy,    // a restore is running right now
    Failed,  // an unfinished restore could not be undone completely
};

// Undoes every unfinished restore run of the data folder. Cheap when there
// is none; the program calls it before it reads any data file.
TRecoverResult RecoverInterruptedRestore(const QString& dataFolder);

// The folder that holds the run folders.
QString RestoreWorkFolder(const QString& dataFolder);
