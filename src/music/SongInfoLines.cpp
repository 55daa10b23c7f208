// Information panel lines.

#include "SongInfoLines.h"

#include "HyDataTable.h"
#include "HySysUtils.h"
#include "MusicLibrary.h"
#include "TableCells.h"

#include <QFileInfo>

namespace {

// A value in tenths written with one decimal place, or none when it is zero.
QString Tenths(qint64 tenths, QChar decimalSeparator) {
    // The magnitude is taken in unsigned arithmetic, so even the smallest qint64 negates without
    // overflow. For example, -125 becomes "12" and "5", giving "-12.5" with '.' as separator,
    // while 440 gives just "44".
    const bool negative = tenths < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(tenths) : quint64(tenths);
    QString text = QString::number(magnitude / 10);
    if (magnitude % 10) text += decimalSeparator + QString::number(magnitude % 10);
    return negative ? u'-' + text : text;
}

// A cell past the row's end, or text that fails to convert, reads as 0, so a short or damaged row
// still yields a line.
int IntCell(TRow& row, int index) {
    if (index >= row.CellCount()) return 0;
    try {
        return row.Cells(index).AsInteger();
    } catch (const EConvertError&) {
        return 0;
    }
}

bool BoolCell(TRow& row, int index) {
    if (index >= row.CellCount()) return false;
    try {
        return row.Cells(index).AsBoolean();
    } catch (const EConvertError&) {
        return false;
    }
}

} // namespace

QString SongFormatLine(const QString& format, int sampleRate, int bitRate, QChar decimalSeparator) {
    // MP3 rates are already in kbit/s; other rates are in bit/s and truncated, so 128000 becomes
    // 128. The sample rate is divided by 100 with DivRoundHalfEven: 44100 gives 441 tenths, shown
    // as "44.1".
    const qint64 kbps = format == QLatin1String("MP3") ? bitRate : bitRate / 1000;
    return format + QLatin1String(",  ") +
           Tenths(DivRoundHalfEven(sampleRate, 100), decimalSeparator) + QLatin1String("kHz,  ") +
           QString::number(kbps) + QLatin1String("kbps");
}

QString SongFormatLine(TRow& song, QChar decimalSeparator) {
    return SongFormatLine(CellText(song, scFormat), IntCell(song, scSampleRate),
                          IntCell(song, scBitRate), decimalSeparator);
}

QString SongLengthLine(int durationMs, qint64 fileSize, QChar decimalSeparator) {
    return ShortTimeText(durationMs) + QLatin1String(",  ") + SizeText(fileSize, decimalSeparator);
}

QString SongLengthLine(TRow& song, QChar decimalSeparator) {
    // The size comes from the file on disk at call time, not from the row; a missing path or a
    // directory gives 0.
    const QFileInfo file(CellText(song, scPath));
    return SongLengthLine(IntCell(song, scDuration), file.isFile() ? file.size() : 0,
                          decimalSeparator);
}

QString SongFileLine(const QString& path, bool present, const QString& missingText) {
    if (present) return path;
    return u'(' + missingText + QLatin1String(")  ") + path;
}

QString SongFileLine(TRow& song, const QString& missingText) {
    // A row without the present cell, or with a value that does not convert, counts as missing, so
    // the path gets the prefix.
    return SongFileLine(CellText(song, scPath), BoolCell(song, scPresent), missingText);
}
