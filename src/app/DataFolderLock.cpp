#include "DataFolderLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TDataFolderLock::TDataFolderLock(const QString& dataFolder) : m_folder(dataFolder) {}

TDataFolderLock::~TDataFolderLock() {
    if (m_fd >= 0) ::close(m_fd);
}

TDataFolderLock::TState TDataFolderLock::TryLock() {
    if (m_locked) return TState::Locked;
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return TState::Failed;
        }
    }
    int result;
    do {
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) return TState::Held;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return TState::Failed;
    }
    m_locked = true;
    return TState::Locked;
}
