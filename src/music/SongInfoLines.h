#pragma once
// The lines of the song information panel of the music page, built from the
// values stored in a song row (the file is not read again).

#include <QChar>
#include <QString>

class TRow;

// format + ",  " + sample rate in kHz (one decimal, no trailing zeros, the
// user's decimal separator) + "kHz,  " + bit rate + "kbps". The bit rate is
// stored in kbit/s for "MP3" and in bit/s (shown in whole kbit/s) otherwise.
QString SongFormatLine(const QString& format, int sampleRate, int bitRate, QChar decimalSeparator);
QString SongFormatLine(TRow& song, QChar decimalSeparator);

// Short time text of the duration + ",  " + size text of the file size.
QString SongLengthLine(int durationMs, qint64 fileSize, QChar decimalSeparator);
// The same for a song row; the size is the file's on disk (0 when missing).
QString SongLengthLine(TRow& song, QChar decimalSeparator);

// The path, preceded by "(" + missingText + ")  " when the file is missing.
QString SongFileLine(const QString& path, bool present, const QString& missingText);
QString SongFileLine(TRow& song, const QString& missingText);
