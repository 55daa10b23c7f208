#pragma once
// The program's date and time formats, built once at start-up from the
// user's locale and the settings table (short date format and separator).
//
// Format letters follow the program's own notation: "yyyy"/"yy" year,
// "MM"/"M" month, "dd"/"d" day, "hh" hour (24 h), "nn" minute, "ss" second;
// "/" in a date format stands for the date separator and ":" in a time format
// for the time separator.

#include <QChar>
#include <QString>

struct TFormatSettings {
    QString shortDateFormat = QStringLiteral("yyyy/MM/dd");
    QChar dateSeparator = u'/';
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QChar timeSeparator = u':';
    QChar decimalSeparator = u'.';
    QString timeAMString;
    QString timePMString;
};
