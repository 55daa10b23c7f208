/*
 * Formats a position as zero-padded minutes and seconds, with an unpadded hours field from one
 * hour on.
 */
#include "MediaPlayer.h"

QString PositionText(double seconds) {
    const qint64 s = seconds > 0 ? qint64(seconds) : 0;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // For example, 3725 seconds gives 1:02:05.
    if (s >= 3600)
        return QString::number(s / 3600) + QLatin1Char(':') + two(s / 60 % 60) + QLatin1Char(':') +
               two(s % 60);
    return two(s / 60) + QLatin1Char(':') + two(s % 60);
}
