#pragma once
// Messages of backup and restore: entries of message group 15.

#include <QString>

enum TBackupText : int {
    btCannotOpen = 0, // %1 file, %2 reason
    btTooShort = 1,
    btUnknownKind = 2, // %1 kind
    btBadTrailer = 3,
    btBadListLength = 4,
    btWrongPassword = 5,
    btListUnreadable = 6,
    btUnknownFolder = 7, // %1 folder cell
    btBadName = 8,       // %1 name
    btDuplicateName = 9, // %1 name
    btPackedSizes = 10,
    btTooLarge = 11,       // %1 listed total, %2 ceiling
    btStreamDamaged = 12,  // %1 name
    btStreamSize = 13,     // %1 name
    btReadFailed = 14,     // %1 reason
    btWriteFailedAt = 15,  // %1 file, %2 reason
    btDataUnreadable = 16, // %1 file, %2 reason
    btCancelled = 17,
    btFolderMissing = 18, // %1 folder
    btRestored = 19,      // %1 backup file, %2 safety folder
    btRestoreFailed = 20, // %1 reason
    btProgramStillRunning = 21,
    btNoJob = 22,
    btJobOtherFolder = 23,
    btRestoreBusy = 24,
    btRestoreRunning = 25,
    btWaiting = 26,
    btChecking = 27,
    btRestoring = 28,    // %1 file
    btPlaceFailed = 29,  // %1 reason
    btBackupFailed = 30, // %1 reason
    btDeleteFailed = 31, // %1 file
    btRestoreUndone = 32,
    btDataFolderUnwritable = 33, // %1 reason
    btAssistMissing = 34,        // %1 program file
    btLinkedFolder = 40,         // %1 folder
    btDeleteQuestion = 35,       // %1 backup file
    btNoDataFolder = 41,         // %1 data folder
    btNoSettingsFile = 42,       // %1 data folder
    btNoTasksNorSettings = 43,   // %1 backup file
    btAssistNotStarted = 44,     // %1 program file, %2 reason
    btAssistNoAnswer = 45,
    btCheckingPercent = 46,      // %1 percent done
};

// The message in the interface language.
QString BackupText(TBackupText text);
