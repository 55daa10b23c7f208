#pragma once
// Enciphered records and digests shared by every data file of the program.
//
// Texts are hashed and enciphered as their UTF-16 little-endian bytes. No
// operation throws: failures give the empty results documented below.

#include <QByteArray>
#include <QString>

class QIODevice;

// Cipher selectors stored in every record.
enum THyCipher : int {
    hcBlowfish = 0,
    hcCast128 = 1,
    hcCast256 = 2,
    hcDes = 3,
    hcTripleDes = 4,
    hcRijndael = 5,
    hcRc4 = 6,
    hcTwofish = 7,
    hcIdea = 8,
};

// Hash selectors stored in every record.
enum THyHash : int {
    hhHaval = 0, // HAVAL, 256-bit output, 5 passes
    hhMd5 = 1,
    hhSha1 = 2,
    hhSha256 = 3,
    hhSha512 = 4,
};

// Uppercase hexadecimal digest of the text's UTF-16LE bytes; empty for an empty
// text or an unknown selector.
QString HashText(const QString& text, int hashSelector);

// Raw digest of arbitrary bytes; empty for an unknown selector.
QByteArray HashBytes(const QByteArray& data, int hashSelector);

// Text record: salt, selectors, initialisation vector, Base64 ciphertext
// (8-bit cipher feedback). Empty for an empty text or an unknown selector.
QString EncryptText(const QString& text, const QString& pass, int cipherSelector, int hashSelector);

// Plaintext of a text record; empty when the record is short or malformed.
QString DecryptText(const QString& record, const QString& pass);

// Stream record (salt, selectors, vector, chained ciphertext with a partial
// last block) of the data. Empty data or an unknown selector gives an empty
// result.
QByteArray EncryptBytes(const QByteArray& data, const QString& pass, int cipherSelector,
                        int hashSelector);

// Appends a stream record holding the data to the output device; empty data
// writes nothing. Returns false when nothing could be written.
bool EncryptToStream(const QByteArray& data, const QString& pass, int cipherSelector,
                     QIODevice& out, int hashSelector);

// Data of a stream record; empty for a record of 9 bytes or fewer, an unknown
// selector or a record too short for its initialisation vector.
QByteArray DecryptBytes(const QString& pass, const QByteArray& record);

// Reads a stream record from the device's start to its end and deciphers it.
QByteArray DecryptStream(const QString& pass, QIODevice& in);

// The pass text every data file derives from its table's name; empty for an
// empty name.
QString NameKey(const QString& name);
