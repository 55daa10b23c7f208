#pragma once
// The date fields of the task editor: a date written and read in the
// program's format, and the drop-down calendar behind a date edit.

#include "HyDateTime.h"

#include <QDate>
#include <QString>

#include <optional>

class QLineEdit;

QString DateText(const QDate& date, const TFormatSettings& fs);
// The date an edit holds; null for an empty edit, nullopt when the text is
// not a date in the program's format.
std::optional<QDate> ReadDate(const QLineEdit* edit, const TFormatSettings& fs);
// A drop-down calendar behind the edit's trailing button: a chosen day is
// written into the edit in the program's date format.
void AttachCalendar(QLineEdit* edit, const TFormatSettings& fs);
