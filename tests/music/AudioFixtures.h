/*
 * Test fixtures in two groups. One group runs ffmpeg and ffprobe as external processes and reads
 * or writes whole files. The other builds byte-exact MPEG frame headers, Xing or Info headers,
 * ID3v1 tags and ASF objects. ASF builders share two helpers: Le writes every number and AsfObject
 * wraps every body in a 16-byte GUID plus an 8-byte size, which puts each body at offset 24.
 * AsfFile joins finished objects into a Header object followed by a short Data object, so tests
 * can patch fields at fixed offsets in the result.
 */
#pragma once
// Audio fixtures for the music tests: files generated with ffmpeg at test
// time, and MPEG frames, ID3v1 tags and ASF headers built byte by byte where
// a case needs exact control over the values.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstring>

namespace fixtures {

// Only checks the search path for ffmpeg; it does not test whether ffprobe is there.
inline bool HaveFfmpeg() {
    return !QStandardPaths::findExecutable("ffmpeg").isEmpty();
}

// Runs ffmpeg on a sine tone of `seconds` with the output options `args`,
// the last of which is the output file. Returns ffmpeg's errors, empty on success.
inline QString Ffmpeg(double seconds, const QStringList& args) {
    QProcess p;
    // The input is a 440 Hz sine tone generated by lavfi. "-y" overwrites an existing output file,
    // and "error" log level keeps standard error empty unless something fails.
    QStringList all{"-hide_banner", "-loglevel",
                    "error",        "-y",
                    "-f",           "lavfi",
                    "-i",           QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    all += args;
    p.start("ffmpeg", all);
    // A run longer than 60 seconds is reported as an error message rather than killed here.
    if (!p.waitForFinished(60000)) return QStringLiteral("ffmpeg did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}

// A value ffprobe reports for the first audio stream (for example "bit_rate").
inline QString Ffprobe(const QString& file, const QString& entry) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=" + entry,
                        "-of", "default=nw=1:nk=1", file});
    // The wait result is not checked, so a slow or missing ffprobe gives an empty or partial
    // value.
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when the file opens and every byte is written.
inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// --- MPEG audio frames ---

enum ChannelMode { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

// One MPEG-1 Layer III frame (or MPEG-2 with `mpeg2`) without check bytes:
// the 4-byte header and zero bytes up to `length`.
inline QByteArray MpegFrame(int bitrateIndex, int sampleRateIndex, ChannelMode mode, int length,
                            bool mpeg2 = false) {
    QByteArray frame(length, '\0');
    frame[0] = char(0xFF);
    // 0xFF followed by 0xFB is the frame sync with MPEG-1, Layer III and no CRC; 0xF3 differs only
    // in the version bit, giving MPEG-2.
    frame[1] = char(mpeg2 ? 0xF3 : 0xFB);
    // The bitrate index fills the top four bits and the sample-rate index the next two; for
    // example index 9 and index 0 give 0x90.
    frame[2] = char(bitrateIndex << 4 | sampleRateIndex << 2);
    // The channel mode takes the top two bits of the fourth byte.
    frame[3] = char(int(mode) << 6);
    return frame;
}

// Most significant byte first, as Xing headers store their counts.
inline void PutBe32(QByteArray& b, int at, quint32 v) {
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// A Xing or Info header with frame and byte counts written into `frame` at `at`.
inline void PutXing(QByteArray& frame, int at, const char* id, quint32 frames, quint32 bytes) {
    std::memcpy(frame.data() + at, id, 4);
    // A flags value of 3 marks both the frame count and the byte count as present.
    PutBe32(frame, at + 4, 3);
    PutBe32(frame, at + 8, frames);
    PutBe32(frame, at + 12, bytes);
}

// --- ID3v1 ---

// A 128-byte ID3v1 tag; a track above 0 makes it ID3v1.1.
inline QByteArray Id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                        const QByteArray& year, const QByteArray& comment, int track, int genre) {
    // Layout: "TAG", title at 3, artist at 33, album at 63 (30 bytes each), year at 93 (4 bytes),
    // then a 30-byte comment. With a track the comment shrinks to 28 bytes, byte 125 stays zero
    // and byte 126 holds the track.
    QByteArray tag(128, '\0');
    std::memcpy(tag.data(), "TAG", 3);
    const auto put = [&](int at, int size, const QByteArray& text) {
        // Longer text is cut to the field size; shorter text leaves the zero padding in place.
        std::memcpy(tag.data() + at, text.constData(), size_t(qMin<qsizetype>(size, text.size())));
    };
    put(3, 30, title);
    put(33, 30, artist);
    put(63, 30, album);
    put(93, 4, year);
    put(97, track > 0 ? 28 : 30, comment);
    if (track > 0) tag[126] = char(track);
    tag[127] = char(genre);
    return tag;
}

// --- ASF ---

// GUIDs in their stored byte order.
inline QByteArray Guid(const char* text) {
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": the first three groups little-endian.
    const QByteArray hex = QByteArray(text).replace("-", "");
    const QByteArray raw = QByteArray::fromHex(hex);
    QByteArray g(16, '\0');
    // The first three groups are reversed within each group and the last eight bytes stay as
    // written; for example "01020304-0506-0708-…" is stored as 04 03 02 01 06 05 08 07 followed by
    // the rest.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) g[i] = raw[order[i]];
    return g;
}

// Writes `width` bytes, least significant first; bits above the width are dropped, so Le(0x0102,
// 2) gives 02 01.
inline QByteArray Le(quint64 v, int width) {
    QByteArray b(width, '\0');
    for (int i = 0; i < width; ++i) b[i] = char(v >> (8 * i));
    return b;
}

inline QByteArray Utf16(const QString& s, bool terminate = true) {
    // The UTF-16 code units are copied in the host's byte order. With `terminate`, two zero bytes
    // are added, and the byte lengths the callers record include them.
    QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    if (terminate) b.append(2, '\0');
    return b;
}

inline QByteArray AsfObject(const char* guid, const QByteArray& body) {
    // The size counts the 24-byte GUID-and-size prefix as well as the body.
    return Guid(guid) + Le(quint64(24 + body.size()), 8) + body;
}

constexpr const char* kAsfHeader = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
constexpr const char* kAsfData = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
constexpr const char* kAsfFileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
constexpr const char* kAsfStreamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
constexpr const char* kAsfHeaderExtension = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
constexpr const char* kAsfContentDescription = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
constexpr const char* kAsfExtendedContent = "D2D0A440-E307-11D2-97F0-00A0C95EA850";
constexpr const char* kAsfStreamBitrates = "7BF875CE-468D-11D1-8D82-006097C9A2B2";
constexpr const char* kAsfAudioMedia = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";
constexpr const char* kAsfVideoMedia = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";

inline QByteArray AsfFileProperties(quint64 playDuration100ns, quint64 prerollMs,
                                    quint32 maxBitrate) {
    // The 16 bytes of 0x11 fill the file id. The play duration is written twice, for play and send
    // duration, followed by the preroll, flags 2, equal minimum and maximum packet sizes of 3200,
    // and the maximum bitrate.
    QByteArray body = QByteArray(16, '\x11') + Le(0, 8) + Le(0, 8) + Le(1, 8) +
                      Le(playDuration100ns, 8) + Le(playDuration100ns, 8) + Le(prerollMs, 8) +
                      Le(2, 4) + Le(3200, 4) + Le(3200, 4) + Le(maxBitrate, 4);
    return AsfObject(kAsfFileProperties, body);
}

inline QByteArray AsfStreamProperties(int stream, int channels, quint32 sampleRate,
                                      quint32 avgBytesPerSec, int bitsPerSample,
                                      const char* type = kAsfAudioMedia) {
    const QByteArray wfx = Le(0x161, 2) + Le(quint64(channels), 2) + Le(sampleRate, 4) +
                           Le(avgBytesPerSec, 4) + Le(743, 2) + Le(quint64(bitsPerSample), 2) +
                           Le(0, 2);
    // The stream type GUID comes first, then 16 zero bytes and a zero time offset. The
    // type-specific length is the wave-format block's size, the error-correction length is 0, and
    // the stream number sits in the 2-byte flags field before the 4 reserved bytes.
    const QByteArray body = Guid(type) + QByteArray(16, '\0') + Le(0, 8) +
                            Le(quint64(wfx.size()), 4) + Le(0, 4) + Le(quint64(stream), 2) +
                            Le(0, 4) + wfx;
    return AsfObject(kAsfStreamProperties, body);
}

inline QByteArray AsfHeaderExtension() {
    return AsfObject(kAsfHeaderExtension, QByteArray(16, '\0') + Le(6, 2) + Le(0, 4));
}

inline QByteArray AsfContentDescription(const QString& title, const QString& author,
                                        const QString& copyright, const QString& description) {
    const QByteArray t = Utf16(title), a = Utf16(author), c = Utf16(copyright),
                     d = Utf16(description);
    // Five 2-byte lengths precede the strings; the fifth is 0, so no fifth string follows.
    const QByteArray body = Le(quint64(t.size()), 2) + Le(quint64(a.size()), 2) +
                            Le(quint64(c.size()), 2) + Le(quint64(d.size()), 2) + Le(0, 2) + t + a +
                            c + d;
    return AsfObject(kAsfContentDescription, body);
}

struct AsfAttribute {
    QString name;
    int type; // 0 string, 2 BOOL, 3 DWORD, 5 WORD
    QString text;
    quint64 number;
};

// A 2-byte count precedes the entries. Each entry has a name length, the name, the type, a value
// length and the value. Strings are stored as terminated UTF-16, type 5 as 2 bytes, and every
// other type as a 4-byte number, so a type-1 entry gets four zero bytes.
inline QByteArray AsfExtendedContent(const QList<AsfAttribute>& attributes) {
    QByteArray body = Le(quint64(attributes.size()), 2);
    for (const AsfAttribute& a : attributes) {
        const QByteArray name = Utf16(a.name);
        QByteArray value;
        if (a.type == 0)
            value = Utf16(a.text);
        else if (a.type == 5)
            value = Le(a.number, 2);
        else
            value = Le(a.number, 4);
        body += Le(quint64(name.size()), 2) + name + Le(quint64(a.type), 2) +
                Le(quint64(value.size()), 2) + value;
    }
    return AsfObject(kAsfExtendedContent, body);
}

inline QByteArray AsfStreamBitrates(const QList<QPair<int, quint32>>& records) {
    QByteArray body = Le(quint64(records.size()), 2);
    // Each record holds a 2-byte stream number and a 4-byte bitrate.
    for (const auto& r : records) body += Le(quint64(r.first), 2) + Le(r.second, 4);
    return AsfObject(kAsfStreamBitrates, body);
}

// A whole file: the Header object of `objects`, then a Data object.
inline QByteArray AsfFile(const QList<QByteArray>& objects) {
    QByteArray inner;
    for (const QByteArray& o : objects) inner += o;
    // The header's size is 30 + the inner length: 16 GUID bytes, 8 size bytes, the 4-byte object
    // count and 2 further bytes. Its size field therefore sits at bytes 16 to 23 of the file.
    const QByteArray header = Guid(kAsfHeader) + Le(quint64(30 + inner.size()), 8) +
                              Le(quint64(objects.size()), 4) + QByteArray("\x01\x02", 2) + inner;
    // The Data object declares 50 bytes: its 24-byte prefix plus 26 zero bytes.
    const QByteArray data = Guid(kAsfData) + Le(50, 8) + QByteArray(26, '\0');
    return header + data;
}

} // namespace fixtures
