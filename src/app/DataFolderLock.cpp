/*
 * Takes and tests non-blocking advisory flock locks: TDataFolderLock opens its path on the first
 * TryLock, keeps the descriptor, and holds an exclusive lock until Unlock or the destructor closes
 * it. TRestoreMark puts the same lock on the job table file. RestoreMarked probes that file with a
 * shared lock.
 */
#include "DataFolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kJobTable = QStringLiteral("Assist.dat");

// Adds LOCK_NB so a held lock fails with EWOULDBLOCK at once, and retries only after a signal
// interruption.
int FlockNoWait(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

TDataFolderLock::TDataFolderLock(const QString& dataFolder) : TDataFolderLock(dataFolder, true) {}

TDataFolderLock::TDataFolderLock(const QString& path, bool folder)
    : m_path(path), m_folder(folder) {}

TDataFolderLock::~TDataFolderLock() {
    if (m_fd >= 0) ::close(m_fd);
}

TDataFolderLock::TState TDataFolderLock::TryLock() {
    if (m_locked) return TState::Locked;
    if (m_fd < 0) {
        // A folder must open as a directory, and a file path is refused when it is a symbolic
        // link.
        m_fd = ::open(QFile::encodeName(m_path).constData(),
                      O_RDONLY | O_CLOEXEC | (m_folder ? O_DIRECTORY : O_NOFOLLOW));
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return TState::Failed;
        }
    }
    if (FlockNoWait(m_fd, LOCK_EX) != 0) {
        // The descriptor stays open, so a later TryLock only retries the flock call.
        if (errno == EWOULDBLOCK) return TState::Held;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return TState::Failed;
    }
    m_locked = true;
    return TState::Locked;
}

void TDataFolderLock::Unlock() {
    // Closing the descriptor ends the lock; the next TryLock opens the path
    // again (a file may have been replaced meanwhile).
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_locked = false;
}

TRestoreMark::TRestoreMark(const QString& dataFolder)
    : TDataFolderLock(QDir(dataFolder).filePath(kJobTable), false) {}

bool RestoreMarked(const QString& dataFolder) {
    const int fd = ::open(QFile::encodeName(QDir(dataFolder).filePath(kJobTable)).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false; // no job table: no restore
    // A shared lock is refused only while some descriptor holds an exclusive one.
    const bool held = FlockNoWait(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also ends the shared lock when it was granted
    return held;
}
