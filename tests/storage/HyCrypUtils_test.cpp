/*
 * Checks the HyCrypUtils record functions and the HAVAL digest they offer. Golden vectors from a
 * tab-separated file pin hashing, text and byte decryption, and name keys to fixed outputs, while
 * HAVAL is checked against reference digests and for agreement between one-shot and piecewise
 * hashing. Parameterized tests then encrypt and decrypt under every cipher and hash selector pair
 * and check the record layout: eight salt units, two selector units stored as offsets from salt
 * units, an initialisation vector one cipher block long, then the body. Finally, records that are
 * short, out of range, damaged or random must decrypt to nothing, or to no more than the record
 * holds.
 */
#include "Haval.h"
#include "HyCrypUtils.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Golden vectors written by an independent implementation.

struct Vector {
    // This is the file line the vector came from, used in failure messages.
    int line;
    QList<QByteArray> fields; // fields after the kind
};

// Cases of one kind from crypto_vectors.tsv, with their line numbers.
std::vector<Vector> LoadVectors(const QByteArray& kind) {
    std::vector<Vector> out;
    QFile file(QStringLiteral(ORBALUME_TESTDATA "/crypto_vectors.tsv"));
    // A missing file is reported as a failure but still returns an empty list, and each caller's
    // ASSERT_FALSE on empty then stops that test.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << file.fileName().toStdString();
        return out;
    }
    int line = 0;
    while (!file.atEnd()) {
        QByteArray text = file.readLine();
        // The line is counted before blank and comment lines are skipped, so the number matches
        // the file's own line.
        ++line;
        while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
        if (text.isEmpty() || text.startsWith('#')) continue;
        QList<QByteArray> fields = text.split('\t');
        // The first field names the kind and is removed, so fields holds only the data columns.
        if (fields.takeFirst() == kind) out.push_back({line, fields});
    }
    return out;
}

// Vector columns carry text as hex of its UTF-8 bytes; this turns a column back into a QString.
QString HexText(const QByteArray& hex) {
    return QString::fromUtf8(QByteArray::fromHex(hex));
}

std::string Where(const Vector& v) {
    return "crypto_vectors.tsv line " + std::to_string(v.line);
}

TEST(CryptoVectors, HashTextMatchesEveryHashLine) {
    const auto cases = LoadVectors("hash");
    ASSERT_FALSE(cases.empty());
    for (const Vector& v : cases) {
        SCOPED_TRACE(Where(v));
        // The columns of a hash line are the selector, the text as hex, and the expected uppercase
        // hex digest.
        ASSERT_EQ(v.fields.size(), 3);
        EXPECT_EQ(HashText(HexText(v.fields[1]), v.fields[0].toInt()),
                  QString::fromLatin1(v.fields[2]));
    }
}

TEST(CryptoVectors, DecryptTextMatchesEveryTextLine) {
    const auto cases = LoadVectors("text");
    ASSERT_FALSE(cases.empty());
    for (const Vector& v : cases) {
        SCOPED_TRACE(Where(v));
        // The columns of a text line are the cipher, the hash, the pass as hex, the record as hex,
        // and the plain text as hex.
        ASSERT_EQ(v.fields.size(), 5);
        const QString record = HexText(v.fields[3]);
        ASSERT_GT(record.size(), 10);
        // The record names the same selectors as the line.
        EXPECT_EQ(record[3].unicode() - record[8].unicode(), v.fields[0].toInt());
        EXPECT_EQ(record[4].unicode() - record[9].unicode(), v.fields[1].toInt());
        EXPECT_EQ(DecryptText(record, HexText(v.fields[2])), HexText(v.fields[4]));
    }
}

TEST(CryptoVectors, DecryptStreamMatchesEveryStreamLine) {
    const auto cases = LoadVectors("stream");
    ASSERT_FALSE(cases.empty());
    for (const Vector& v : cases) {
        SCOPED_TRACE(Where(v));
        ASSERT_EQ(v.fields.size(), 5);
        const QString pass = HexText(v.fields[2]);
        // Stream lines carry the pass, record and plain bytes in columns 2 to 4; DecryptBytes gets
        // only the pass and the record, so the selectors come from the record itself.
        QByteArray record = QByteArray::fromHex(v.fields[3]);
        const QByteArray plain = QByteArray::fromHex(v.fields[4]);
        EXPECT_EQ(DecryptBytes(pass, record), plain);

        // The device is read from its start even when its position is not there.
        QBuffer device(&record);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        ASSERT_TRUE(device.seek(record.size() / 2));
        EXPECT_EQ(DecryptStream(pass, device), plain);
    }
}

TEST(CryptoVectors, NameKeyMatchesEveryNamekeyLine) {
    const auto cases = LoadVectors("namekey");
    ASSERT_FALSE(cases.empty());
    for (const Vector& v : cases) {
        SCOPED_TRACE(Where(v));
        // The columns of a namekey line are the name as hex and its expected key as hex.
        ASSERT_EQ(v.fields.size(), 2);
        EXPECT_EQ(NameKey(HexText(v.fields[0])), HexText(v.fields[1]));
    }
}

// ---------------------------------------------------------------------------
// HAVAL-256, 5 passes, against published reference values of ASCII messages.

QString HavalHex(const QByteArray& message) {
    // Renders the 32-byte digest as uppercase hex, the same form as the reference strings.
    std::uint8_t digest[Haval256_5::DigestSize];
    Haval256_5::Digest(message.constData(), size_t(message.size()), digest);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper());
}

// The first 40 words of the fractional part of pi in hex: 320 bytes, so the
// message spans two blocks and the padding a third.
const QByteArray kPiText =
    "243F6A8885A308D313198A2E03707344A4093822299F31D0082EFA98EC4E6C89452821E638D01377BE5466CF"
    "34E90C6CC0AC29B7C97C50DD3F84D5B5B54709179216D5D98979FB1BD1310BA698DFB5AC2FFD72DBD01ADFB7"
    "B8E1AFED6A267E96BA7C9045F12C7F9924A19947B3916CF70801F2E2858EFC16636920D871574E69A458FEA3"
    "F4933D7E0D95748F728EB658718BCD5882154AEE7B54A41DC25A59B5";

TEST(Haval, MatchesReferenceDigests) {
    const struct {
        QByteArray message;
        const char* digest;
    } cases[] = {
        {"", "BE417BB4DD5CFB76C7126F4F8EEB1553A449039307B1A3CD451DBFDC0FBBE330"},
        {"a", "DE8FD5EE72A5E4265AF0A756F4E1A1F65C9B2B2F47CF17ECF0D1B88679A3E22F"},
        {"HAVAL", "153D2C81CD3C24249AB7CD476934287AF845AF37F53F51F5C7E2BE99BA28443F"},
        {"0123456789", "357E2032774ABBF5F04D5F1DEC665112EA03B23E6E00425D0DF75EA155813126"},
        {"abcdefghijklmnopqrstuvwxyz",
         "C9C7D8AFA159FD9E965CB83FF5EE6F58AEDA352C0EFF005548153A61551C38EE"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "B45CB6E62F2B1320E4F8F1B0B273D45ADD47C321FD23999DCF403AC37636D963"},
        {kPiText, "24658C4AD929B90693014330089DBEEDBF1C28141379B8EFB83A8F74F9E91C1F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(HavalHex(c.message), QLatin1String(c.digest));
    }
}

// Feeding the message in pieces must give the one-shot digest, whatever the
// piece sizes and wherever the block and padding boundaries fall.
TEST(Haval, IncrementalUpdatesMatchOneShot) {
    // A 1000-byte fixed pattern; each tested length hashes a prefix of it.
    QByteArray message(1000, Qt::Uninitialized);
    for (int i = 0; i < message.size(); ++i) message[i] = char(i * 7 + 3);
    // The lengths bracket one and two 128-byte blocks, and 117 to 119, where HAVAL's padding byte
    // and 10-byte trailer stop fitting in the last block; piece sizes 1, 3 and 200 do not divide
    // 128.
    for (int length : {0, 1, 117, 118, 119, 127, 128, 129, 255, 256, 257, 1000}) {
        const QByteArray part = message.left(length);
        const QString expected = HavalHex(part);
        for (int piece : {1, 3, 64, 127, 128, 200}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", pieces of " << piece);
            Haval256_5 h;
            // The last piece is cut to what is left; for example, length 257 in pieces of 128 is
            // fed as 128, 128 and 1.
            for (int pos = 0; pos < length; pos += piece)
                h.Update(part.constData() + pos, size_t(std::min(piece, length - pos)));
            std::uint8_t digest[Haval256_5::DigestSize];
            h.Final(digest);
            EXPECT_EQ(
                QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest)
                                        .toHex()
                                        .toUpper()),
                expected);
        }
    }
}

TEST(Haval, FinalStartsANewMessage) {
    Haval256_5 h;
    h.Update("xyz", 3);
    std::uint8_t first[Haval256_5::DigestSize];
    h.Final(first);
    std::uint8_t empty[Haval256_5::DigestSize];
    // A Final with no Update since the previous Final hashes the empty message, so Final leaves
    // the object reset; the expected value is the empty-message digest from the reference table.
    h.Final(empty);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(empty), sizeof empty).toHex().toUpper(),
              "BE417BB4DD5CFB76C7126F4F8EEB1553A449039307B1A3CD451DBFDC0FBBE330");
}

// ---------------------------------------------------------------------------
// Digests of texts.

TEST(HashText, HashesUtf16LittleEndianBytes) {
    const QString chinese = QStringLiteral("中文");
    // These are the four bytes expected for the text's UTF-16 little-endian form.
    const QByteArray utf16le("\x2D\x4E\x87\x65", 4);
    for (int sel = hhHaval; sel <= hhSha512; ++sel) {
        SCOPED_TRACE(sel);
        const QString digest = HashText(chinese, sel);
        // For each selector, the text digest equals the byte digest of those bytes and differs
        // from the digest of the UTF-8 form.
        EXPECT_EQ(digest, QString::fromLatin1(HashBytes(utf16le, sel).toHex().toUpper()));
        EXPECT_NE(digest, QString::fromLatin1(HashBytes(chinese.toUtf8(), sel).toHex().toUpper()));
    }
}

TEST(HashText, GivesUppercaseHexOfTheDigestSize) {
    // Hex digit counts indexed by hash selector, each twice the digest's size in bytes.
    const int hexDigits[] = {64, 32, 40, 64, 128};
    for (int sel = hhHaval; sel <= hhSha512; ++sel) {
        SCOPED_TRACE(sel);
        const QString digest = HashText(QStringLiteral("password"), sel);
        EXPECT_EQ(digest.size(), hexDigits[sel]);
        EXPECT_EQ(digest, digest.toUpper());
        // A repeated call gives the same digest, so HashText adds no random salt.
        EXPECT_EQ(digest, HashText(QStringLiteral("password"), sel));
    }
}

TEST(HashText, EmptyTextOrUnknownSelectorGivesEmpty) {
    for (int sel = hhHaval; sel <= hhSha512; ++sel) EXPECT_TRUE(HashText(QString(), sel).isEmpty());
    // -1, 5 and 255 lie outside the five selectors, and both text and byte hashing refuse them.
    for (int sel : {-1, 5, 255}) {
        EXPECT_TRUE(HashText(QStringLiteral("a"), sel).isEmpty());
        EXPECT_TRUE(HashBytes("a", sel).isEmpty());
    }
}

// ---------------------------------------------------------------------------
// Round trips over every selector pair.

constexpr int kBlockSize[] = {8, 8, 16, 8, 8, 16, 0, 16, 8};
// The lengths sit at and around one and two 8-byte and 16-byte blocks, plus a long case; 0 checks
// empty input.
const int kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 1000};

// Each instance fixes one cipher selector and one hash selector from its tuple parameter.
class SelectorPair : public testing::TestWithParam<std::tuple<int, int>> {
protected:
    int Cipher() const { return std::get<0>(GetParam()); }
    int Hash() const { return std::get<1>(GetParam()); }
    int Block() const { return kBlockSize[Cipher()]; }

    // The data is a fixed pattern of i*31+5, so every run encrypts the same bytes.
    static QByteArray Data(int length) {
        QByteArray data(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i) data[i] = char(i * 31 + 5);
        return data;
    }
    // The pattern mixes ASCII, CJK, an umlaut, separators, a newline and a surrogate pair, and the
    // repeated text is cut to the requested number of UTF-16 units.
    static QString Text(int length) {
        const QString pattern = QStringLiteral("Zeit 提醒 ü|,\n😀");
        QString text;
        while (text.size() < length) text += pattern;
        return text.left(length);
    }

    // The pass also holds non-ASCII characters and separator characters.
    const QString pass_ = QStringLiteral("pass,wörd|中");
};

TEST_P(SelectorPair, BytesRoundTripKeepsLengthAndLayout) {
    for (int length : kLengths) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const QByteArray data = Data(length);
        const QByteArray record = EncryptBytes(data, pass_, Cipher(), Hash());
        if (length == 0) {
            EXPECT_TRUE(record.isEmpty());
            continue;
        }
        // A byte record adds 10 header bytes and one block of vector, with no padding; for
        // example, 8-byte blocks and 17 data bytes give 35.
        ASSERT_EQ(record.size(), 10 + Block() + length);
        const auto byte = [&](int i) { return quint8(record[i]); };
        // Salt bytes stay within 0 to 241.
        for (int i = 0; i < 8; ++i) EXPECT_LE(byte(i), 241) << "salt byte " << i;
        // Bytes 8 and 9 store the selectors added to salt bytes 4 and 5 modulo 256, and the quint8
        // subtraction undoes the wrap.
        EXPECT_EQ(quint8(byte(8) - byte(4)), Cipher());
        EXPECT_EQ(quint8(byte(9) - byte(5)), Hash());
        if (length >= 7) {
            EXPECT_NE(record.mid(10 + Block()), data);
        }
        EXPECT_EQ(DecryptBytes(pass_, record), data);
    }
}

TEST_P(SelectorPair, TextRoundTripKeepsLengthAndLayout) {
    for (int length : kLengths) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const QString text = Text(length);
        const QString record = EncryptText(text, pass_, Cipher(), Hash());
        if (length == 0) {
            EXPECT_TRUE(record.isEmpty());
            continue;
        }
        // A text record has the same 10-unit head, then a vector of one block's length in
        // characters, then Base64 of the body.
        ASSERT_GT(record.size(), 10 + Block());
        EXPECT_EQ(record[3].unicode() - record[8].unicode(), Cipher());
        EXPECT_EQ(record[4].unicode() - record[9].unicode(), Hash());
        const QByteArray cipherText = QByteArray::fromBase64(record.mid(10 + Block()).toLatin1());
        // The body holds the text's UTF-16 bytes, 2 per code unit, with no padding to the block
        // size.
        EXPECT_EQ(cipherText.size(), 2 * length);
        EXPECT_EQ(DecryptText(record, pass_), text);
    }
}

TEST_P(SelectorPair, RecordsDrawNewRandomValuesEachTime) {
    // Salt and vector are drawn anew on each call, so equal input, pass and selectors still give
    // different records.
    const QByteArray data = Data(17);
    EXPECT_NE(EncryptBytes(data, pass_, Cipher(), Hash()),
              EncryptBytes(data, pass_, Cipher(), Hash()));
    const QString text = Text(17);
    EXPECT_NE(EncryptText(text, pass_, Cipher(), Hash()),
              EncryptText(text, pass_, Cipher(), Hash()));
}

TEST_P(SelectorPair, WrongPassGivesSomethingElse) {
    const QByteArray data = Data(17);
    const QByteArray record = EncryptBytes(data, pass_, Cipher(), Hash());
    // A pass with one extra character, or an empty pass, must not yield the plaintext; the test
    // only demands different output, not empty output.
    EXPECT_NE(DecryptBytes(pass_ + QLatin1Char('x'), record), data);
    EXPECT_NE(DecryptBytes(QString(), record), data);

    const QString text = Text(17);
    const QString textRecord = EncryptText(text, pass_, Cipher(), Hash());
    EXPECT_NE(DecryptText(textRecord, pass_ + QLatin1Char('x')), text);
    EXPECT_NE(DecryptText(textRecord, QString()), text);
}

TEST_P(SelectorPair, StreamRoundTripThroughADevice) {
    const QByteArray data = Data(1000);
    QByteArray stored;
    QBuffer out(&stored);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(EncryptToStream(data, pass_, Cipher(), out, Hash()));
    out.close();
    // Writing straight to a device gives the same size as EncryptBytes: head, vector, then the
    // body at data length.
    EXPECT_EQ(stored.size(), 10 + Block() + data.size());

    QBuffer in(&stored);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    in.readAll(); // leave the position at the end
    EXPECT_EQ(DecryptStream(pass_, in), data);
}

// 9 cipher selectors times 5 hash selectors make 45 instances, named like cipher3_hash1.
INSTANTIATE_TEST_SUITE_P(AllSelectors, SelectorPair,
                         testing::Combine(testing::Range(0, 9), testing::Range(0, 5)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "cipher" + std::to_string(std::get<0>(info.param)) + "_hash" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The pair the data files use, at the size of a large data file.
TEST(StreamRecord, LargeDataRoundTrip) {
    // The data is 10 MiB plus 5 bytes, so the body ends in a partial block.
    QByteArray data(10 * 1024 * 1024 + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = char((i * 2654435761u) >> 13);
    // The pass is the name key of a data file name.
    const QString pass = NameKey(QStringLiteral("Timers"));
    const QByteArray record = EncryptBytes(data, pass, hcCast128, hhSha1);
    // Even at this size, only the 18-byte head is added: 10 header bytes and an 8-byte vector.
    ASSERT_EQ(record.size(), 10 + 8 + data.size());
    EXPECT_EQ(DecryptBytes(pass, record), data);
}

// An all-zero message shows the chaining: with a chaining mode every block
// differs, where a block-by-block cipher would repeat itself.
TEST(StreamRecord, BlocksAreChained) {
    const QByteArray zeros(64, '\0');
    for (int cipher : {hcCast128, hcRijndael}) {
        SCOPED_TRACE(cipher);
        const int b = kBlockSize[cipher];
        const QByteArray body =
            EncryptBytes(zeros, QStringLiteral("p"), cipher, hhSha1).mid(10 + b);
        // Every later block of the body is compared with the first; with all-zero input, a repeat
        // would mean the block does not depend on the blocks before it.
        for (int i = b; i < body.size(); i += b) EXPECT_NE(body.mid(i, b), body.mid(0, b));
    }
}

// ---------------------------------------------------------------------------
// Encryption arguments that give nothing.

TEST(Encrypt, EmptyInputOrUnknownSelectorGivesNothing) {
    const QString pass = QStringLiteral("p");
    EXPECT_TRUE(EncryptText(QString(), pass, hcBlowfish, hhHaval).isEmpty());
    EXPECT_TRUE(EncryptBytes(QByteArray(), pass, hcBlowfish, hhHaval).isEmpty());
    // Selectors just outside each range are refused, and so is 256, which would wrap to 0 if it
    // were kept in a byte.
    const std::pair<int, int> bad[] = {{-1, 0}, {9, 0}, {0, -1}, {0, 5}, {256, 0}};
    for (auto [cipher, hash] : bad) {
        SCOPED_TRACE(testing::Message() << cipher << "/" << hash);
        EXPECT_TRUE(EncryptText(QStringLiteral("x"), pass, cipher, hash).isEmpty());
        EXPECT_TRUE(EncryptBytes("x", pass, cipher, hash).isEmpty());
        QByteArray stored;
        QBuffer out(&stored);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_FALSE(EncryptToStream("x", pass, cipher, out, hash));
        // A refused call writes nothing to the device.
        EXPECT_TRUE(stored.isEmpty());
    }
}

TEST(Encrypt, EmptyDataWritesNothingToTheStream) {
    QByteArray stored("kept");
    QBuffer out(&stored);
    ASSERT_TRUE(out.open(QIODevice::Append));
    // The device is opened for appending, and empty data must add no bytes after the existing
    // content.
    EncryptToStream(QByteArray(), QStringLiteral("p"), hcCast128, out, hhSha1);
    EXPECT_EQ(stored, "kept");
}

TEST(Encrypt, SaltsAndVectorsUseTheirAlphabets) {
    const QString alphabet =
        QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    QString seen;
    for (int round = 0; round < 200; ++round) {
        const QString record = EncryptText(QStringLiteral("x"), QString(), hcTwofish, hhMd5);
        // Units 0 to 7 are the salt and units 10 to 25 the 16-character Twofish vector; units 8
        // and 9 hold selectors and are left out.
        const QString randomPart = record.left(8) + record.mid(10, 16);
        for (QChar c : randomPart) {
            ASSERT_TRUE(alphabet.contains(c)) << "character " << int(c.unicode());
            if (!seen.contains(c)) seen += c;
        }
        const QByteArray stream = EncryptBytes("x", QString(), hcTwofish, hhMd5);
        // Byte records from the same arguments keep their salt bytes within 0 to 241.
        for (int i = 0; i < 8; ++i) ASSERT_LE(quint8(stream[i]), 241);
    }
    // 4800 draws from 62 characters: every one of them shows up.
    EXPECT_EQ(seen.size(), alphabet.size());
}

// ---------------------------------------------------------------------------
// Records that must decrypt to nothing.

class MalformedRecords : public testing::Test {
protected:
    const QString pass_ = QStringLiteral("secret");
    const QString text_ = QStringLiteral("Hello, World|bar");
    // Members are initialised in declaration order, so each record is built after the pass and
    // plaintext it uses, and every test gets a fresh pair.
    const QString textRecord_ = EncryptText(text_, pass_, hcBlowfish, hhSha1);
    const QByteArray data_ = QByteArray("0123456789abcdefghij");
    const QByteArray streamRecord_ = EncryptBytes(data_, pass_, hcBlowfish, hhSha1);

    // Returns the text record with one UTF-16 unit shifted by delta; a sum outside 0 to 65535
    // wraps modulo 65536 in the char16_t cast.
    QString TextWith(int index, int delta) const {
        QString r = textRecord_;
        r[index] = QChar(char16_t(r[index].unicode() + delta));
        return r;
    }
};

TEST_F(MalformedRecords, ShortRecordsGiveNothing) {
    ASSERT_EQ(DecryptText(textRecord_, pass_), text_);
    // Ten units or fewer can hold no vector at all.
    for (int length = 0; length <= 10; ++length)
        EXPECT_TRUE(DecryptText(textRecord_.left(length), pass_).isEmpty()) << length;
    // Salt and selectors present but the 8-character vector cut short.
    EXPECT_TRUE(DecryptText(textRecord_.left(17), pass_).isEmpty());
    EXPECT_TRUE(DecryptText(textRecord_.left(18), pass_).isEmpty());

    ASSERT_EQ(DecryptBytes(pass_, streamRecord_), data_);
    // Nine bytes or fewer lack a full header; 17 bytes cut the Blowfish vector short, and 18 hold
    // the whole 18-byte head but no body.
    for (int length = 0; length <= 9; ++length)
        EXPECT_TRUE(DecryptBytes(pass_, streamRecord_.left(length)).isEmpty()) << length;
    EXPECT_TRUE(DecryptBytes(pass_, streamRecord_.left(17)).isEmpty());
    EXPECT_TRUE(DecryptBytes(pass_, streamRecord_.left(18)).isEmpty());

    QByteArray nine = streamRecord_.left(9);
    QBuffer device(&nine);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // DecryptStream refuses the same nine-byte record.
    EXPECT_TRUE(DecryptStream(pass_, device).isEmpty());
}

TEST_F(MalformedRecords, SelectorOutOfRangeGivesNothing) {
    // Character 9 holds salt character 4 minus the cipher selector (0 here),
    // character 10 salt character 5 minus the hash selector (2 here).
    const struct {
        int index;
        int delta;
    } cases[] = {{8, 1}, {8, -9}, {8, -100}, {9, 3}, {9, -3}, {9, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << c.index + 1 << " + " << c.delta);
        EXPECT_TRUE(DecryptText(TextWith(c.index, c.delta), pass_).isEmpty());
    }
    // In range but a different cipher: no crash, and not the plaintext.
    EXPECT_NE(DecryptText(TextWith(8, -1), pass_), text_);

    // Stream records store selector plus salt byte 4 (cipher) or 5 (hash).
    const struct {
        int cipher;
        int hash;
    } streamCases[] = {{9, 2}, {200, 2}, {255, 2}, {0, 5}, {0, 255}};
    for (const auto& c : streamCases) {
        SCOPED_TRACE(testing::Message() << "cipher " << c.cipher << ", hash " << c.hash);
        QByteArray r = streamRecord_;
        r[8] = char(quint8(r[4]) + c.cipher);
        r[9] = char(quint8(r[5]) + c.hash);
        EXPECT_TRUE(DecryptBytes(pass_, r).isEmpty());
    }
}

TEST_F(MalformedRecords, BadCiphertextGivesNothing) {
    // The first 18 units (salt, selectors and the 8-unit Blowfish vector) are kept, and only the
    // body is replaced.
    const QString head = textRecord_.left(18);
    const QString bodies[] = {
        QStringLiteral("!!!!"),     // not Base64
        QStringLiteral("QUJD"),     // 3 bytes: not whole UTF-16 code units
        QStringLiteral("QUI=€"),    // a character outside Base64's alphabet
        QStringLiteral("中文字符"), // no Base64 at all
        QString(),                  // no ciphertext
    };
    for (const QString& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_TRUE(DecryptText(head + body, pass_).isEmpty());
    }
}

TEST(NameKey, EmptyNameGivesEmptyKey) {
    EXPECT_TRUE(NameKey(QString()).isEmpty());
}

TEST(NameKey, KeyIsBase64OfTheNamesLength) {
    const QString key = NameKey(QStringLiteral("Timers"));
    // For a six-character name, the key decodes to 12 bytes; it is the same on each call and
    // changes with letter case.
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 12);
    EXPECT_EQ(key, NameKey(QStringLiteral("Timers")));
    EXPECT_NE(key, NameKey(QStringLiteral("timers")));
}

// Hostile input: the reader gives nothing, or as many bytes as the record
// body holds; a damaged body byte spoils its own block and the next only.
TEST(Garbage, RandomAndMutatedRecordsGiveBoundedResults) {
    // A fixed seed makes every round repeat from run to run.
    QRandomGenerator rng(20260213);
    const QString pass = QStringLiteral("p");
    const QByteArray plain(40, 'x');
    const QByteArray validStream = EncryptBytes(plain, pass, hcIdea, hhSha512);
    constexpr int kBlock = 8; // IDEA
    // Salt, selectors and the initialisation vector come before the body.
    const int head = int(validStream.size()) - int(plain.size());
    ASSERT_GT(head, kBlock);
    ASSERT_EQ(DecryptBytes(pass, validStream), plain);
    const QString validText = EncryptText(QStringLiteral("some text"), pass, hcRijndael, hhMd5);
    ASSERT_EQ(DecryptText(validText, pass), QStringLiteral("some text"));

    for (int round = 0; round < 3000; ++round) {
        // Random byte strings up to 63 long must decrypt to nothing, or to fewer bytes than they
        // hold.
        QByteArray bytes(int(rng.bounded(64)), Qt::Uninitialized);
        for (char& b : bytes) b = char(rng.bounded(256));
        const QByteArray fromRandom = DecryptBytes(pass, bytes);
        ASSERT_TRUE(fromRandom.isEmpty() || fromRandom.size() < bytes.size());

        QString text(int(rng.bounded(64)), Qt::Uninitialized);
        for (QChar& c : text) c = QChar(char16_t(rng.bounded(0x10000)));
        // Random UTF-16 text must not decrypt to more units than it had.
        ASSERT_LE(DecryptText(text, pass).size(), text.size());

        // A cut record, one body byte changed.
        const int length = head + int(rng.bounded(int(plain.size()) + 1));
        QByteArray stream = validStream.left(length);
        const int damaged = length > head ? head + int(rng.bounded(length - head)) : -1;
        // XOR with a value from 1 to 255 always changes the byte.
        if (damaged >= 0) stream[damaged] = char(stream[damaged] ^ (1 + rng.bounded(255)));
        const QByteArray out = DecryptBytes(pass, stream);
        // The output length depends only on the body length, even with damage or a partial last
        // block.
        ASSERT_EQ(out.size(), length - head) << "length " << length;
        if (damaged >= 0 && length == validStream.size()) {
            // Chained blocks: whatever lies before the damaged block is intact.
            const int intact = (damaged - head) / kBlock * kBlock;
            ASSERT_EQ(out.left(intact), plain.left(intact)) << "damage at " << damaged;
        }

        QString record = validText.left(int(rng.bounded(validText.size() + 1)));
        if (!record.isEmpty())
            record[int(rng.bounded(record.size()))] = QChar(char16_t(rng.bounded(0x10000)));
        // A cut text record with one unit replaced must not decrypt to more units than its own
        // length.
        ASSERT_LE(DecryptText(record, pass).size(), record.size());
    }
}

} // namespace
