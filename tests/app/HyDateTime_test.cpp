/*
 * Checks the day-number date/time values: a floating count of days since 1899-12-30 with the time
 * of day as the fraction. The tests cover millisecond arithmetic on them, formatting and parsing
 * with the program's short date pattern and separator, the window for two-digit years, and the
 * link to QDateTime in local wall-clock time. Parsing takes a pivot year that sets the two-digit
 * window. Formatting drops the time at exactly midnight, and the round-trip test holds formatting
 * and parsing to agree. The daylight-saving test fixes the time zone through ScopedTimeZone so
 * that its numbers do not depend on the machine.
 */
#include "HyDateTime.h"

#include "HyDataTable.h"

#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Builds settings with only the short date pattern and the separator set. In the pattern the "/"
// is replaced by the separator, and every other character is kept.
TFormatSettings Format(const QString& shortDate, QChar separator) {
    TFormatSettings fs;
    fs.shortDateFormat = shortDate;
    fs.dateSeparator = separator;
    return fs;
}

TEST(HyDateTime, DayNumbersCountFromTheEpoch) {
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2, and noon adds .5, as in 46369.5.
    EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDateTime(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDateTime(2026, 12, 13, 12), 46369.5);
    // Before the epoch the fraction counts forward from the start of the day.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);
    // So -1.25 is day -1 with a quarter day added forward, 1899-12-29 06:00, not a plain -1.25
    // days, which would be 18:00 of the 28th.
    EXPECT_EQ(DateOfDateTime(-1.25), QDate(1899, 12, 29));
    EXPECT_EQ(TimeOfDateTime(-1.25), QTime(6, 0));
    // A date that cannot exist encodes as 0, the epoch itself, instead of rolling over into March.
    EXPECT_EQ(EncodeDateTime(2026, 2, 30), 0.0) << "a date that does not exist";
}

TEST(HyDateTime, MillisecondsRoundTrip) {
    const TDateTime v = EncodeDateTime(2026, 12, 13, 23, 59, 59, 999);
    // 23:59:59.999 is one millisecond short of a whole day, and one more millisecond reaches the
    // next midnight exactly.
    EXPECT_EQ(DateTimeToMilliseconds(v) % HyMSecsPerDay, HyMSecsPerDay - 1);
    EXPECT_EQ(MillisecondsToDateTime(DateTimeToMilliseconds(v)), v);
    EXPECT_EQ(IncMilliseconds(v, 1), EncodeDateTime(2026, 12, 14));
    // Stepping back one day from March 1 lands on February 28, since 2026 is not a leap year.
    EXPECT_EQ(IncMilliseconds(EncodeDateTime(2026, 3, 1), -HyMSecsPerDay),
              EncodeDateTime(2026, 2, 28));
    EXPECT_EQ(HourOf(EncodeDateTime(2026, 1, 1, 23, 59)), 23);
}

TEST(HyDateTime, SecondsAndMonthsBetweenDropTheRemainder) {
    const TDateTime a = EncodeDateTime(2026, 1, 1, 8);
    // The distance is the same in either order and drops the remainder: 1999 ms is 1 second, and
    // 999 ms is 0.
    EXPECT_EQ(SecondsBetween(a, IncMilliseconds(a, 1999)), 1);
    EXPECT_EQ(SecondsBetween(IncMilliseconds(a, 1999), a), 1);
    EXPECT_EQ(SecondsBetween(a, IncMilliseconds(a, 999)), 0);
    // Beyond 32 bits.
    EXPECT_EQ(SecondsBetween(EncodeDateTime(1900, 1, 1), EncodeDateTime(2026, 1, 1)),
              qint64(46023 - 2) * 86400);
    // An average month is 30 days 10.5 hours.
    const TDateTime m = EncodeDateTime(2026, 1, 1);
    // The average month is 365.25/12 = 30.4375 days. 30 days 10:29:59 falls one second short of
    // it, so this gives 0 months, and 10:30 gives 1.
    EXPECT_EQ(MonthsBetween(m, EncodeDateTime(2026, 1, 31, 10, 29, 59)), 0);
    EXPECT_EQ(MonthsBetween(m, EncodeDateTime(2026, 1, 31, 10, 30)), 1);
    // 365 days divided by 30.4375 is about 11.99, cut to 11, and putting the later value first
    // gives the same count.
    EXPECT_EQ(MonthsBetween(EncodeDateTime(2027, 1, 1), m), 11);
}

TEST(HyDateTime, FormatsInTheProgramsFormat) {
    struct Case {
        const char* format;
        char16_t separator;
        TDateTime value;
        const char* date;
        const char* dateTime;
    };
    // The separator replaces only "/": the yyyy-MM-dd case keeps its hyphens, while dd/MM/yyyy
    // with '.' prints 13.12.2026. The time part always uses colons and two digits per field.
    const Case cases[] = {
        {"yyyy/MM/dd", u'/', EncodeDateTime(2026, 3, 7, 8, 5, 9), "2026/03/07",
         "2026/03/07 08:05:09"},
        {"dd/MM/yyyy", u'.', EncodeDateTime(2026, 12, 13, 23, 59, 59), "13.12.2026",
         "13.12.2026 23:59:59"},
        {"M/d/yy", u'/', EncodeDateTime(2026, 3, 7, 0, 0, 1), "3/7/26", "3/7/26 00:00:01"},
        {"yyyy-MM-dd", u'/', EncodeDateTime(2026, 3, 7, 12), "2026-03-07", "2026-03-07 12:00:00"},
        // Exactly midnight: the date alone.
        {"yyyy/MM/dd", u'/', EncodeDateTime(2026, 3, 7), "2026/03/07", "2026/03/07"},
        // One millisecond past midnight still has a time part.
        {"yyyy/MM/dd", u'/', EncodeDateTime(2026, 3, 7, 0, 0, 0, 1), "2026/03/07",
         "2026/03/07 00:00:00"},
    };
    for (const Case& c : cases) {
        const TFormatSettings fs = Format(QString::fromLatin1(c.format), QChar(c.separator));
        EXPECT_EQ(DateToStr(c.value, fs), QString::fromLatin1(c.date)) << c.format;
        EXPECT_EQ(DateTimeToStr(c.value, fs), QString::fromLatin1(c.dateTime)) << c.format;
    }
}

TEST(HyDateTime, ParsesTheProgramsFormat) {
    struct Case {
        const char* format;
        char16_t separator;
        const char* text;
        bool valid;
        TDateTime expected;
    };
    // Parsing allows spaces around the text, one-digit fields, a missing seconds part and a
    // weekday word for a ddd token. It rejects an hour alone, 24:00, minute 60, February 29
    // outside a leap year, month 13, a five-digit year and trailing characters.
    const Case cases[] = {
        {"yyyy/MM/dd", u'/', "2026/12/13 08:00:00", true, EncodeDateTime(2026, 12, 13, 8)},
        {"yyyy/MM/dd", u'/', "2026/12/13", true, EncodeDateTime(2026, 12, 13)},
        {"yyyy/MM/dd", u'/', " 2026/2/3 8:5 ", true, EncodeDateTime(2026, 2, 3, 8, 5)},
        {"yyyy/MM/dd", u'/', "2026/12/13 23:59:59", true, EncodeDateTime(2026, 12, 13, 23, 59, 59)},
        {"dd/MM/yyyy", u'.', "13.12.2026 10:45:00", true, EncodeDateTime(2026, 12, 13, 10, 45)},
        {"M/d/yyyy", u'/', "12/13/2026 10:45:00", true, EncodeDateTime(2026, 12, 13, 10, 45)},
        {"yyyy/MM/dd", u'/', "2028/02/29 00:00:00", true, EncodeDateTime(2028, 2, 29)},
        {"yyyy/MM/dd", u'/', "", false, 0},
        {"yyyy/MM/dd", u'/', "   ", false, 0},
        {"yyyy/MM/dd", u'/', "2026/12/13 24:00:00", false, 0},
        {"yyyy/MM/dd", u'/', "2026/12/13 08:60:00", false, 0},
        {"yyyy/MM/dd", u'/', "2027/02/29 08:00:00", false, 0},
        {"yyyy/MM/dd", u'/', "2026/13/01", false, 0},
        {"yyyy/MM/dd", u'/', "2026-12-13 08:00:00", false, 0},
        {"yyyy/MM/dd", u'/', "2026/12/13 08:00:00x", false, 0},
        {"yyyy/MM/dd", u'/', "2026/12/13 08", false, 0},
        {"yyyy/MM/dd", u'/', "2026/12", false, 0},
        {"yyyy/MM/dd", u'/', "12026/12/13", false, 0},
        {"yyyy/MM/dd", u'/', "tomorrow", false, 0},
        // Characters of the format other than "/" stand as they are.
        {"yyyy年M月d日", u'/', "2026年12月13日 08:00:00", true, EncodeDateTime(2026, 12, 13, 8)},
        {"dd.MM.yyyy", u'/', "13.12.2026", true, EncodeDateTime(2026, 12, 13)},
        {"dd.MM.yyyy", u'/', "13/12/2026", false, 0},
        {"ddd dd/MM/yyyy", u'/', "Sun 13/12/2026 08:00", true, EncodeDateTime(2026, 12, 13, 8)},
    };
    for (const Case& c : cases) {
        const TFormatSettings fs = Format(QString::fromUtf8(c.format), QChar(c.separator));
        const auto value = TryStrToDateTime(QString::fromUtf8(c.text), fs, 2026);
        ASSERT_EQ(value.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(*value, c.expected) << c.text;
        }
    }
    // StrToDateTime is the throwing form: invalid text raises EConvertError instead of giving an
    // empty optional.
    EXPECT_THROW(StrToDateTime(u"2026/12/13 24:00:00", TFormatSettings()), EConvertError);
}

TEST(HyDateTime, TwoDigitYearsFallInAFiftyYearWindow) {
    // Two digits map into the hundred years from pivot-50 to pivot+49. Around 2026, 76 becomes
    // 1976 and 75 becomes 2075; around 2099, 49 becomes 2049 and 48 becomes 2148.
    const TFormatSettings fs = Format(QStringLiteral("yy/MM/dd"), u'/');
    const struct {
        const char* text;
        int pivot;
        int year;
    } cases[] = {
        {"26/01/01", 2026, 2026}, {"75/01/01", 2026, 2075}, {"76/01/01", 2026, 1976},
        {"00/01/01", 2026, 2000}, {"99/01/01", 2026, 1999}, {"48/01/01", 2099, 2148},
        {"49/01/01", 2099, 2049},
    };
    for (const auto& c : cases) {
        const auto value = TryStrToDateTime(QString::fromLatin1(c.text), fs, c.pivot);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(YearOf(*value), c.year) << c.text << " around " << c.pivot;
    }
    // Four digits are taken as written.
    EXPECT_EQ(YearOf(*TryStrToDateTime(u"1926/01/01", TFormatSettings(), 2026)), 1926);
}

TEST(HyDateTime, FormatAndParseRoundTripAcrossFormats) {
    const TFormatSettings formats[] = {
        Format(QStringLiteral("yyyy/MM/dd"), u'/'),      Format(QStringLiteral("dd/MM/yyyy"), u'.'),
        Format(QStringLiteral("M/d/yyyy"), u'/'),        Format(QStringLiteral("yyyy/M/d"), u'-'),
        Format(QString::fromUtf8("yyyy年M月d日"), u'/'), Format(QStringLiteral("dd.MM.yy"), u'/'),
        Format(QStringLiteral("dddd, d/M/yyyy"), u'-')};
    for (const TFormatSettings& fs : formats) {
        // Starts two seconds before 2000 and steps 37 days plus 1h 1m 1s each time, so both dates
        // and times vary over the run. Every step is a whole number of seconds, which matches text
        // that carries no milliseconds. No pivot is passed, so the default window must bring the
        // dd.MM.yy years back to their own century.
        for (TDateTime v = EncodeDateTime(1999, 12, 31, 23, 59, 58); v < EncodeDateTime(2030, 1, 1);
             v = IncMilliseconds(v, 37 * HyMSecsPerDay + 3661000)) {
            const QString text = DateTimeToStr(v, fs);
            const auto back = TryStrToDateTime(text, fs);
            ASSERT_TRUE(back) << text.toStdString();
            EXPECT_EQ(*back, v) << text.toStdString();
        }
    }
}

TEST(HyDateTime, WallClockValuesIgnoreDaylightSaving) {
    ScopedTimeZone zone("Europe/Berlin");
    // 2026-03-29 02:00 CET jumps to 03:00 CEST.
    const QDateTime before = QDateTime::fromMSecsSinceEpoch(
        QDateTime(QDate(2026, 3, 28), QTime(7, 0), Qt::UTC).toMSecsSinceEpoch(), Qt::LocalTime);
    const QDateTime after = before.addSecs(24 * 3600);
    // 07:00 UTC is 08:00 CET. Twenty-four hours later, after the clocks have moved forward, the
    // same instant reads 09:00 CEST.
    EXPECT_EQ(DateTimeFromQDateTime(before), EncodeDateTime(2026, 3, 28, 8));
    EXPECT_EQ(DateTimeFromQDateTime(after), EncodeDateTime(2026, 3, 29, 9));
    // 24 real hours are 25 wall-clock hours that day.
    EXPECT_EQ(SecondsBetween(DateTimeFromQDateTime(before), DateTimeFromQDateTime(after)),
              25 * 3600);
    // Back to a QDateTime: the same wall-clock fields, in local time.
    const QDateTime back = DateTimeToQDateTime(EncodeDateTime(2026, 3, 29, 8));
    EXPECT_EQ(back.time(), QTime(8, 0));
    // 08:00 in summer time is 06:00 UTC, two hours behind.
    EXPECT_EQ(back.toUTC().time(), QTime(6, 0));
    // The system clock is read as wall-clock time too.
    const TDateTime now = CurrentDateTime();
    // Allows up to two seconds between the two reads of the clock.
    EXPECT_LE(std::abs(DateTimeToMilliseconds(now) -
                       DateTimeToMilliseconds(DateTimeFromQDateTime(QDateTime::currentDateTime()))),
              2000);
}

} // namespace
