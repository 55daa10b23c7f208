#pragma once
// The lock a process holds while it owns a data folder's files: an advisory
// lock on the folder's own descriptor, the same lock the running program
// holds for as long as it runs. It needs no disk space and no right to
// write, and ends with the process.

#include <QString>

class TDataFolderLock {
public:
    enum class TState {
        Locked, // this process holds the folder
        Held,   // another process (a running program) holds it
        Failed, // the folder cannot be locked; ErrorText says why
    };

    explicit TDataFolderLock(const QString& dataFolder);
    ~TDataFolderLock();
    TDataFolderLock(const TDataFolderLock&) = delete;
    TDataFolderLock& operator=(const TDataFolderLock&) = delete;

    // Tries once, without waiting.
    TState TryLock();
    bool IsLocked() const { return m_locked; }
    QString ErrorText() const { return m_error; }

private:
    QString m_folder;
    int m_fd = -1;
    bool m_locked = false;
    QString m_error;
};
