/*
 * Implements the rounding helper and the text helpers declared in HySysUtils.h, using only Qt's
 * random generator and URL encoding beyond plain string work. DivRoundHalfEven carries the
 * rounding rule for ShortTimeText and SizeText, so time texts and size texts round halves the same
 * way.
 */
#include "HySysUtils.h"

#include <QRandomGenerator>
#include <QUrl>

// The text helpers of HySysUtils.h, in an object of their own: a program that
// needs only them (Assist reads the settings, which use RandomText) then does
// not link the system services the rest of HySysUtils.cpp reaches.

qint64 DivRoundHalfEven(qint64 num, qint64 den) {
    // The division truncates toward zero, and the remainder then decides whether to step one
    // further away from zero.
    qint64 q = num / den;
    const qint64 r = num % den; // same sign as num
    const qint64 a = r < 0 ? -r : r;
    // Comparing a with den - a, instead of 2 * a with den, cannot overflow. Example: 7 / 2 gives q
    // 3 and a tie with an odd q, so 4. 5 / 2 stays 2. -7 / 2 gives q -3 and becomes -4.
    const qint64 rest = den - a; // distance to the next multiple, no overflow
    if (a > rest || (a == rest && (q & 1) != 0)) q += num < 0 ? -1 : 1;
    return q;
}

// --- Text utilities ---

QString RandomText(int count, int classes) {
    if (count <= 0) return {};
    // When no known class bit is set, all three classes are used, which matches hrAll = 0.
    if ((classes & (hrDigits | hrCapitals | hrSmallLetters)) == 0)
        classes = hrDigits | hrCapitals | hrSmallLetters;
    QString pool;
    if (classes & hrDigits) pool += QStringLiteral("0123456789");
    if (classes & hrCapitals) pool += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (classes & hrSmallLetters) pool += QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    QString text(count, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    // bounded gives a uniform index below the pool size. The pool always holds at least one class
    // here.
    for (int i = 0; i < count; ++i) text[i] = pool[int(random->bounded(quint32(pool.size())))];
    return text;
}

QString ShortTimeText(qint64 milliseconds) {
    // Seconds are rounded before the split: 59 500 ms gives 60 s, shown as "1:00", and 500 ms
    // gives 0 s, shown as "0:00" without a sign.
    const qint64 total = DivRoundHalfEven(milliseconds, 1000);
    const qint64 s = total < 0 ? -total : total;
    const QString sign = total < 0 ? QStringLiteral("-") : QString();
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Example: 3 725 s is 62 whole minutes, which gives "1:02:05".
    if (s / 60 >= 60)
        return sign + QString::number(s / 3600) + u':' + two(s / 60 % 60) + u':' + two(s % 60);
    return sign + QString::number(s / 60) + u':' + two(s % 60);
}

QString FitText(const QString& text, int width, QChar fill, bool fillLeft) {
    if (width <= 0) return {};
    // Example: FitText("abc", 5, '0', true) gives "00abc", and a width of 2 gives "ab".
    if (text.size() >= width) return text.left(width);
    const QString padding(width - text.size(), fill);
    return fillLeft ? padding + text : text + padding;
}

int LastPosition(const QString& text, const QString& part) {
    if (part.isEmpty() || text.isEmpty()) return 0;
    // lastIndexOf returns -1 when the part is absent, and the + 1 turns that into 0.
    return int(text.lastIndexOf(part)) + 1;
}

QString BeforeOrAfterLast(const QString& text, const QString& part, bool before) {
    if (text.isEmpty() || part.isEmpty()) return {};
    const qsizetype at = text.lastIndexOf(part);
    if (at < 0) return {};
    return before ? text.left(at) : text.mid(at + part.size());
}

QString BeforeOrAfterFirst(const QString& text, const QString& part, bool before) {
    if (text.isEmpty() || part.isEmpty()) return {};
    const qsizetype at = text.indexOf(part);
    // Unlike BeforeOrAfterLast, a part that does not occur keeps the whole text.
    if (at < 0) return text;
    return before ? text.left(at) : text.mid(at + part.size());
}

QString TrimChar(const QString& text, QChar c) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == c) ++begin;
    while (end > begin && text[end - 1] == c) --end;
    // Example: "--a-b--" trimmed of '-' gives "a-b". A text made only of c gives an empty text,
    // because begin reaches end first.
    return text.mid(begin, end - begin);
}

QString SizeText(qint64 bytes, QChar decimalSeparator) {
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = KiB * 1024;
    constexpr qint64 GiB = MiB * 1024;
    // Every negative count is below 1 KiB, so it takes this branch.
    if (bytes < KiB) return QString::number(bytes) + QStringLiteral(" Bytes");
    if (bytes < MiB) return QString::number(DivRoundHalfEven(bytes, KiB)) + QStringLiteral(" KB");
    // Example: 1 572 864 bytes is 1.5 MiB, and tenths = 15 728 640 / 1 048 576 = 15, which gives
    // "1.5 MB".
    const qint64 unit = bytes < GiB ? MiB : GiB;
    const QString suffix = bytes < GiB ? QStringLiteral(" MB") : QStringLiteral(" GB");
    if (bytes > 100 * unit) return QString::number(DivRoundHalfEven(bytes, unit)) + suffix;
    // At most 100 units here, so tenths of a unit cannot overflow.
    const qint64 tenths = DivRoundHalfEven(bytes * 10, unit);
    QString text = QString::number(tenths / 10);
    // A zero decimal is dropped, so exactly 2 MiB reads "2 MB".
    if (tenths % 10 != 0) text += decimalSeparator + QString::number(tenths % 10);
    return text + suffix;
}

QString SitePageAddress(const QString& siteAddress, int languageIndex, const QString& pageName) {
    QString base = siteAddress;
    if (base.endsWith(u'/')) base.chop(1); // the setting may be written with one
    // Only the page name is percent-encoded; the site address is used as it is given.
    return base + QStringLiteral("/index.php?hl=") + QString::number(languageIndex) +
           QStringLiteral("&nm=") + QString::fromLatin1(QUrl::toPercentEncoding(pageName));
}

QString EscapeText(const QString& text) {
    QString out;
    // The escaped text is never shorter than the input, so reserving the input size avoids early
    // reallocations.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}
