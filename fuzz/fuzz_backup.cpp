// Feeds arbitrary bytes to the backup reader. Mode 0 reads the bytes as a
// whole backup file; mode 1 builds a well-formed trailer around them (packed
// part, then a list text enciphered as the writer does), so the list parser,
// the size checks and the stream inflater see inputs a random file would
// almost never reach. Every unpacked byte goes to a sink that only counts.

#include "DataBackup.h"
#include "HyCrypUtils.h"

#include <QBuffer>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

namespace {

// Small enough that a listed bomb is refused quickly, large enough for
// every honest input the fuzzer makes.
constexpr qint64 kFuzzMaxUnpacked = 64 * 1024 * 1024;

void Read(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    qint64 received = 0;
    qint64 listed = 0;
    TBackupSink sink;
    sink.begin = [&](const TBackupItem& item) {
        listed = item.size;
        received = 0;
        return true;
    };
    sink.data = [&](const char*, qsizetype size) {
        received += size;
        // The reader never hands over more than an item's listed size.
        if (received > listed) __builtin_trap();
        return true;
    };
    (void)ReadBackup(buffer, QString(), &sink, kFuzzMaxUnpacked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        Read(bytes);
        return 0;
    }
    const int packed = std::min<int>(qFromLittleEndian<quint16>(bytes.constData()),
                                     int(bytes.size()) - 2);
    QByteArray file = bytes.mid(2, packed);
    const QString list = QString::fromUtf8(bytes.mid(2 + packed));
    const QByteArray record = EncryptText(list, QString(), hcBlowfish, hhHaval).toLatin1();
    if (record.isEmpty()) return 0;
    file += record;
    char length[4];
    qToLittleEndian<qint32>(qint32(record.size()), length);
    file.append(length, 4);
    file += char(10);
    file += char(20);
    file += char(2);
    Read(file);
    return 0;
}
