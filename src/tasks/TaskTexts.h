#pragma once
// The texts of the scheduler: name lists of the task table and the texts
// the task check puts into reminder windows, read from the message table.

#include <QString>
#include <QStringList>

// The name lists: message texts (4, 40) to (4, 43) split at ".".
struct TTaskNames {
    QStringList actionsByCode; // piece c names action code c; unused codes are empty
    QStringList actionBox;     // the non-empty pieces: the action box, by list position
    QStringList kinds;         // by schedule kind
    QStringList states;        // by state
    QStringList units;         // by cycle unit
    QStringList weekdays;      // short day names, Monday first
    QString workingDays;       // Monday to Friday
    QString daySeparator;      // between day names
    QString lastDay;           // a monthly task on the last day
    // From the message table in its current language.
    static TTaskNames FromMessageTable();
};

// The texts of the reminder records.
struct TTaskTexts {
    QStringList actionBox;   // action names by list position
    QString productTitle;    // (1, 125)
    QString reminderCaption; // (4, 47), follows the title in the caption
    QString cancelCaption;   // (4, 48)
    QString countdownLead;   // (4, 49)
    QString countdownMiddle; // (4, 50)
    QString countdownTail;   // (4, 51)
    QString dueAt;           // (18, 21): "%1" is the moment a late reminder was due
    // From the message table in its current language.
    static TTaskTexts FromMessageTable();
};

// The sentence of a power action's countdown window, in the word order of
// the interface language (0 Chinese, otherwise English).
QString CountdownSentence(const TTaskTexts& texts, int languageIndex, const QString& actionName,
                          int seconds);

// The schedule of a weekly task on a set of days (bit 0 Monday .. bit 6
// Sunday), as the list shows it: "Mon, Wed, Fri", "Weekdays".
QString WeekdaysText(int mask, const TTaskNames& names);
