// "hytable audio-info" run as a user runs it.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

struct Result {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Starts the built executable with the file and code page 1252, waits up to 30 seconds, and
// returns the exit code together with everything it wrote to stdout and stderr.
Result AudioInfo(const QString& file) {
    QProcess p;
    p.start(QStringLiteral(HYTABLE_EXE), {"audio-info", file, "--code-page", "1252"});
    p.waitForFinished(30000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// One second of 16-bit mono silence at 8000 Hz with the canonical header.
QByteArray CanonicalWav() {
    // Worked numbers: 8000 samples per second at 2 bytes each gives 16000 bytes per second, so one
    // second of data is 16000 bytes.
    const quint32 rate = 8000, byteRate = rate * 2, dataSize = byteRate;
    QByteArray b("RIFF");
    auto u32 = [&b](quint32 v) {
        char x[4];
        qToLittleEndian(v, x);
        b.append(x, 4);
    };
    auto u16 = [&b](quint16 v) {
        char x[2];
        qToLittleEndian(v, x);
        b.append(x, 2);
    };
    // The RIFF size counts everything after its own 8 bytes: the 36 header bytes from "WAVE" on
    // plus 16000 data bytes, 16036.
    u32(36 + dataSize);
    b.append("WAVEfmt ");
    // A 16-byte fmt chunk: format 1, one channel, the rate, the byte rate, block align 2 and 16
    // bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(byteRate);
    u16(2);
    u16(16);
    b.append("data");
    u32(dataSize);
    b.append(QByteArray(int(dataSize), '\0'));
    return b;
}

} // namespace

TEST(AudioInfoCommand, PrintsTheRecordOrRefuses) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("tone.wav");
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(CanonicalWav());
    f.close();
    const Result ok = AudioInfo(wav);
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    const QList<QByteArray> lines = ok.out.split('\n');
    // 16000 data bytes at 16000 bytes per second is 1000 ms; the bit rate is 128000 bit/s,
    // accepted also as 128 in kbit/s.
    EXPECT_TRUE(lines.contains("duration_ms=1000")) << ok.out.toStdString();
    EXPECT_TRUE(lines.contains("bit_rate=128000") || lines.contains("bit_rate=128"))
        << ok.out.toStdString();
    EXPECT_TRUE(lines.contains("channels=1"));

    const QString junk = dir.filePath("junk.mp3");
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(QByteArray(4096, '\x5a'));
    j.close();
    // A file of repeated filler bytes and a path that does not exist must both fail with exit code
    // 1, one line on stderr and nothing on stdout.
    for (const QString& file : {junk, dir.filePath("missing.wma")}) {
        const Result refused = AudioInfo(file);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err.count('\n'), 1);
        EXPECT_TRUE(refused.out.isEmpty());
    }
}
