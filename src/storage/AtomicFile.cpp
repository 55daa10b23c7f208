/*
 * Writes a whole file into a temporary beside the target, then runs fsync, close, rename over the
 * target and a folder sync, so readers see either the old content or all of the new. Every failure
 * after the temporary is created unlinks it and reports strerror text. SetAsideDamagedFile renames
 * an unreadable file to an unused dated name and syncs its folder.
 */
#include "AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes a rename durable: sync the folder that holds the file.
void SyncFolderOf(const QString& fileName) {
    SyncFolder(QFileInfo(fileName).absolutePath());
}

bool Fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}

} // namespace

bool WriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error) {
    const QByteArray target = QFile::encodeName(fileName);
    // mkostemp rewrites the six X's in place, so pattern then holds the temporary's real name for
    // the later unlink and rename.
    QByteArray pattern = target + kSavingSuffix + "XXXXXX";
    // mkostemp creates the file with mode 0600 and fails when the name exists.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, ErrnoText(errno));
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(pattern.constData());
        return Fail(error, ErrnoText(code));
    };
    // A umask can only remove rights; this keeps the mode exact.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return abandon(errno);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // write may store fewer bytes than asked, so the loop advances by what was written and retries
    // on EINTR until every byte is stored.
    while (left > 0) {
        const ssize_t written = ::write(fd, p, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        p += written;
        left -= written;
    }
    if (::fsync(fd) != 0) return abandon(errno);
    // close can report a deferred write error, so its failure still discards the temporary;
    // abandon is not used here because it would close fd a second time.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(pattern.constData());
        return Fail(error, ErrnoText(code));
    }
    if (::rename(pattern.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(pattern.constData());
        return Fail(error, ErrnoText(code));
    }
    SyncFolderOf(fileName);
    return true;
}

void SyncFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

QString SetAsideDamagedFile(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) return QString();
    const QString base = fileName + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // When base is taken, this tries base-2, then base-3, and so on; the isSymLink check also
    // treats a dangling link as taken, since exists() follows links.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    if (::rename(QFile::encodeName(fileName).constData(), QFile::encodeName(target).constData()) !=
        0)
        return QString();
    SyncFolderOf(target);
    return target;
}
