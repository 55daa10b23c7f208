/*
 * Packs and unpacks skin style sheets as zlib streams of UTF-8 text, finds a skin's file or the
 * built-in resource, and turns the colour cells of a skin row into style-sheet colours.
 * ReadSkinSheet picks the path for a key and hands the file's bytes to DecodeSkin, and EncodeSkin
 * is its inverse. ExpandSkinColours then replaces @cN@ markers through SkinColour, which reads a
 * cell as a decimal 0x00BBGGRR value. Reading and decoding both refuse anything larger than
 * kMaxSkinSheetBytes.
 */
#include "Skins.h"

#include "HyDataTable.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <zlib.h>

std::optional<QString> DecodeSkin(const QByteArray& skn) {
    if (skn.isEmpty()) return std::nullopt;
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocators.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(skn.constData()));
    stream.avail_in = static_cast<uInt>(skn.size());
    QByteArray text;
    char chunk[16384];
    int result = Z_OK;
    // Inflates into a 16 KiB chunk per pass until zlib reports the end or an error. A truncated
    // stream ends in Z_BUF_ERROR, which breaks the loop and then fails the Z_STREAM_END test
    // below.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        text.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
        // Checked after every chunk, so a small input that expands enormously stops at most one
        // chunk past the limit instead of being inflated in full.
        if (text.size() > kMaxSkinSheetBytes) {
            result = Z_MEM_ERROR;
            break;
        }
    }
    // Runs on every path after a successful inflateInit, so zlib's state is always released.
    inflateEnd(&stream);
    // Only a complete stream counts; trailing bytes after it are refused too.
    if (result != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString sheet = decoder.decode(text);
    // Bytes that are not valid UTF-8 are refused rather than decoded with replacement characters.
    if (decoder.hasError()) return std::nullopt;
    return sheet;
}

QByteArray EncodeSkin(const QString& styleSheet) {
    const QByteArray text = styleSheet.toUtf8();
    // compressBound is the worst-case packed size, so compress2 always has room; the buffer is cut
    // down to the real size afterwards. On failure the result is empty, and DecodeSkin refuses
    // empty input.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    QByteArray packed(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(text.constData()), static_cast<uLong>(text.size()),
                  9) != Z_OK)
        return QByteArray();
    packed.resize(static_cast<qsizetype>(size));
    return packed;
}

QString SkinFilePath(const QString& programFolder, const QString& key) {
    // Plain concatenation, so programFolder must end with a separator: "/app/" with key "Blue"
    // gives "/app/Skin/Blue.skn".
    return programFolder + QStringLiteral("Skin/") + key + QStringLiteral(".skn");
}

bool SkinAvailable(const QString& programFolder, const QString& key) {
    if (key == kBuiltInSkin) return true;
    return QFileInfo(SkinFilePath(programFolder, key)).isFile();
}

std::optional<QString> ReadSkinSheet(const QString& programFolder, const QString& key) {
    // The built-in key always reads the resource, even when a Skin/Dawn.skn file exists.
    const QString path =
        key == kBuiltInSkin ? QStringLiteral(":/skins/Dawn.skn") : SkinFilePath(programFolder, key);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // A file many times larger than any sheet is not a skin.
    if (file.size() > kMaxSkinSheetBytes) return std::nullopt;
    return DecodeSkin(file.readAll());
}

int SkinRowIndex(const TDataTable& skins, const QString& key) {
    for (int i = 0; i < skins.RowCount(); ++i)
        if (skins.Rows(i)->CellCount() > 0 && skins.Rows(i)->Cells(0).Text() == key) return i;
    return -1;
}

QColor SkinColour(const TRow& row, int cell) {
    if (cell < 0 || cell >= row.CellCount()) return QColor();
    bool ok = false;
    // Example: "255" gives red (255,0,0), and "16711680" (0xFF0000) gives blue (0,0,255), because
    // the low byte is red.
    const qlonglong value = row.GetText(true, u',', cell, cell + 1).toLongLong(&ok);
    if (!ok || value < 0 || value > 0xFFFFFF) return QColor();
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

QString ExpandSkinColours(const QString& styleSheet, const TRow& row) {
    // "@c<one or two digits>@", found by hand: the sheet is expanded at every
    // start, before any regular expression is needed.
    const auto digit = [&](qsizetype at) {
        // Both helpers return false past the end, so a marker at the very end of the sheet is
        // never read out of range.
        return at < styleSheet.size() && styleSheet[at] >= u'0' && styleSheet[at] <= u'9';
    };
    const auto at = [&](qsizetype i) { return i < styleSheet.size() && styleSheet[i] == u'@'; };
    QString result;
    result.reserve(styleSheet.size());
    qsizetype last = 0;
    for (qsizetype i = styleSheet.indexOf(QLatin1String("@c")); i >= 0;
         i = styleSheet.indexOf(QLatin1String("@c"), i + 1)) {
        if (!digit(i + 2)) continue;
        // "@c5@" gives 1 digit and "@c12@" gives 2; "@c123@" gives 0 and stays in the text as
        // written.
        const qsizetype digits = digit(i + 3) && at(i + 4) ? 2 : at(i + 3) ? 1 : 0;
        if (digits == 0) continue;
        result += QStringView(styleSheet).mid(last, i - last);
        const QColor colour = SkinColour(row, QStringView(styleSheet).mid(i + 2, digits).toInt());
        // An invalid colour (empty cell, out-of-range value or a cell past the row's end) becomes
        // "transparent".
        result += colour.isValid() ? colour.name() : QStringLiteral("transparent");
        // Skips past the closing '@': for "@c5@" at position i, the copying resumes at i+4. The
        // loop's next search starts there as well.
        last = i + 3 + digits;
        i = last - 1;
    }
    result += QStringView(styleSheet).mid(last);
    return result;
}
