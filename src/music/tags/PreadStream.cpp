/*
 * Implements TagLib's read-only stream on a raw file descriptor, and the constructor keeps only
 * regular files. readBlock answers from a 64 KiB head window or an 8 KiB tail window, each loaded
 * on first use, and other ranges go to ReadAt's positioned reads. The position lives only in
 * m_pos, which seek moves without touching the file, and the write methods do nothing.
 */
#include "PreadStream.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TPreadStream::TPreadStream(const QString& path) : m_path(QFile::encodeName(path)) {
    m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_size = long(st.st_size);
    // The tail never overlaps the head: for a 70 KiB file the tail starts at 64 KiB, as it does
    // for any file of 72 KiB or less.
    m_tailStart = std::max(HeadSize, m_size - TailSize);
}

TPreadStream::~TPreadStream() {
    if (m_fd >= 0) ::close(m_fd);
}

TagLib::FileName TPreadStream::name() const {
    return m_path.constData();
}

QByteArray TPreadStream::ReadAt(long from, long count) {
    QByteArray bytes;
    if (m_fd < 0 || from < 0 || from >= m_size || count <= 0) return bytes;
    count = std::min(count, m_size - from);
    bytes.resize(count);
    long done = 0;
    while (done < count) {
        ++m_reads;
        const ssize_t got = ::pread(m_fd, bytes.data() + done, size_t(count - done), from + done);
        // EINTR retries; an error or end of file stops the loop and the result is cut to what
        // arrived, possibly nothing.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += long(got);
    }
    bytes.truncate(done);
    return bytes;
}

const QByteArray& TPreadStream::Window(QByteArray& window, bool& loaded, long from, long count) {
    if (!loaded) {
        window = ReadAt(from, count);
        loaded = true;
    }
    return window;
}

TagLib::ByteVector TPreadStream::readBlock(unsigned long length) {
    if (m_fd < 0 || m_pos >= m_size || length == 0) return TagLib::ByteVector();
    const long count =
        long(std::min<unsigned long>(length, static_cast<unsigned long>(m_size - m_pos)));
    const long from = m_pos;
    m_pos += count;
    // Inside the head or the tail window: no system call after the first.
    if (from + count <= HeadSize) {
        const QByteArray& head = Window(m_head, m_headLoaded, 0, std::min(HeadSize, m_size));
        if (from + count <= head.size())
            return TagLib::ByteVector(head.constData() + from, unsigned(count));
    } else if (from >= m_tailStart) {
        const QByteArray& tail = Window(m_tail, m_tailLoaded, m_tailStart, m_size - m_tailStart);
        if (from - m_tailStart + count <= tail.size())
            return TagLib::ByteVector(tail.constData() + (from - m_tailStart), unsigned(count));
    }
    const QByteArray bytes = ReadAt(from, count);
    // m_pos is set to where the read actually ended, so a short read does not move past the bytes
    // returned.
    m_pos = from + long(bytes.size());
    return TagLib::ByteVector(bytes.constData(), unsigned(bytes.size()));
}

void TPreadStream::seek(long offset, Position p) {
    long base = 0;
    if (p == Current) base = m_pos;
    if (p == End) base = m_size;
    // A negative result clamps to 0. Seeking past the end is allowed, and readBlock then returns
    // an empty block.
    m_pos = std::max(0L, base + offset);
}
