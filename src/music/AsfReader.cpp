// ASF header objects. All multi-byte fields are little-endian; GUIDs are
// compared in their stored byte order.

#include "AsfReader.h"

#include "AudioMath.h"
#include "HySysUtils.h"

#include <QIODevice>

#include <cstring>
#include <vector>

namespace {

using Guid = unsigned char[16];

// 75B22630-668E-11CF-A6D9-00AA0062CE6C
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// 75B22636-668E-11CF-A6D9-00AA0062CE6C
constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// 8CABDCA1-A947-11CF-8EE4-00C00C205365
constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// B7DC0791-A9B7-11CF-8EE6-00C00C205365
constexpr Guid kStreamPropertiesObject = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// 5FBF03B5-A92E-11CF-8EE3-00C00C205365
constexpr Guid kHeaderExtensionObject = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// 75B22633-668E-11CF-A6D9-00AA0062CE6C
constexpr Guid kContentDescriptionObject = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// D2D0A440-E307-11D2-97F0-00A0C95EA850
constexpr Guid kExtendedContentDescriptionObject = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                    0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
// 7BF875CE-468D-11D1-8D82-006097C9A2B2
constexpr Guid kStreamBitratePropertiesObject = {0xCE, 0x75, 0xF8, 0x7B, 0x8D, 0x46, 0xD1, 0x11,
                                                 0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2};
// F8699E40-5B4D-11CF-A8FD-00805F5C442B
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

// Every ASF object starts with its 16-byte GUID and a 64-bit size that counts these 24 bytes too.
constexpr qint64 kObjectHeaderSize = 24; // GUID + 64-bit size
// The Header object's fixed part ends at 30 bytes, so its first child object starts at offset 30.
constexpr qint64 kHeaderObjectSize = 30; // + object count, two reserved bytes

// Bounds-checked little-endian view of a byte range.
class Bytes {
public:
    // Holds a raw pointer into the array, which must outlive the view.
    Bytes(const QByteArray& data) // NOLINT: implicit on purpose
        : m_p(reinterpret_cast<const uchar*>(data.constData())), m_size(data.size()) {}

    qint64 Size() const { return m_size; }
    // Compares count with the room left after at instead of adding at + count, so huge values
    // cannot overflow.
    bool Has(qint64 at, qint64 count) const {
        return at >= 0 && count >= 0 && at <= m_size && count <= m_size - at;
    }
    // No bounds check here; callers check with Has or against an object's end first. Bytes are
    // assembled from the highest address down, so bytes 01 02 at width 2 give 0x0201.
    quint64 U(qint64 at, int width) const {
        quint64 v = 0;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | m_p[at + i];
        return v;
    }
    quint16 U16(qint64 at) const { return quint16(U(at, 2)); }
    quint32 U32(qint64 at) const { return quint32(U(at, 4)); }
    quint64 U64(qint64 at) const { return U(at, 8); }
    // Checks its own bounds, so a GUID cut short by the end of the data simply does not match.
    bool IsGuid(qint64 at, const Guid& guid) const {
        return Has(at, 16) && std::memcmp(m_p + at, guid, 16) == 0;
    }
    // UTF-16LE text without its terminating zeros, trimmed.
    QString Text(qint64 at, qint64 bytes) const {
        // An odd trailing byte is ignored, and only zeros at the end are removed; zeros inside the
        // text stay.
        QString text;
        text.reserve(bytes / 2);
        for (qint64 i = 0; i + 1 < bytes; i += 2) text.append(QChar(U16(at + i)));
        while (!text.isEmpty() && text.back().isNull()) text.chop(1);
        return text.trimmed();
    }

private:
    const uchar* m_p;
    qint64 m_size;
};

// Values of the 64-bit time fields are held in 62 bits so that sums and
// differences of two of them cannot overflow.
qint64 Limit62(quint64 v) {
    // Anything above 2^62 becomes exactly 2^62.
    return v > (quint64(1) << 62) ? qint64(1) << 62 : qint64(v);
}

// An attribute value of the Extended Content Description as text.
QString AttributeText(const Bytes& b, qint64 at, int type, int length) {
    // Type 1 (byte array) and unknown types give an empty text, which still counts as the first
    // value of its name.
    switch (type) {
    case 0: // Unicode string
        return b.Text(at, length);
    case 2: // BOOL: 32-bit (some writers use 16)
    case 3: // DWORD
        if (length >= 4) return QString::number(b.U32(at));
        if (length >= 2) return QString::number(b.U16(at));
        return QString();
    case 4: // QWORD
        return length >= 8 ? QString::number(b.U64(at)) : QString();
    case 5: // WORD
        return length >= 2 ? QString::number(b.U16(at)) : QString();
    default: // byte array
        return QString();
    }
}

// Numbers are true when not zero, anything else only when it reads "true" in any case: "1" and
// "True" are true, "0" and "yes" false.
bool TextIsTrue(const QString& text) {
    bool isNumber = false;
    const qint64 number = text.toLongLong(&isNumber);
    if (isNumber) return number != 0;
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// One instance lives through the whole header walk, so seen makes the first value of a name win
// even across several Extended Content Description objects.
struct Attributes {
    TAsfInfo& info;
    bool isVbr = false;
    bool seen[8] = {};

    // Keeps the first value of each known name.
    void Take(const QString& name, const QString& value) {
        static const char* const names[] = {"WM/AlbumTitle", "WM/TrackNumber", "WM/Year",
                                            "WM/Genre",      "WM/Composer",    "WM/Lyrics",
                                            "WMFSDKVersion", "IsVBR"};
        // Parallel to names; IsVBR has no text field and sets isVbr instead.
        QString* const fields[] = {&info.album,    &info.trackNumber, &info.year,       &info.genre,
                                   &info.composer, &info.lyrics,      &info.sdkVersion, nullptr};
        for (int i = 0; i < 8; ++i) {
            if (seen[i] || name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) != 0)
                continue;
            seen[i] = true;
            if (fields[i])
                *fields[i] = value;
            else
                isVbr = TextIsTrue(value);
            return;
        }
    }
};

void ReadContentDescription(const Bytes& b, qint64 at, qint64 end, TAsfInfo& info) {
    // After the object header come five 16-bit lengths, 10 bytes; the strings follow in that
    // order, and only the first four are read.
    if (end - at < kObjectHeaderSize + 10) return;
    qint64 pos = at + kObjectHeaderSize + 10;
    QString* const fields[] = {&info.title, &info.author, &info.copyright, &info.description};
    for (int i = 0; i < 4; ++i) {
        const qint64 length = b.U16(at + kObjectHeaderSize + 2 * i);
        // A string that does not fit stops the read, leaving earlier fields set and later ones
        // untouched.
        if (length > end - pos) return;
        *fields[i] = b.Text(pos, length);
        pos += length;
    }
}

void ReadExtendedContentDescription(const Bytes& b, qint64 at, qint64 end, Attributes& attrs) {
    if (end - at < kObjectHeaderSize + 2) return;
    // The count is not trusted: each step below checks against the object's end, so a short list
    // just ends early.
    const int count = b.U16(at + kObjectHeaderSize);
    qint64 pos = at + kObjectHeaderSize + 2;
    for (int i = 0; i < count; ++i) {
        if (end - pos < 2) return;
        const qint64 nameLength = b.U16(pos);
        pos += 2;
        // Ensures the name plus the type and value length fields fit before any of them is read.
        if (end - pos < nameLength + 4) return;
        const QString name = b.Text(pos, nameLength);
        pos += nameLength;
        const int type = b.U16(pos);
        const int valueLength = b.U16(pos + 2);
        pos += 4;
        if (end - pos < valueLength) return;
        attrs.Take(name, AttributeText(b, pos, type, valueLength));
        pos += valueLength;
    }
}

} // namespace

bool ParseAsfHeader(const QByteArray& header, TAsfInfo& info) {
    const Bytes b(header);
    if (!b.IsGuid(0, kHeaderObject) || !b.Has(0, kHeaderObjectSize)) return false;
    // The declared header size, capped to the bytes actually passed in, so the walk never reads
    // past the buffer.
    const qint64 headerEnd = qint64(qMin<quint64>(b.U64(16), quint64(b.Size())));

    bool haveFileProperties = false, haveAudio = false, haveExtension = false;
    bool haveStreamBitrates = false;
    qint64 playDuration = 0, preroll = 0;
    quint32 maxBitrate = 0, avgBytesPerSec = 0;
    struct StreamBitrate {
        int stream;
        quint32 bitsPerSecond;
    };
    std::vector<StreamBitrate> streamBitrates;
    int audioStream = -1;
    Attributes attrs{info};

    // Walk the objects by their sizes; the count field is not trusted, and an
    // object that does not fit ends the walk.
    qint64 at = kHeaderObjectSize;
    while (at + kObjectHeaderSize <= headerEnd) {
        const quint64 size = b.U64(at + 16);
        // A size under 24 would never advance the walk (zero would loop forever), and one running
        // past the header ends it.
        if (size < quint64(kObjectHeaderSize) || size > quint64(headerEnd - at)) break;
        const qint64 end = at + qint64(size);
        if (b.IsGuid(at, kFilePropertiesObject)) {
            // 104 bytes reach the maximum bitrate at offset 100; play duration sits at 64 and
            // preroll at 80. Only the first such object counts.
            if (!haveFileProperties && size >= 104) {
                haveFileProperties = true;
                playDuration = Limit62(b.U64(at + 64));
                preroll = Limit62(b.U64(at + 80));
                maxBitrate = b.U32(at + 100);
            }
        } else if (b.IsGuid(at, kStreamPropertiesObject)) {
            const qint64 typeSpecific = at + 78;
            // The stream type GUID is at 24 and the type-specific length at 64; that data starts
            // at 78 and is read as channels at +2, sample rate +4, average bytes per second +8 and
            // bits per sample +14. Only the first audio stream is taken.
            if (!haveAudio && size >= 78 && b.IsGuid(at + 24, kAudioMedia) &&
                b.U32(at + 64) >= 16 && end - typeSpecific >= 16) {
                haveAudio = true;
                // The stream number is the low 7 bits of the flags field.
                audioStream = b.U16(at + 72) & 0x7F;
                info.channels = b.U16(typeSpecific + 2);
                info.sampleRate = ClampToInt(b.U32(typeSpecific + 4));
                avgBytesPerSec = b.U32(typeSpecific + 8);
                info.bitsPerSample = b.U16(typeSpecific + 14);
            }
        } else if (b.IsGuid(at, kHeaderExtensionObject)) {
            // Only its presence is required for a valid file.
            haveExtension = true;
        } else if (b.IsGuid(at, kContentDescriptionObject)) {
            ReadContentDescription(b, at, end, info);
        } else if (b.IsGuid(at, kExtendedContentDescriptionObject)) {
            ReadExtendedContentDescription(b, at, end, attrs);
        } else if (b.IsGuid(at, kStreamBitratePropertiesObject)) {
            if (!haveStreamBitrates && size >= 26) {
                const int count = b.U16(at + 24);
                // Records are 6 bytes each (flags with the stream number in the low 7 bits, then a
                // 32-bit rate); only records that fit before the object's end are read.
                for (int i = 0; i < count && at + 26 + 6 * (i + 1) <= end; ++i) {
                    const qint64 record = at + 26 + 6 * i;
                    streamBitrates.push_back({b.U16(record) & 0x7F, b.U32(record + 2)});
                }
                haveStreamBitrates = !streamBitrates.empty();
            }
        }
        at = end;
    }

    // File properties, an audio stream and a header extension are all required, then the format
    // values must fall in range.
    if (!haveFileProperties || !haveAudio || !haveExtension) return false;
    if (info.channels < 1 || info.channels > 6) return false;
    if (info.sampleRate < 8000 || info.sampleRate > 96000) return false;
    if (info.bitsPerSample < 8 || info.bitsPerSample > 32) return false;

    // The bitrate comes from the stream bitrate records first, else from the average byte rate
    // when IsVBR is true (16000 bytes/s gives 128000), else from the file's maximum bitrate.
    if (haveStreamBitrates) {
        // The audio stream's record; the first one when none names it.
        quint32 rate = streamBitrates.front().bitsPerSecond;
        for (const StreamBitrate& r : streamBitrates) {
            if (r.stream == audioStream) {
                rate = r.bitsPerSecond;
                break;
            }
        }
        info.bitRate = ClampToInt(rate);
    } else if (attrs.isVbr) {
        info.bitRate = ClampToInt(qint64(avgBytesPerSec) * 8);
    } else {
        info.bitRate = ClampToInt(maxBitrate);
    }

    // Play duration in 100 ns units less the preroll in ms; a preroll longer
    // than the play duration gives 0, not a negative length.
    const qint64 ms = DivRoundHalfEven(playDuration - preroll * 10000, 10000);
    // For example, a play duration of 1,850,000,000 units (185 s) less a preroll of 3000 ms
    // (30,000,000 units) gives 182,000 ms.
    info.durationMs = ms < 0 ? 0 : ClampToInt(ms);
    return true;
}

bool ReadAsf(QIODevice& device, TAsfInfo& info) {
    // The header and the GUID after it are read by seeking, so a sequential device is rejected.
    if (device.isSequential() || !device.seek(0)) return false;
    const qint64 fileSize = device.size();
    const QByteArray start = device.read(kHeaderObjectSize);
    const Bytes b(start);
    if (!b.Has(0, kHeaderObjectSize) || !b.IsGuid(0, kHeaderObject)) return false;
    const quint64 headerSize = b.U64(16);
    // The header must be at least its 30-byte fixed part, no larger than the limit, and leave room
    // for the 16-byte Data GUID within the file.
    if (headerSize < quint64(kHeaderObjectSize) || headerSize > quint64(kAsfMaxHeaderSize) ||
        qint64(headerSize) + 16 > fileSize)
        return false;
    // The Data object must follow the Header object directly.
    if (!device.seek(qint64(headerSize))) return false;
    // The 16 bytes right after the header must be the Data object's GUID.
    const QByteArray dataGuid = device.read(16);
    if (!Bytes(dataGuid).IsGuid(0, kDataObject)) return false;
    if (!device.seek(0)) return false;
    // The whole header is read again from offset 0, so the parser sees it from its own GUID; a
    // short read is rejected.
    const QByteArray header = device.read(qint64(headerSize));
    if (header.size() != qint64(headerSize)) return false;
    // Set before parsing, so it is filled in even when the parse then fails.
    info.fileSize = fileSize;
    return ParseAsfHeader(header, info);
}
