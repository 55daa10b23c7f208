/*
 * Checks the command-line path from arguments to stored tasks. ParseTaskCommand splits arguments
 * into a verb and a TTaskRequest, and ParseWhen and ParseRepeat read the request's moment and
 * repeat rule against a fixed now. BuildRequestRow turns a request into the same row the editor
 * builds, and the number-based functions add, switch and remove rows. Every failure reports a
 * TTaskError whose code and argument are checked; TaskErrorText renders it in a language chosen by
 * number, with 2 giving the English text. The last test lists tasks as JSON and as aligned
 * columns, where display width, not length, decides alignment.
 */
#include "TaskRequest.h"

#include "HyDataTable.h"
#include "Schedule.h"
#include "TaskCommandArgs.h"
#include "TaskRecord.h"
#include "TaskRowView.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// Lets googletest print QString values as quoted text in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const TFormatSettings kFormat;
// Wednesday 2027-03-10 14:30:15.
const QDateTime kNow(QDate(2027, 3, 10), QTime(14, 30, 15));

// Writes a moment with seconds and zero-padded fields, the form every expectation below uses.
QString Iso(const QDateTime& t) {
    return t.toString("yyyy-MM-dd HH:mm:ss");
}

// Fills action, text, moment and repeat from plain strings; every other request field keeps its
// default.
TTaskRequest Request(const char* action, const char* text, const char* at,
                     const char* repeat = "") {
    TTaskRequest r;
    r.action = action;
    r.text = QString::fromUtf8(text);
    r.at = at;
    r.repeat = repeat;
    return r;
}

} // namespace

TEST(TaskRequest, MomentsInEveryForm) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2027-04-01 08:00", "2027-04-01 08:00:00"},
        {"2027-04-01 08:00:30", "2027-04-01 08:00:30"},
        {"2028-02-29 23:59:59", "2028-02-29 23:59:59"},
        {"  2027-4-1 8:05  ", "2027-04-01 08:05:00"},
        {"15:00", "2027-03-10 15:00:00"},    // later today
        {"14:30", "2027-03-11 14:30:00"},    // passed: tomorrow
        {"14:30:15", "2027-03-11 14:30:15"}, // now counts as passed
        {"+20m", "2027-03-10 14:50:15"},
        {"+20", "2027-03-10 14:50:15"}, // minutes without a unit
        {"+45s", "2027-03-10 14:31:00"},
        {"+2h", "2027-03-10 16:30:15"},
        {"+1d", "2027-03-11 14:30:15"},
        {"+0s", "2027-03-10 14:30:15"},
    };
    // Worked cases against now at 14:30:15. A bare '14:30' is not after now, so it moves to the
    // next day. '+45s' gives 14:31:00, '+20' counts minutes, and '+0s' is now itself. ParseWhen
    // accepts '+0s', and refusing passed moments is left to BuildRequestRow.
    for (const auto& c : cases) {
        TTaskError error;
        const auto at = ParseWhen(c.text, kNow, &error);
        // Language 2 gives the English message in the failure output.
        ASSERT_TRUE(at) << c.text << ": " << TaskErrorText(error, 2).toStdString();
        EXPECT_EQ(Iso(*at), c.expected) << c.text;
    }
}

TEST(TaskRequest, BadMomentsNameWhatIsWrong) {
    const struct {
        const char* text;
        int code;
        const char* argument;
    } cases[] = {
        {"2027-02-30 08:00", TaskError::NoDate, "2027-02-30"},
        {"2027-02-30", TaskError::NoDate, "2027-02-30"},
        {"2027-13-01 08:00", TaskError::NoDate, "2027-13-01"},
        {"2027-02-28 24:00", TaskError::BadWhen, "2027-02-28 24:00"},
        {"2027-02-28 08:60", TaskError::BadWhen, "2027-02-28 08:60"},
        {"25:00", TaskError::BadWhen, "25:00"},
        {"tomorrow", TaskError::BadWhen, "tomorrow"},
        {"", TaskError::BadWhen, ""},
        {"+5y", TaskError::BadWhen, "+5y"},
        {"-5m", TaskError::BadWhen, "-5m"},
        {"+999999999d", TaskError::BadWhen, "+999999999d"},
        {"2027-04-01 08:00 extra", TaskError::BadWhen, "2027-04-01 08:00 extra"},
    };
    // Impossible calendar days fail as NoDate and name only the date part. Anything else wrong
    // fails as BadWhen and names the whole text, including 24:00, an unknown unit, a negative
    // offset, a day count too large and trailing words.
    for (const auto& c : cases) {
        TTaskError error;
        EXPECT_FALSE(ParseWhen(c.text, kNow, &error)) << c.text;
        EXPECT_EQ(error.code, c.code) << c.text;
        EXPECT_EQ(error.argument, c.argument) << c.text;
        // Both codes count as bad input.
        EXPECT_TRUE(error.BadInput());
    }
    TTaskError error{TaskError::NoDate, "2027-02-30"};
    // Language 2 yields the exact English sentence. Language 0 gives a different text that still
    // names the argument.
    EXPECT_EQ(TaskErrorText(error, 2), "'2027-02-30' is no date");
    EXPECT_TRUE(TaskErrorText(error, 0).contains("2027-02-30"));
    EXPECT_NE(TaskErrorText(error, 0), TaskErrorText(error, 2));
}

TEST(TaskRequest, RepeatRules) {
    const struct {
        const char* text;
        int kind;
        int count;
        int unit;
        int weekdays;
    } good[] = {
        {"", TaskKind::Once, 1, 0, 0},
        {"once", TaskKind::Once, 1, 0, 0},
        {"Daily", TaskKind::Daily, 1, 0, 0},
        {"weekly", TaskKind::Weekly, 1, 0, 0},
        {"monthly", TaskKind::Monthly, 1, 0, 0},
        {"yearly", TaskKind::Yearly, 1, 0, 0},
        {"every 15 minutes", TaskKind::Cycle, 15, CycleUnit::Minute, 0},
        {"every 1 minute", TaskKind::Cycle, 1, CycleUnit::Minute, 0},
        {"every 2 hours", TaskKind::Cycle, 2, CycleUnit::Hour, 0},
        {"every 3 days", TaskKind::Cycle, 3, CycleUnit::Day, 0},
        {"every 2 weeks", TaskKind::Cycle, 2, CycleUnit::Week, 0},
        {"every 6 months", TaskKind::Cycle, 6, CycleUnit::Month, 0},
        {"weekdays", TaskKind::Weekly, 1, 0, WorkingDays},
        {"mon,wed,fri", TaskKind::Weekly, 1, 0, 0x15},
        {"sun, sat", TaskKind::Weekly, 1, 0, 0x60},
        {"tue", TaskKind::Weekly, 1, 0, 0x02},
    };
    // Rule texts ignore case, an empty text means once, a count of one may use the singular unit,
    // and a day list gives a weekly rule with bit 0 for Monday. So mon,wed,fri is 1+4+16 = 0x15
    // and sun, sat is 64+32 = 0x60, in any order and with blanks after commas.
    for (const auto& c : good) {
        TTaskError error;
        const auto rule = ParseRepeat(c.text, &error);
        ASSERT_TRUE(rule) << c.text;
        EXPECT_EQ(rule->kind, c.kind) << c.text;
        if (c.kind == TaskKind::Cycle) {
            EXPECT_EQ(rule->cycleCount, c.count) << c.text;
            EXPECT_EQ(rule->cycleUnit, c.unit) << c.text;
            // The listing's words read back to the same rule.
            const auto again =
                ParseRepeat(RepeatWords(rule->kind, rule->cycleCount, rule->cycleUnit));
            ASSERT_TRUE(again) << c.text;
            EXPECT_EQ(again->cycleCount, c.count);
            EXPECT_EQ(again->cycleUnit, c.unit);
        }
        EXPECT_EQ(rule->weekdays, c.weekdays) << c.text;
    }
    const struct {
        const char* text;
        int code;
    } bad[] = {
        {"every 0 minutes", TaskError::ZeroCount},
        {"every 00 hours", TaskError::ZeroCount},
        {"every minute", TaskError::UnknownRule},
        {"every 5 fortnights", TaskError::UnknownRule},
        {"every -1 days", TaskError::UnknownRule},
        {"hourly", TaskError::UnknownRule},
        {"mon,funday", TaskError::UnknownRule},
        {"mon,,fri", TaskError::UnknownRule},
        {"every 9999999 minutes", TaskError::UnknownRule},
    };
    // A count of zero, written '0' or '00', is ZeroCount. A missing or negative count, an unknown
    // unit or day, an empty list item, 'hourly' and a count too large are all UnknownRule.
    for (const auto& c : bad) {
        TTaskError error;
        EXPECT_FALSE(ParseRepeat(c.text, &error)) << c.text;
        EXPECT_EQ(error.code, c.code) << c.text;
    }
}

TEST(TaskRequest, CommandArguments) {
    TTaskError error;
    // An option takes its value either as the next argument or after '='. --no-window clears
    // window, --sound and --wake set their flags, and '10m' for --skip-if-late becomes 10 minutes.
    auto c = ParseTaskCommand({"add", "remind", "Tea", "--at", "+20m", "--repeat=every 2 hours",
                               "--until", "2027-05-01 00:00", "--no-window", "--sound", "--wake",
                               "--skip-if-late", "10m"},
                              &error);
    ASSERT_TRUE(c) << TaskErrorText(error, 2).toStdString();
    EXPECT_EQ(c->verb, TTaskCommand::TVerb::Add);
    EXPECT_EQ(c->request.action, "remind");
    EXPECT_EQ(c->request.text, "Tea");
    EXPECT_EQ(c->request.at, "+20m");
    EXPECT_EQ(c->request.repeat, "every 2 hours");
    EXPECT_EQ(c->request.until, "2027-05-01 00:00");
    EXPECT_FALSE(c->request.window);
    EXPECT_TRUE(c->request.sound);
    EXPECT_TRUE(c->request.wake);
    EXPECT_EQ(c->request.lateMinutes, 10);

    // '--' ends the options, so a text starting with '-' is taken as text. This call passes no
    // error pointer.
    c = ParseTaskCommand({"add", "remind", "--at", "08:00", "--", "-dash text"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->request.text, "-dash text");
    c = ParseTaskCommand({"list", "--json"});
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->json);
    c = ParseTaskCommand({"disable", "12"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->verb, TTaskCommand::TVerb::Disable);
    EXPECT_EQ(c->number, 12);
    // --help after add gives the Help verb, even though no text or --at is given.
    c = ParseTaskCommand({"add", "--help"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->verb, TTaskCommand::TVerb::Help);

    // Each bad command names its error and the argument at fault. An unknown verb reports
    // MissingCommand with an empty argument, a missing --at names '--at', options of add are
    // unknown to list, and task numbers must be positive integers.
    const struct {
        QStringList arguments;
        int code;
        const char* argument;
    } bad[] = {
        {{}, TaskError::MissingCommand, ""},
        {{"frobnicate"}, TaskError::MissingCommand, ""},
        {{"add", "remind", "x"}, TaskError::MissingValue, "--at"},
        {{"add", "remind", "x", "--at"}, TaskError::MissingValue, "--at"},
        {{"add", "explode", "--at", "+1m"}, TaskError::UnknownAction, "explode"},
        {{"add", "remind", "a", "b", "--at", "+1m"}, TaskError::UnexpectedArgument, "b"},
        {{"add", "remind", "a", "--at", "+1m", "--loud"}, TaskError::UnknownOption, "--loud"},
        {{"add", "remind", "a", "--at", "+1m", "--skip-if-late", "soon"},
         TaskError::BadLate,
         "soon"},
        {{"list", "--at", "+1m"}, TaskError::UnknownOption, "--at"},
        {{"remove"}, TaskError::BadNumber, ""},
        {{"remove", "0"}, TaskError::BadNumber, "0"},
        {{"enable", "x1"}, TaskError::BadNumber, "x1"},
        {{"remove", "3", "4"}, TaskError::UnexpectedArgument, "4"},
    };
    for (const auto& b : bad) {
        TTaskError e;
        EXPECT_FALSE(ParseTaskCommand(b.arguments, &e)) << b.arguments.join(' ').toStdString();
        EXPECT_EQ(e.code, b.code) << b.arguments.join(' ').toStdString();
        EXPECT_EQ(e.argument, b.argument) << b.arguments.join(' ').toStdString();
    }
}

// A request builds the row the editor builds for the same values.
TEST(TaskRequest, RowsAreTheEditorsRows) {
    // 'weekdays' becomes a weekly task with WorkingDays. Sound is added to the default window
    // effect, and wake becomes the Wake option.
    TTaskRequest r = Request("remind", "Stand up", "2027-04-01 08:00", "weekdays");
    r.until = "2027-06-30 18:00";
    r.sound = true;
    r.lateMinutes = 10;
    r.wake = true;
    TTaskError error;
    const auto row = BuildRequestRow(r, kNow, kFormat, &error);
    ASSERT_TRUE(row) << TaskErrorText(error, 2).toStdString();

    // The same values as an editor draft, which holds the action as a list position and times as
    // text.
    TTaskDraft d;
    d.actionPosition = TaskActionPosition(TaskAction::Remind);
    d.startDate = QDate(2027, 4, 1);
    d.startTime = "08:00:00";
    d.endDate = QDate(2027, 6, 30);
    d.endTime = "18:00:00";
    d.kind = TaskKind::Weekly;
    d.weekdays = WorkingDays;
    d.effects = EffectWindow | EffectSound;
    d.content = "Stand up";
    d.options = TaskOption::Wake;
    d.lateMinutes = 10;
    const auto editor = BuildTaskRow(d, kFormat);
    ASSERT_TRUE(editor);
    // Both rows must give the same cell text.
    EXPECT_EQ(row->GetText(false, u','), editor->GetText(false, u','));

    // Power actions take no content; --no-window clears the countdown window.
    r = Request("shutdown", "", "23:00", "daily");
    r.window = false;
    const auto power = BuildRequestRow(r, kNow, kFormat, &error);
    ASSERT_TRUE(power);
    EXPECT_EQ(power->Cells(TaskCol::Action).AsInteger(), TaskAction::ShutDown);
    // With the window off and no sound, the effects cell is 0.
    EXPECT_EQ(power->Cells(TaskCol::Effects).AsInteger(), 0);

    // A monthly task on the last day; a song by category and row.
    r = Request("music", "2/7", "2027-03-31 07:00", "monthly");
    r.lastDay = true;
    const auto music = BuildRequestRow(r, kNow, kFormat, &error);
    ASSERT_TRUE(music) << TaskErrorText(error, 2).toStdString();
    EXPECT_EQ(music->Cells(TaskCol::Parameters).AsInteger(), 2);
    EXPECT_EQ(music->Cells(TaskCol::SongRow).AsInteger(), 7);
    EXPECT_EQ(music->Cells(TaskCol::Options).AsInteger(), TaskOption::LastDay);
}

TEST(TaskRequest, BadRequestsAreRefused) {
    const struct {
        TTaskRequest request;
        int code;
    } cases[] = {
        {Request("remind", "x", "2027-02-30 08:00"), TaskError::NoDate},
        {Request("remind", "x", "+1h", "every 0 minutes"), TaskError::ZeroCount},
        {Request("remind", "x", "+1h", "fortnightly"), TaskError::UnknownRule},
        {Request("dance", "x", "+1h"), TaskError::UnknownAction},
        {Request("remind", "  ", "+1h"), TaskError::MissingContent},
        {Request("run", "", "+1h"), TaskError::MissingContent},
        {Request("lock", "why", "+1h"), TaskError::UnexpectedArgument},
        {Request("music", "Some Title", "+1h"), TaskError::BadSong},
        {Request("remind", "x", "2027-03-10 14:00"), TaskError::Passed},
        {Request("remind", "x", "+0s"), TaskError::Passed},
        {[] {
             auto r = Request("remind", "x", "+2h", "daily");
             r.until = "+1h";
             return r;
         }(),
         TaskError::UntilNotAfter},
        {[] {
             auto r = Request("remind", "x", "+2h", "weekly");
             r.lastDay = true;
             return r;
         }(),
         TaskError::LastDayNotMonthly},
    };
    // Worked cases against 14:30:15: 14:00 on the same day is earlier, so a once task is Passed,
    // and '+0s' equals now, which is not after it either. An until of +1h comes before the +2h
    // start, so it is UntilNotAfter.
    for (const auto& c : cases) {
        TTaskError error;
        EXPECT_FALSE(BuildRequestRow(c.request, kNow, kFormat, &error))
            << c.request.action.toStdString() << " " << c.request.at.toStdString();
        EXPECT_EQ(error.code, c.code)
            << c.request.action.toStdString() << " " << c.request.at.toStdString();
    }
    // A repeating task may start in the past.
    EXPECT_TRUE(
        BuildRequestRow(Request("remind", "x", "2020-01-01 08:00", "daily"), kNow, kFormat));
}

// Adding, switching and removing by number; nothing added or switched on
// is due at the moment it arrives, and an equal task is refused.
TEST(TaskRequest, TableChangesByNumber) {
    auto table = CreateTaskTable("Ab3dE6gH");
    const TDateTime now = DateTimeFromQDateTime(kNow);
    TTaskError error;
    // Daily at 14:30 since last year: today's occurrence is 15 s old and
    // inside its window, yet it does not run on arrival.
    const auto daily = BuildRequestRow(Request("remind", "Tea", "2026-01-01 14:30", "daily"), kNow,
                                       kFormat, &error);
    ASSERT_TRUE(daily);
    // AddRequestedTask returns the new task's number, 1 here, and leaves the row idle at now.
    const int first = AddRequestedTask(*table, *daily, now, kFormat, &error);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(TaskDueState(*table->Rows(0), now, kFormat), TDueState::Idle);
    // An equal row is refused with 0 and Duplicate, and nothing is added.
    EXPECT_EQ(AddRequestedTask(*table, *daily, now, kFormat, &error), 0);
    EXPECT_EQ(error.code, TaskError::Duplicate);
    EXPECT_EQ(table->RowCount(), 1);

    const auto once = BuildRequestRow(Request("remind", "Call", "+1h"), kNow, kFormat);
    ASSERT_TRUE(once);
    const int second = AddRequestedTask(*table, *once, now, kFormat);
    EXPECT_EQ(second, 2);

    // Switching a task takes its number, not its row index.
    EXPECT_TRUE(SetTaskNumberEnabled(*table, first, false, now, kFormat));
    // Switched on again a minute later: still not due at once.
    const TDateTime later = IncMilliseconds(now, 60000);
    EXPECT_TRUE(SetTaskNumberEnabled(*table, first, true, later, kFormat));
    EXPECT_EQ(TaskDueState(*table->Rows(0), later, kFormat), TDueState::Idle);

    // A once task past its moment is not switched on: it would run at once.
    EXPECT_TRUE(SetTaskNumberEnabled(*table, second, false, now, kFormat));
    // Two hours on is past the once task's moment, which was one hour after now.
    const TDateTime afterIt = IncMilliseconds(now, 2 * 3600 * 1000);
    EXPECT_FALSE(SetTaskNumberEnabled(*table, second, true, afterIt, kFormat, &error));
    EXPECT_EQ(error.code, TaskError::Passed);
    // Refused, the task keeps the finished state that switching off stored.
    EXPECT_EQ(table->Rows(1)->Cells(TaskCol::State).AsInteger(), TaskState::Finished);

    // An unknown number is named as the error argument.
    EXPECT_FALSE(RemoveTaskNumber(*table, 7, &error));
    EXPECT_EQ(error.code, TaskError::NoSuchTask);
    EXPECT_EQ(error.argument, "7");
    EXPECT_TRUE(RemoveTaskNumber(*table, first));
    ASSERT_EQ(table->RowCount(), 1);
    // After task 1 is removed, task 2 has moved up to index 0.
    EXPECT_EQ(TaskIndexOfNumber(*table, second), 0);
}

TEST(TaskRequest, ListingAsJson) {
    auto table = CreateTaskTable("Ab3dE6gH");
    const TDateTime now = DateTimeFromQDateTime(kNow);
    // A weekly task on Monday, Wednesday and Friday at 09:00, starting on an earlier Monday. With
    // now a Wednesday afternoon, the next run listed is Friday at 09:00.
    TTaskRequest weekly = Request("run", "/bin/echo hello", "2027-03-01 09:00", "mon,wed,fri");
    weekly.until = "2027-12-31 00:00";
    weekly.text = "/bin/echo hello";
    const auto w = BuildRequestRow(weekly, kNow, kFormat);
    ASSERT_TRUE(w);
    AddRequestedTask(*table, *w, now, kFormat);
    // A cycle task starting ten minutes from now, at 14:40:15, which is also its next run.
    const auto cycle = BuildRequestRow(
        Request("web", "https://example.org", "+10m", "every 90 minutes"), kNow, kFormat);
    ASSERT_TRUE(cycle);
    AddRequestedTask(*table, *cycle, now, kFormat);
    const auto off = BuildRequestRow(Request("lock", "", "2027-03-11 12:00"), kNow, kFormat);
    ASSERT_TRUE(off);
    // The lock task is switched off after being added, so it lists as stopped with no next run.
    const int offNumber = AddRequestedTask(*table, *off, now, kFormat);
    SetTaskNumberEnabled(*table, offNumber, false, now, kFormat);
    // A row whose start cannot be read.
    const auto broken = BuildRequestRow(Request("remind", "broken", "+1h"), kNow, kFormat);
    TRow* brokenRow = AddTask(*table, *broken);
    // An unreadable start lists with a null start and next run and the state 'damaged'.
    brokenRow->Cells(TaskCol::Start).SetText("not a moment");

    const QJsonArray list = TaskListJson(DescribeTasks(*table, now, kFormat));
    const QJsonDocument expected = QJsonDocument::fromJson(R"([
      {"number": 1, "action": "run", "text": "/bin/echo hello", "start": "2027-03-01 09:00:00",
       "until": "2027-12-31 00:00:00", "repeat": "weekly", "days": ["mon", "wed", "fri"],
       "state": "active", "next": "2027-03-12 09:00:00"},
      {"number": 2, "action": "web", "text": "https://example.org", "start": "2027-03-10 14:40:15",
       "until": null, "repeat": "every 90 minutes", "days": [], "state": "active",
       "next": "2027-03-10 14:40:15"},
      {"number": 3, "action": "lock", "text": "", "start": "2027-03-11 12:00:00", "until": null,
       "repeat": "once", "days": [], "state": "stopped", "next": null},
      {"number": 4, "action": "remind", "text": "broken", "start": null, "until": null,
       "repeat": "once", "days": [], "state": "damaged", "next": null}
    ])");
    ASSERT_TRUE(expected.isArray());
    // Both sides go through toJson, and QJsonObject keeps its keys sorted, so the key order in the
    // raw expected text does not matter. Null fields must still be present as null.
    EXPECT_EQ(QJsonDocument(list).toJson().toStdString(), expected.toJson().toStdString());

    // The plain listing: a title line and one aligned line per task.
    const QStringList lines =
        TaskColumnsText(DescribeTasks(*table, now, kFormat), 2).split('\n', Qt::SkipEmptyParts);
    // One title line plus one line for each of the four tasks.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("No."));
    const qsizetype column = lines[0].indexOf("Action");
    // The number column holds only digits, so the first lower-case letter on a task line starts
    // its action word. This checks that the Action column lines up under its title.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(lines[i].indexOf(QRegularExpression("[a-z]")), column);
    EXPECT_TRUE(lines[1].contains("weekly (mon,wed,fri)"));

    // Chinese titles and state words are twice as wide on a terminal as
    // they are long: the columns after them still line up on the screen.
    EXPECT_EQ(DisplayWidth("编号"), 4);
    // A wide character counts two columns and a combining accent none, so 'e', accent and 'x' make
    // 2.
    EXPECT_EQ(DisplayWidth(QString::fromUtf8("e\u0301x")), 2); // a combining accent
    const QStringList chinese =
        TaskColumnsText(DescribeTasks(*table, now, kFormat), 0).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(chinese.size(), 5);
    // Where the "next" column (the sixth) starts, in screen columns, on the
    // title and the lines whose first five cells are not empty.
    const QRegularExpression firstFive("^(\\S.*?\\s{2,}){5}");
    std::vector<qsizetype> starts;
    // Only the title and the first three tasks are measured, because the fourth task's start cells
    // are empty and five non-empty cells cannot be found on its line.
    for (const QString& line : chinese.mid(0, 4)) {
        const QRegularExpressionMatch m = firstFive.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // Measured in display width, so wide titles and state words are compared by their position
        // on the screen.
        starts.push_back(DisplayWidth(m.captured(0)));
    }
    for (qsizetype start : starts) EXPECT_EQ(start, starts[0]) << chinese.join('\n').toStdString();
}
