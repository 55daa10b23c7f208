#pragma once
// A read-only TagLib stream over a file that answers from two windows read
// once, the file's head and its tail, where the tags and the first audio
// frames sit; other ranges are read with one positioned read each. Reading
// an MP3's information this way costs a handful of system calls instead of a
// seek and a read for every small block TagLib asks for.

#include <taglib/tiostream.h>

#include <QByteArray>
#include <QString>

class TPreadStream : public TagLib::IOStream {
public:
    static constexpr long HeadSize = 64 * 1024;
    static constexpr long TailSize = 8 * 1024;

    explicit TPreadStream(const QString& path);
    ~TPreadStream() override;
    TPreadStream(const TPreadStream&) = delete;
    TPreadStream& operator=(const TPreadStream&) = delete;

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
    void removeBlock(unsigned long = 0, unsigned long = 0) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_fd >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return m_pos; }
    long length() override { return m_size; }
    void truncate(long) override {}

    // System reads made so far (for measurements).
    int Reads() const { return m_reads; }

private:
    // Bytes [from, from + count) of the file, at most up to its end.
    QByteArray ReadAt(long from, long count);
    // Fills `window` with [from, from + count) once.
    const QByteArray& Window(QByteArray& window, bool& loaded, long from, long count);

    QByteArray m_path;
    int m_fd = -1;
    long m_size = 0;
    long m_pos = 0;
    QByteArray m_head;
    QByteArray m_tail;
    bool m_headLoaded = false;
    bool m_tailLoaded = false;
    long m_tailStart = 0;
    int m_reads = 0;
};
