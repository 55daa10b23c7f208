/*
 * Converts the program's day-count moments to and from whole milliseconds, QDate/QTime and texts.
 * Every conversion goes through milliseconds since the epoch: SplitMilliseconds floors them into a
 * day number and a millisecond of that day, and the day maps to a calendar date through
 * kEpochJulianDay. FormatDateTime walks a format one run of equal letters at a time.
 * TryStrToDateTime reads the date with ScanDate, following the short date format, then an optional
 * time, and places short years around a pivot year; StrToDateTime wraps it and throws
 * EConvertError.
 */
#include "HyDateTime.h"

#include "HyDataTable.h"

#include <QLocale>

#include <cmath>

namespace {

// Julian day number of 1899-12-30, day 0 of the date-time value.
constexpr qint64 kEpochJulianDay = 2415019;

// Division that rounds toward minus infinity, where C++ truncates toward zero: -1 / 86400000 is 0,
// but FloorDiv gives -1, so one millisecond before the epoch falls on day -1 at 86399999 ms.
qint64 FloorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since the epoch and milliseconds into that day.
void SplitMilliseconds(qint64 msecs, qint64& days, qint64& msOfDay) {
    // With a positive divisor, floor division keeps msOfDay in 0..86399999 even for negative
    // input, which is what lets the time of day count forward before the epoch.
    days = FloorDiv(msecs, HyMSecsPerDay);
    msOfDay = msecs - days * HyMSecsPerDay;
}

void SplitValue(TDateTime value, qint64& days, qint64& msOfDay) {
    SplitMilliseconds(DateTimeToMilliseconds(value), days, msOfDay);
}

// Zero-pads on the left but never cuts, so Padded(2024, 2) stays "2024"; callers take year % 100
// when they want two digits.
QString Padded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Upper case of the ASCII letters only: the format letters are ASCII, and
// this runs for every character of a format on every parse.
char16_t AsciiUpper(QChar c) {
    const char16_t u = c.unicode();
    return u >= 'a' && u <= 'z' ? char16_t(u - 32) : u;
}

bool IsDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Reads 1..maxDigits decimal digits at `pos`.
bool ScanNumber(QStringView text, qsizetype& pos, int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // A run longer than maxDigits fails outright rather than being split, so "12345" against
        // four digits is rejected.
        if (digits == maxDigits) return false;
        value = value * 10 + (text[pos].unicode() - '0');
        ++digits;
        ++pos;
    }
    return digits > 0;
}

// Only U+0020 counts as a blank; tabs end the skip.
void SkipBlanks(QStringView text, qsizetype& pos) {
    while (pos < text.size() && text[pos] == u' ') ++pos;
}

// Reads a date laid out as the short date format: numbers of one to four
// digits where the format has year, month and day letters, the date
// separator where it has "/", weekday names skipped, other characters as
// they stand (a blank matches any run of blanks). Month names are not read.
bool ScanDate(QStringView text, qsizetype& pos, const TFormatSettings& fs, int& year, int& month,
              int& day, int& yearDigits) {
    const QString& format = fs.shortDateFormat;
    const qsizetype n = format.size();
    bool haveYear = false, haveMonth = false, haveDay = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        // A quoted part of the format must appear in the text character for character; an unclosed
        // quote runs to the end of the format.
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            for (; j < n && format[j] != c; ++j) {
                if (pos >= text.size() || text[pos] != format[j]) return false;
                ++pos;
            }
            i = j < n ? j + 1 : n;
            continue;
        }
        const char16_t u = AsciiUpper(c);
        if (u == 'Y' || u == 'M' || u == 'D') {
            // Counts the run of the same letter, case ignored, so "yyyy", "MM" and "dd" each stand
            // for a single number.
            qsizetype run = 1;
            while (i + run < n && AsciiUpper(format[i + run]) == u) ++run;
            i += run;
            // ddd and dddd stand for a weekday name: any run of letters is skipped, and none is
            // required.
            if (u == 'D' && run >= 3) {
                while (pos < text.size() && text[pos].isLetter()) ++pos;
                continue;
            }
            // mmm and mmmm stand for month names, which are not read, so such a format never
            // parses.
            if (u == 'M' && run >= 3) return false;
            int value = 0, digits = 0;
            // Each field takes one to four digits whatever its run length, so "d/m/yyyy" reads
            // both "5/3/2024" and "05/03/2024".
            if (!ScanNumber(text, pos, 4, value, digits)) return false;
            if (u == 'Y') {
                year = value;
                yearDigits = digits;
                haveYear = true;
            } else if (u == 'M') {
                month = value;
                haveMonth = true;
            } else {
                day = value;
                haveDay = true;
            }
            continue;
        }
        ++i;
        if (c == u' ') {
            SkipBlanks(text, pos);
            continue;
        }
        // With the date separator ".", the format "dd/mm/yyyy" reads "05.03.2024".
        const QChar expected = c == u'/' ? fs.dateSeparator : c;
        if (pos >= text.size() || text[pos] != expected) return false;
        ++pos;
    }
    if (!haveYear) yearDigits = 0; // a date without a year is in the pivot year
    // A format lacking a month or a day letter never succeeds; a repeated letter keeps the value
    // it read last.
    return haveMonth && haveDay;
}

int CurrentYear() {
    return QDate::currentDate().year();
}

} // namespace

// An invalid date gives 0, the same value as the epoch itself. The time fields are not
// range-checked, so hour 25 carries into the next day. Example: 1899-12-31 is one Julian day after
// the epoch and gives 1.0.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const QDate date(year, month, day);
    if (!date.isValid()) return 0;
    const qint64 ms = (date.toJulianDay() - kEpochJulianDay) * HyMSecsPerDay +
                      ((qint64(hour) * 60 + minute) * 60 + second) * HyMSecsPerSec + msec;
    return MillisecondsToDateTime(ms);
}

// The fields are taken as they stand; an invalid time counts as midnight.
TDateTime DateTimeFromQDateTime(const QDateTime& value) {
    const QDate date = value.date();
    if (!date.isValid()) return 0;
    const QTime time = value.time();
    const qint64 ms = (date.toJulianDay() - kEpochJulianDay) * HyMSecsPerDay +
                      (time.isValid() ? time.msecsSinceStartOfDay() : 0);
    return MillisecondsToDateTime(ms);
}

QDate DateOfDateTime(TDateTime value) {
    qint64 days = 0, ms = 0;
    SplitValue(value, days, ms);
    return QDate::fromJulianDay(days + kEpochJulianDay);
}

QTime TimeOfDateTime(TDateTime value) {
    qint64 days = 0, ms = 0;
    SplitValue(value, days, ms);
    // msOfDay from SplitValue is always below one day, so the int cast fits and the QTime is
    // valid.
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime DateTimeToQDateTime(TDateTime value) {
    return QDateTime(DateOfDateTime(value), TimeOfDateTime(value), Qt::LocalTime);
}

TDateTime CurrentDateTime() {
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

// For negative values the fraction counts forward from the start of the day: -1.25 gives -86400000
// + 21600000 = -64800000 ms, which splits into day -1 at 06:00.
qint64 DateTimeToMilliseconds(TDateTime value) {
    const double days = std::trunc(value);
    const double fraction = std::fabs(value - days);
    // A fraction that rounds up to a whole day carries into the next day, because later splits use
    // floor division.
    return qint64(days) * HyMSecsPerDay + std::llround(fraction * double(HyMSecsPerDay));
}

TDateTime MillisecondsToDateTime(qint64 msecs) {
    qint64 days = 0, ms = 0;
    SplitMilliseconds(msecs, days, ms);
    const double fraction = double(ms) / double(HyMSecsPerDay);
    // Mirrors DateTimeToMilliseconds so the round trip holds: -64800000 ms splits into day -1 and
    // 21600000 ms, giving -1 - 0.25 = -1.25.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

// Working in milliseconds keeps the forward-fraction rule when the epoch is crossed: 0.25 moved by
// -43200000 ms becomes -21600000 ms, that is day -1 at 18:00, giving -1.75.
TDateTime IncMilliseconds(TDateTime value, qint64 msecs) {
    return MillisecondsToDateTime(DateTimeToMilliseconds(value) + msecs);
}

// Integer division drops the remainder, so 1999 ms counts as 1 second.
qint64 SecondsBetween(TDateTime a, TDateTime b) {
    const qint64 diff = DateTimeToMilliseconds(a) - DateTimeToMilliseconds(b);
    return (diff < 0 ? -diff : diff) / HyMSecsPerSec;
}

// Example: 60 days is 5184000000 ms, and dividing by 2629800000 gives 1.
qint64 MonthsBetween(TDateTime a, TDateTime b) {
    const qint64 diff = DateTimeToMilliseconds(a) - DateTimeToMilliseconds(b);
    return (diff < 0 ? -diff : diff) / HyMSecsPerMonth;
}

int YearOf(TDateTime value) {
    return DateOfDateTime(value).year();
}

int MonthOf(TDateTime value) {
    return DateOfDateTime(value).month();
}

int DayOf(TDateTime value) {
    return DateOfDateTime(value).day();
}

int HourOf(TDateTime value) {
    qint64 days = 0, ms = 0;
    SplitValue(value, days, ms);
    // msOfDay is never negative, so the hour is always 0..23.
    return int(ms / 3600000);
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs) {
    qint64 days = 0, ms = 0;
    SplitValue(value, days, ms);
    const QDate date = QDate::fromJulianDay(days + kEpochJulianDay);
    const int msOfDay = int(ms);
    const int hour = msOfDay / 3600000;
    const int minute = msOfDay / 60000 % 60;
    const int second = msOfDay / 1000 % 60;
    const int msec = msOfDay % 1000;

    QString out;
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        // The quote characters themselves are not copied.
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && format[j] != c) ++j;
            out += QStringView(format).mid(i + 1, j - i - 1);
            i = j < n ? j + 1 : n;
            continue;
        }
        const char16_t u = AsciiUpper(c);
        qsizetype run = 1;
        while (i + run < n && AsciiUpper(format[i + run]) == u) ++run;
        switch (u) {
        case 'Y':
            // y or yy gives the last two digits (2024 gives "24"); three or more letters give four
            // digits.
            out += run <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            break;
        case 'M':
            // Month and weekday names come from the default QLocale, not from the format settings.
            if (run == 1)
                out += QString::number(date.month());
            else if (run == 2)
                out += Padded(date.month(), 2);
            else
                out += QLocale().monthName(date.month(),
                                           run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case 'D':
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += Padded(date.day(), 2);
            else
                out += QLocale().dayName(date.dayOfWeek(),
                                         run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case 'H':
            out += run == 1 ? QString::number(hour) : Padded(hour, 2);
            break;
        case 'N':
            out += run == 1 ? QString::number(minute) : Padded(minute, 2);
            break;
        case 'S':
            out += run == 1 ? QString::number(second) : Padded(second, 2);
            break;
        case 'Z':
            // z and zz are written unpadded; zzz and longer are padded to three digits.
            out += run < 3 ? QString::number(msec) : Padded(msec, 3);
            break;
        case '/':
            for (qsizetype k = 0; k < run; ++k) out += fs.dateSeparator;
            break;
        case ':':
            for (qsizetype k = 0; k < run; ++k) out += fs.timeSeparator;
            break;
        default:
            // Any other run is copied as it stands, including letters that are not format letters.
            out += QStringView(format).mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

QString DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.shortDateFormat, value, fs);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    qint64 days = 0, ms = 0;
    SplitValue(value, days, ms);
    QString text = FormatDateTime(fs.shortDateFormat, value, fs);
    // Only an exact midnight drops the time: 45000.5 gives the date, a blank and, with "hh:nn:ss",
    // "12:00:00".
    if (ms != 0) text += u' ' + FormatDateTime(fs.longTimeFormat, value, fs);
    return text;
}

std::optional<TDateTime> TryStrToDateTime(QStringView text, const TFormatSettings& fs,
                                          int pivotYear) {
    qsizetype pos = 0;
    SkipBlanks(text, pos);

    int year = 0, month = 0, day = 0, yearDigits = 0;
    if (!ScanDate(text, pos, fs, year, month, day, yearDigits)) return std::nullopt;
    // No year in the text means the pivot year, or the current year when pivotYear is 0.
    if (yearDigits == 0) {
        year = pivotYear > 0 ? pivotYear : CurrentYear();
    } else if (yearDigits <= 2) {
        // Two-digit years fall within the 100 years starting 50 years back.
        const int first = (pivotYear > 0 ? pivotYear : CurrentYear()) - 50;
        // With pivot 2024 the window starts in 1974: "30" becomes 1930, which is below 1974, so
        // 2030; "80" becomes 1980. Years of three or four digits are taken as written.
        year += first / 100 * 100;
        if (year < first) year += 100;
    }
    const QDate date(year, month, day);
    // Year 0 (for example from "0000") and below are refused.
    if (!date.isValid() || year < 1) return std::nullopt;

    qint64 msOfDay = 0;
    SkipBlanks(text, pos);
    // Anything after the date other than blanks must be a time: hour and minute are required, the
    // seconds are optional, and milliseconds may follow only the seconds.
    if (pos < text.size()) {
        int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
        if (!ScanNumber(text, pos, 2, hour, digits)) return std::nullopt;
        if (pos >= text.size() || text[pos] != fs.timeSeparator) return std::nullopt;
        ++pos;
        if (!ScanNumber(text, pos, 2, minute, digits)) return std::nullopt;
        if (pos < text.size() && text[pos] == fs.timeSeparator) {
            ++pos;
            if (!ScanNumber(text, pos, 2, second, digits)) return std::nullopt;
            if (pos < text.size() && text[pos] == fs.decimalSeparator) {
                ++pos;
                // Up to three digits are read as a count, so ".5" is 5 ms and ".500" is 500 ms.
                if (!ScanNumber(text, pos, 3, msec, digits)) return std::nullopt;
            }
        }
        SkipBlanks(text, pos);
        if (pos < text.size()) return std::nullopt;
        // Ranges are checked only after the whole text has matched; milliseconds need no check,
        // since three digits stay below 1000.
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        msOfDay = ((qint64(hour) * 60 + minute) * 60 + second) * HyMSecsPerSec + msec;
    }
    return MillisecondsToDateTime((date.toJulianDay() - kEpochJulianDay) * HyMSecsPerDay + msOfDay);
}

TDateTime StrToDateTime(QStringView text, const TFormatSettings& fs, int pivotYear) {
    const std::optional<TDateTime> value = TryStrToDateTime(text, fs, pivotYear);
    // The message quotes the rejected text.
    if (!value)
        throw EConvertError("'" + text.toString().toStdString() + "' is not a valid date and time");
    return *value;
}
