/*
 * Derives cipher keys from a salted digest of a pass, then enciphers either text records or byte
 * records with one of nine ciphers and one of five digests. Each record starts with a random salt
 * and two characters or bytes that hide the cipher and hash selectors against salt positions, so a
 * reader needs only the record and the pass. Text records are QStrings: a printable salt and
 * vector, then a Base64 body enciphered with 8-bit cipher feedback. Byte records hold the raw salt
 * and vector, then a chained-block body exactly as long as the data. RC4 takes the stream path in
 * both forms, and its records carry no vector.
 */
#include "HyCrypUtils.h"

#include "Haval.h"

#include <QIODevice>
#include <QRandomGenerator>
#include <QtEndian>

// Must be defined before the Crypto++ headers, or the Weak::MD5 and Weak::ARC4 classes used below
// are not declared.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/arc4.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/idea.h>
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>
#include <cryptopp/twofish.h>

#include <cstring>
#include <memory>

namespace {

using Byte = unsigned char;

constexpr int kCipherCount = 9;
constexpr int kHashCount = 5;
constexpr int kSaltLength = 8;
constexpr int kHeaderLength = kSaltLength + 2; // salt and the two selectors
// Largest block size in kCiphers; it sizes the fixed register and keystream arrays, which hold one
// block.
constexpr int kMaxBlock = 16;

// Block size in bytes (0 for the stream cipher RC4) and largest key in bytes.
struct CipherInfo {
    int block;
    int maxKey;
};
// Indexed by the THyCipher selector, so the order must match that enum. block is also the length
// of the vector stored in every record, and maxKey caps the key taken from the digest.
constexpr CipherInfo kCiphers[kCipherCount] = {
    {8, 56},  // Blowfish
    {8, 16},  // CAST-128
    {16, 32}, // CAST-256
    {8, 8},   // DES
    {8, 24},  // Triple DES, three keys
    {16, 32}, // Rijndael
    {0, 256}, // RC4
    {16, 32}, // Twofish
    {8, 16},  // IDEA
};

// Digest lengths in bytes, indexed by the THyHash selector: HAVAL 32, MD5 16, SHA-1 20, SHA-256
// 32, SHA-512 64.
constexpr int kDigestSize[kHashCount] = {32, 16, 20, 32, 64};

bool ValidCipher(int sel) {
    return sel >= 0 && sel < kCipherCount;
}
bool ValidHash(int sel) {
    return sel >= 0 && sel < kHashCount;
}

Byte* Bytes(QByteArray& a) {
    return reinterpret_cast<Byte*>(a.data());
}
const Byte* Bytes(const QByteArray& a) {
    return reinterpret_cast<const Byte*>(a.constData());
}

// The text's UTF-16 code units as little-endian bytes, no terminator.
QByteArray Utf16Le(const QString& text) {
    // Two bytes per UTF-16 code unit, low byte first whatever the host order, so "Ab" gives 41 00
    // 62 00. A surrogate pair stays as two units, or four bytes.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data());
    return out;
}

// Reads little-endian UTF-16 bytes back as text; the byte count must be even.
QString FromUtf16Le(const QByteArray& bytes) {
    // Integer division drops an odd trailing byte; DecryptText rejects odd lengths before calling
    // this.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), text.size(), text.data());
    return text;
}

QByteArray Digest(const QByteArray& data, int hashSel) {
    // hashSel must already be valid because it indexes kDigestSize; every caller checks it first.
    // The default branch serves hhSha512.
    QByteArray out(kDigestSize[hashSel], Qt::Uninitialized);
    const Byte* in = Bytes(data);
    const size_t n = size_t(data.size());
    switch (hashSel) {
    case hhHaval:
        Haval256_5::Digest(in, n, Bytes(out));
        break;
    case hhMd5:
        CryptoPP::Weak::MD5().CalculateDigest(Bytes(out), in, n);
        break;
    case hhSha1:
        CryptoPP::SHA1().CalculateDigest(Bytes(out), in, n);
        break;
    case hhSha256:
        CryptoPP::SHA256().CalculateDigest(Bytes(out), in, n);
        break;
    default:
        CryptoPP::SHA512().CalculateDigest(Bytes(out), in, n);
        break;
    }
    return out;
}

// Cipher key from a digest: its first bytes up to the cipher's largest key,
// then zero bytes up to the next length the cipher's standard defines (a
// 160-bit digest keys Rijndael, Twofish and Triple DES with 192 bits, a
// 128-bit one Triple DES with 192 bits).
QByteArray CipherKey(const QByteArray& digest, int cipherSel) {
    // Example: a 20-byte SHA-1 digest for Rijndael (max 32) keeps all 20 bytes, the length becomes
    // 24 and 4 zero bytes follow. A 64-byte SHA-512 digest for Blowfish is cut to 56 bytes, and
    // for RC4 it is kept whole.
    QByteArray key = digest.left(kCiphers[cipherSel].maxKey);
    qsizetype length = key.size();
    switch (cipherSel) {
    case hcTripleDes:
        // Triple DES always gets 24 bytes: a 16-byte MD5 digest is padded with 8 zeros, and longer
        // digests were already cut to 24 by left().
        length = 24;
        break;
    case hcRijndael:
    case hcTwofish:
        length = length <= 16 ? 16 : length <= 24 ? 24 : 32;
        break;
    default:
        break;
    }
    // Only pads. Ciphers outside the switch keep the truncated digest length, so MD5 keys Blowfish
    // with 16 bytes.
    if (length > key.size()) key.append(length - key.size(), '\0');
    return key;
}

template <class Cipher>
std::unique_ptr<CryptoPP::BlockCipher> Keyed(bool encrypt, const QByteArray& key) {
    std::unique_ptr<CryptoPP::BlockCipher> c;
    if (encrypt)
        c = std::make_unique<typename Cipher::Encryption>();
    else
        c = std::make_unique<typename Cipher::Decryption>();
    // Crypto++ throws for a key length the cipher refuses; every public caller catches it and
    // returns an empty result.
    c->SetKey(Bytes(key), size_t(key.size()));
    return c;
}

// A keyed block cipher of the selector in one direction; null for RC4.
std::unique_ptr<CryptoPP::BlockCipher> MakeBlockCipher(int cipherSel, bool encrypt,
                                                       const QByteArray& key) {
    switch (cipherSel) {
    case hcBlowfish:
        return Keyed<CryptoPP::Blowfish>(encrypt, key);
    case hcCast128:
        return Keyed<CryptoPP::CAST128>(encrypt, key);
    case hcCast256:
        return Keyed<CryptoPP::CAST256>(encrypt, key);
    case hcDes:
        return Keyed<CryptoPP::DES>(encrypt, key);
    case hcTripleDes:
        return Keyed<CryptoPP::DES_EDE3>(encrypt, key);
    case hcRijndael:
        return Keyed<CryptoPP::AES>(encrypt, key);
    case hcTwofish:
        return Keyed<CryptoPP::Twofish>(encrypt, key);
    case hcIdea:
        return Keyed<CryptoPP::IDEA>(encrypt, key);
    default:
        // RC4 has no block form, and every caller branches to the stream path before it could get
        // this null.
        return nullptr;
    }
}

void Rc4InPlace(const QByteArray& key, QByteArray& data) {
    CryptoPP::Weak::ARC4 rc4(Bytes(key), size_t(key.size()));
    rc4.ProcessString(Bytes(data), size_t(data.size()));
}

// 8-bit cipher feedback in place: each byte is combined with the first byte
// of the enciphered register, then the ciphertext byte is shifted into the
// register from the right.
void Cfb8InPlace(const CryptoPP::BlockCipher& enc, const Byte* iv, QByteArray& data, bool decrypt) {
    // iv must supply at least b bytes, and b is at most kMaxBlock. Each data byte costs one full
    // block encryption.
    const size_t b = enc.BlockSize();
    Byte reg[kMaxBlock];
    Byte keystream[kMaxBlock];
    std::memcpy(reg, iv, b);
    Byte* p = Bytes(data);
    for (qsizetype i = 0, n = data.size(); i < n; ++i) {
        // Only the forward direction of the cipher is used, which is why decryption also builds an
        // encrypting cipher.
        enc.ProcessBlock(reg, keystream);
        const Byte in = p[i];
        const Byte out = Byte(in ^ keystream[0]);
        p[i] = out;
        std::memmove(reg, reg + 1, b - 1);
        // Both directions shift in the ciphertext byte: the input when deciphering and the output
        // when enciphering, so the registers stay in step.
        reg[b - 1] = decrypt ? in : out;
    }
}

// Cipher-block chaining without padding. A trailing partial block of r bytes
// is combined with the first r bytes of the enciphered last chaining value
// (the last ciphertext block, or the vector for data shorter than a block),
// the same way in both directions.
void CbcEncrypt(const CryptoPP::BlockCipher& enc, const Byte* iv, const Byte* in, Byte* out,
                size_t n) {
    const size_t b = enc.BlockSize();
    const Byte* chain = iv;
    size_t pos = 0;
    // Example with 8-byte blocks and 20 bytes: blocks at 0 and 8 are chained, pos ends at 16, and
    // the last 4 bytes take the first 4 bytes of the enciphered block at 8. For 5 bytes, the
    // enciphered vector supplies them.
    for (; pos + b <= n; pos += b) {
        for (size_t k = 0; k < b; ++k) out[pos + k] = Byte(in[pos + k] ^ chain[k]);
        enc.ProcessBlock(out + pos);
        chain = out + pos;
    }
    // The tail is a keystream XOR, not a block encryption, so the output keeps the input length
    // and needs no padding.
    if (pos < n) {
        Byte keystream[kMaxBlock];
        enc.ProcessBlock(chain, keystream);
        for (size_t k = 0; pos + k < n; ++k) out[pos + k] = Byte(in[pos + k] ^ keystream[k]);
    }
}

void CbcDecrypt(const CryptoPP::BlockCipher& dec, const CryptoPP::BlockCipher* enc, const Byte* iv,
                const Byte* in, Byte* out, size_t n) {
    const size_t b = dec.BlockSize();
    const Byte* chain = iv;
    size_t pos = 0;
    for (; pos + b <= n; pos += b) {
        // Deciphers the block and XORs it with the previous ciphertext block, or with the vector
        // for the first one.
        dec.ProcessAndXorBlock(in + pos, chain, out + pos);
        chain = in + pos;
    }
    // The tail is undone with the forward cipher, the same keystream CbcEncrypt used. DecryptBytes
    // passes one only when a partial block exists.
    if (pos < n && enc) {
        Byte keystream[kMaxBlock];
        enc->ProcessBlock(chain, keystream);
        for (size_t k = 0; pos + k < n; ++k) out[pos + k] = Byte(in[pos + k] ^ keystream[k]);
    }
}

constexpr char kRandomChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// bounded(62) picks uniformly among the 62 letters and digits of kRandomChars, so salt and vector
// texts are printable ASCII.
QString RandomText(int length) {
    QString s(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        s[i] = QLatin1Char(kRandomChars[QRandomGenerator::system()->bounded(62)]);
    return s;
}

// Layout: 8 salt bytes, two selector bytes, b vector bytes, then the body, which is as long as the
// data.
QByteArray StreamRecord(const QByteArray& data, const QString& pass, int cipherSel, int hashSel) {
    const int b = kCiphers[cipherSel].block;
    QByteArray record(kHeaderLength + b + data.size(), Qt::Uninitialized);
    Byte* r = Bytes(record);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < kSaltLength; ++i) r[i] = Byte(rng->bounded(242));
    // Each selector is stored as its sum with a salt byte, wrapping mod 256. DecryptBytes
    // subtracts the same byte, so r[4] = 200 with cipher 6 stores 206, and 206 - 200 gives 6.
    r[8] = Byte(cipherSel + r[4]);
    r[9] = Byte(hashSel + r[5]);
    // The vector is b random bytes, none for RC4, whose block size is 0.
    for (int i = 0; i < b; ++i) r[kHeaderLength + i] = Byte(rng->bounded(256));

    // The key comes from the raw salt bytes followed by the pass as UTF-16LE. Text records instead
    // hash the salt text and the pass together as UTF-16LE.
    const QByteArray key =
        CipherKey(Digest(record.left(kSaltLength) + Utf16Le(pass), hashSel), cipherSel);
    Byte* body = r + kHeaderLength + b;
    if (cipherSel == hcRc4) {
        std::memcpy(body, data.constData(), size_t(data.size()));
        CryptoPP::Weak::ARC4(Bytes(key), size_t(key.size()))
            .ProcessString(body, size_t(data.size()));
    } else {
        const auto enc = MakeBlockCipher(cipherSel, true, key);
        // The vector is read from the record itself, so the record must already hold it before
        // this call.
        CbcEncrypt(*enc, r + kHeaderLength, Bytes(data), body, size_t(data.size()));
    }
    return record;
}

} // namespace

QByteArray HashBytes(const QByteArray& data, int hashSelector) {
    // Validated here because Digest indexes kDigestSize with the selector unchecked.
    if (!ValidHash(hashSelector)) return {};
    try {
        return Digest(data, hashSelector);
    } catch (...) {
        return {};
    }
}

QString HashText(const QString& text, int hashSelector) {
    if (text.isEmpty()) return {};
    const QByteArray digest = HashBytes(Utf16Le(text), hashSelector);
    // An unknown selector gives an empty digest, and the hex of that is an empty string.
    return QString::fromLatin1(digest.toHex().toUpper());
}

QString EncryptText(const QString& text, const QString& pass, int cipherSelector,
                    int hashSelector) {
    // Any empty text or unknown selector returns an empty record, which DecryptText also rejects
    // since it is too short.
    if (text.isEmpty() || !ValidCipher(cipherSelector) || !ValidHash(hashSelector)) return {};
    try {
        const QString salt = RandomText(kSaltLength);
        const QString iv = RandomText(kCiphers[cipherSelector].block);
        // Salt text and pass are hashed together as UTF-16LE, so the salt contributes two bytes
        // per character.
        const QByteArray key =
            CipherKey(Digest(Utf16Le(salt + pass), hashSelector), cipherSelector);

        QByteArray data = Utf16Le(text);
        if (cipherSelector == hcRc4) {
            Rc4InPlace(key, data);
        } else {
            // The vector characters are ASCII, so each Latin-1 byte equals the character code
            // DecryptText reads back into its register.
            const QByteArray reg = iv.toLatin1();
            const auto enc = MakeBlockCipher(cipherSelector, true, key);
            Cfb8InPlace(*enc, Bytes(reg), data, false);
        }
        QString record = salt;
        // The selector is hidden as an offset from a salt character, which is at least '0' and
        // cannot wrap. Example: salt[3] 'K' (75) with cipher 5 stores 'F' (70); the decoder
        // computes 75 - 70 = 5.
        record += QChar(char16_t(salt[3].unicode() - cipherSelector));
        record += QChar(char16_t(salt[4].unicode() - hashSelector));
        record += iv;
        record += QString::fromLatin1(data.toBase64());
        return record;
    } catch (...) {
        return {};
    }
}

QString DecryptText(const QString& record, const QString& pass) {
    // Needs more than the 10 header characters; the length of the vector is checked once the
    // cipher is known.
    if (record.size() <= kHeaderLength) return {};
    try {
        const int cipherSel = int(record[3].unicode()) - int(record[8].unicode());
        const int hashSel = int(record[4].unicode()) - int(record[9].unicode());
        if (!ValidCipher(cipherSel) || !ValidHash(hashSel)) return {};
        const int b = kCiphers[cipherSel].block;
        if (record.size() < kHeaderLength + b) return {};

        // The register holds the vector's character codes, one byte each.
        Byte reg[kMaxBlock] = {};
        for (int i = 0; i < b; ++i) reg[i] = Byte(record[kHeaderLength + i].unicode());

        const QStringView encoded = QStringView(record).mid(kHeaderLength + b);
        // Every Base64 character is ASCII. Rejecting wider ones keeps toLatin1 from mapping them
        // to valid characters.
        for (QChar c : encoded) {
            if (c.unicode() > 0x7F) return {};
        }
        auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return {};
        QByteArray data = std::move(decoded.decoded);
        // Ciphertext is UTF-16LE, so an empty or odd byte count cannot come from EncryptText.
        if (data.isEmpty() || data.size() % 2 != 0) return {};

        const QByteArray key =
            CipherKey(Digest(Utf16Le(record.left(kSaltLength) + pass), hashSel), cipherSel);
        if (cipherSel == hcRc4) {
            Rc4InPlace(key, data);
        } else {
            // Cipher feedback deciphers with the forward cipher too, hence true.
            const auto enc = MakeBlockCipher(cipherSel, true, key);
            Cfb8InPlace(*enc, reg, data, true);
        }
        return FromUtf16Le(data);
    } catch (...) {
        return {};
    }
}

QByteArray EncryptBytes(const QByteArray& data, const QString& pass, int cipherSelector,
                        int hashSelector) {
    if (data.isEmpty() || !ValidCipher(cipherSelector) || !ValidHash(hashSelector)) return {};
    try {
        return StreamRecord(data, pass, cipherSelector, hashSelector);
    } catch (...) {
        return {};
    }
}

bool EncryptToStream(const QByteArray& data, const QString& pass, int cipherSelector,
                     QIODevice& out, int hashSelector) {
    if (!ValidCipher(cipherSelector) || !ValidHash(hashSelector)) return false;
    // Empty data counts as success and nothing is written.
    if (data.isEmpty()) return true;
    const QByteArray record = EncryptBytes(data, pass, cipherSelector, hashSelector);
    if (record.isEmpty()) return false;
    // A short write counts as failure.
    return out.write(record) == record.size();
}

QByteArray DecryptBytes(const QString& pass, const QByteArray& record) {
    // Header only; the length of the vector needs the decoded cipher selector, checked below.
    if (record.size() < kHeaderLength) return {};
    try {
        const Byte* r = Bytes(record);
        // Cast to Byte so the subtraction wraps the same way the sum wrapped when the record was
        // written.
        const int cipherSel = Byte(r[8] - r[4]);
        const int hashSel = Byte(r[9] - r[5]);
        if (!ValidCipher(cipherSel) || !ValidHash(hashSel)) return {};
        const int b = kCiphers[cipherSel].block;
        if (record.size() < kHeaderLength + b) return {};
        const qsizetype n = record.size() - kHeaderLength - b;
        // A record with no body returns empty, the same as a failure.
        if (n == 0) return {};

        const QByteArray key =
            CipherKey(Digest(record.left(kSaltLength) + Utf16Le(pass), hashSel), cipherSel);
        const Byte* body = r + kHeaderLength + b;
        QByteArray data(n, Qt::Uninitialized);
        if (cipherSel == hcRc4) {
            std::memcpy(data.data(), body, size_t(n));
            Rc4InPlace(key, data);
        } else {
            const auto dec = MakeBlockCipher(cipherSel, false, key);
            std::unique_ptr<CryptoPP::BlockCipher> enc;
            // The forward cipher is needed only to undo a partial last block.
            if (n % b != 0) enc = MakeBlockCipher(cipherSel, true, key);
            CbcDecrypt(*dec, enc.get(), r + kHeaderLength, body, Bytes(data), size_t(n));
        }
        return data;
    } catch (...) {
        return {};
    }
}

QByteArray DecryptStream(const QString& pass, QIODevice& in) {
    try {
        // Random-access devices are read from the start. A sequential device is read from its
        // current position to its end.
        if (!in.isSequential() && !in.seek(0)) return {};
        // Any read or decipher failure returns empty data.
        return DecryptBytes(pass, in.readAll());
    } catch (...) {
        return {};
    }
}

// Enciphers the name's UTF-16LE bytes with Twofish feedback under a key and vector that never
// change, so one name always gives the same Base64 text.
QString NameKey(const QString& name) {
    if (name.isEmpty()) return {};
    // Key and vector are fixed; build them once. ProcessBlock is const, so the
    // keyed cipher may be shared between calls and threads.
    struct Fixed {
        CryptoPP::Twofish::Encryption cipher;
        Byte iv[16];
        Fixed() {
            Byte key[Haval256_5::DigestSize];
            const QByteArray text = Utf16Le(QStringLiteral("%k7r:42w"));
            Haval256_5::Digest(text.constData(), size_t(text.size()), key);
            cipher.SetKey(key, sizeof key);
            for (int i = 0; i < 16; ++i) iv[i] = Byte(0x41 + i);
        }
    };
    try {
        // A function-local static is built once and its start-up is thread-safe. If the
        // constructor throws, the next call tries again.
        static const Fixed fixed;
        QByteArray data = Utf16Le(name);
        Cfb8InPlace(fixed.cipher, fixed.iv, data, false);
        return QString::fromLatin1(data.toBase64());
    } catch (...) {
        return {};
    }
}
