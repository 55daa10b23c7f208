// ANSI code page texts: Qt's ICU-backed decoder first, glibc iconv second.

#include "AnsiText.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

// Decodes through iconv; false when iconv lacks the encoding. Bytes that do
// not decode are replaced by U+FFFD and skipped, like Qt's decoder does.
bool DecodeWithIconv(const QByteArray& bytes, const char* encoding, QString& out) {
    iconv_t cd = iconv_open("UTF-16LE", encoding);
    if (cd == iconv_t(-1)) return false;
    QByteArray utf16(bytes.size() * 4 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = utf16.data();
    size_t outLeft = size_t(utf16.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
        if (errno == E2BIG || outLeft < 2) break;
        // An invalid or incomplete sequence: one replacement character, skip a byte.
        *outPtr++ = char(0xFD);
        *outPtr++ = char(0xFF);
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    const qsizetype produced = (outPtr - utf16.constData()) / 2;
    out = QString(reinterpret_cast<const QChar*>(utf16.constData()), produced);
    return true;
}

} // namespace

const char* AnsiCodePageEncoding(int codePage) {
    switch (codePage) {
    case 936:
        return "GBK";
    case 950:
        return "Big5";
    case 932:
        return "Shift_JIS";
    case 949:
        return "EUC-KR";
    case 1251:
        return "windows-1251";
    default:
        return "windows-1252";
    }
}

QString DecodeAnsi(const QByteArray& bytes, int codePage) {
    if (bytes.isEmpty()) return QString();
    const char* encoding = AnsiCodePageEncoding(codePage);
    QStringDecoder decoder(encoding);
    if (decoder.isValid()) return decoder.decode(bytes);
    QString text;
    if (DecodeWithIconv(bytes, encoding, text)) return text;
    return QString::fromLatin1(bytes);
}
