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
    // Lets the folder go; a later TryLock may take it again.
    void Unlock();
    bool IsLocked() const { return m_locked; }
    QString ErrorText() const { return m_error; }

protected:
    TDataFolderLock(const QString& path, bool folder);

private:
    QString m_path;
    bool m_folder = true;
    int m_fd = -1;
    bool m_locked = false;
    QString m_error;
};

// The mark of a restore at work: the companion program holds a lock on the
// data folder's job table "Assist.dat" from the moment it takes up a job
// until it lets the data folder go again. A start of the program, the
// command-line backup and the hand-over to the companion program read it.
class TRestoreMark : public TDataFolderLock {
public:
    explicit TRestoreMark(const QString& dataFolder);
};

// True while a companion program holds the restore mark of the data folder
// (it waits for the folder or restores into it).
bool RestoreMarked(const QString& dataFolder);
