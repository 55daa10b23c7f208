#pragma once
// The program's date-time value and its texts.
//
// A `TDateTime` is a local wall-clock moment: the number of days since
// 1899-12-30 00:00 as a double, the time of day as the fraction (for values
// before the epoch the fraction counts forward from the start of the day,
// so -1.25 is 1899-12-29 06:00). It carries no time zone: arithmetic on it is
// calendar arithmetic, so a daily moment stays at its hour across
// daylight-saving changes.
//
// Texts use the program's format: the short date format of the format
// settings with its date separator, a blank, and the long time format
// ("hh:nn:ss").

#include "FormatSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

using TDateTime = double;

constexpr qint64 HyMSecsPerDay = 86400000;
constexpr qint64 HyMSecsPerSec = 1000;
// An average month (30.4375 days) in milliseconds.
constexpr qint64 HyMSecsPerMonth = 2629800000;

// The moment of a calendar date and time of day; no range check beyond
// what QDate/QTime accept (an invalid date gives 0).
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int msec = 0);

// The wall-clock fields of a QDateTime (its own time zone is not converted).
TDateTime DateTimeFromQDateTime(const QDateTime& value);
// A local-time QDateTime with the same wall-clock fields.
QDateTime DateTimeToQDateTime(TDateTime value);
QDate DateOfDateTime(TDateTime value);
QTime TimeOfDateTime(TDateTime value);
// The current local wall-clock moment of the system clock.
TDateTime CurrentDateTime();

// Whole milliseconds since the epoch, rounded to the nearest millisecond.
qint64 DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(qint64 msecs);
// `value` moved by a signed number of milliseconds, in wall-clock time.
TDateTime IncMilliseconds(TDateTime value, qint64 msecs);

// Whole seconds in the absolute difference (remainder dropped).
qint64 SecondsBetween(TDateTime a, TDateTime b);
// Whole average months (30.4375 days) in the absolute difference.
qint64 MonthsBetween(TDateTime a, TDateTime b);

int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
int HourOf(TDateTime value);

// Formats with the program's date and time letters: y (year), m/M (month),
// d (day; ddd/dddd weekday names), h (hour), n (minute), s (second), z
// (millisecond); "/" is the date separator and ":" the time separator.
// Text in double or single quotes is copied as it stands.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs);
// The short date text.
QString DateToStr(TDateTime value, const TFormatSettings& fs);
// Short date, a blank and the long time; a value exactly at midnight is
// written as its date alone.
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs);

// Reads a date laid out as the short date format (numbers of one to four
// digits for its year, month and day, the date separator for its "/"; a
// format without a year reads the pivot year), then optionally blanks and a
// time "h:n[:s[.z]]". Years of one or two digits
// fall in the 100-year window that starts 50 years before `pivotYear`
// (0: the current year). Empty or malformed text, a date that does not exist
// or a time beyond 23:59:59.999 give no value.
std::optional<TDateTime> TryStrToDateTime(QStringView text, const TFormatSettings& fs,
                                          int pivotYear = 0);
// As TryStrToDateTime, raising EConvertError for text that is not a date-time.
TDateTime StrToDateTime(QStringView text, const TFormatSettings& fs, int pivotYear = 0);
