/*
 * Implements ITaskActions for tests. Each call that acts appends one line to log, in call order,
 * and reminders, alarms and commands are also kept as structured records. Queries such as
 * ReminderShowing, ReminderSize, Screen, SoundLength, FileExists and TaskSongMissing are not
 * logged; they only answer from the public fields the test fills beforehand. ShowReminder also
 * marks its slot as showing, so a later ReminderShowing for that slot answers true until the test
 * clears it.
 */
#pragma once
// Task actions for tests: records every call, in order, and answers from
// fields the test sets.

#include "MsgInfo.h"
#include "TaskActions.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <array>
#include <vector>

class TFakeTaskActions : public ITaskActions {
public:
    struct Reminder {
        int slot = -1;
        QPoint topLeft;
        TMsgInfo info;
    };
    struct Alarm {
        int repeats = 0;
        int intervalMs = 0;
    };

    // Answers.
    std::array<bool, 10> showing{};
    QSize windowSize{282, 168};
    TScreenInfo screen{1920, 1080, 1040, {}};
    QMap<QString, qint64> soundLengths; // missing files read as -1
    QSet<QString> files;                // files that exist
    QSet<std::pair<int, int>> missingSongs; // (category, song row) without a file

    // Calls.
    QStringList log; // one line per call, in order
    std::vector<Reminder> reminders;
    std::vector<Alarm> alarms;
    std::vector<std::pair<int, qint64>> commands;
    int createdWindows = 0;
    int timerStops = 0;

    // Slots index arrays of 10 through at(), so a slot outside 0–9 (a negative one wraps to a huge
    // size_t) throws std::out_of_range instead of reading past the array.
    bool ReminderShowing(int slot) override { return showing.at(size_t(slot)); }
    QSize ReminderSize(int slot) override {
        // Only the first size query for a slot counts as creating a window, so createdWindows
        // tells how many distinct slots were asked for; asking again for the same slot adds
        // nothing.
        if (!m_created.at(size_t(slot))) {
            m_created.at(size_t(slot)) = true;
            ++createdWindows;
        }
        return windowSize;
    }
    void ShowReminder(int slot, const QPoint& topLeft, const TMsgInfo& info) override {
        showing.at(size_t(slot)) = true;
        reminders.push_back({slot, topLeft, info});
        log << QStringLiteral("show %1 %2,%3").arg(slot).arg(topLeft.x()).arg(topLeft.y());
    }
    TScreenInfo Screen() override { return screen; }
    qint64 SoundLength(const QString& fileName) override {
        return soundLengths.value(fileName, -1);
    }
    void StartAlarm(int repeats, int intervalMs) override {
        alarms.push_back({repeats, intervalMs});
        log << QStringLiteral("alarm %1 %2").arg(repeats).arg(intervalMs);
    }
    void PostCommand(int code, qint64 argument) override {
        commands.emplace_back(code, argument);
        log << QStringLiteral("command %1 %2").arg(code).arg(argument);
    }
    void PlayTaskSong(int category, int songRow, bool onlyOne, int minutes) override {
        log << QStringLiteral("song %1 %2 %3 %4")
                   .arg(category)
                   .arg(songRow)
                   .arg(onlyOne)
                   .arg(minutes);
    }
    bool FileExists(const QString& fileName) override { return files.contains(fileName); }
    // The parameters go between brackets so that empty parameters still show, as "run prog []".
    void RunProgram(const QString& program, const QString& parameters) override {
        log << QStringLiteral("run %1 [%2]").arg(program, parameters);
    }
    void OpenDocument(const QString& fileName) override {
        log << QStringLiteral("open %1").arg(fileName);
    }
    void OpenWebPage(const QString& address) override {
        log << QStringLiteral("web %1").arg(address);
    }
    bool TaskSongMissing(int category, int songRow) override {
        return missingSongs.contains({category, songRow});
    }
    void ReportMissingFile(int code, const QString& fileName) override {
        log << QStringLiteral("missing %1 %2").arg(code).arg(fileName);
    }
    void RedrawRow(int row) override { log << QStringLiteral("redraw %1").arg(row); }
    void StopTaskTimer() override {
        ++timerStops;
        log << QStringLiteral("stop");
    }

private:
    // Which slots ReminderSize has already counted in createdWindows; being private, a test cannot
    // reset it.
    std::array<bool, 10> m_created{};
};
