/*
 * Feeds hand-built iCalendar text to ReadCalendar and checks the task request each entry becomes,
 * or the reason it is skipped. It then writes real tasks with WriteCalendar and reads them back,
 * both with ReadCalendar and with Python's icalendar library when that is installed. Every read
 * uses the fixed moment kNow, so whether a start has passed does not depend on the real clock.
 * ScopedTimeZone fixes the local zone that floating and UTC times are converted into.
 */
#include "TaskCalendar.h"

#include "HyDataTable.h"
#include "ScopedTimeZone.h"
#include "TaskRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets gtest print QString values as quoted readable text in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The moment every read is made at; a start before it with nothing left to repeat counts as
// passed.
const QDateTime kNow(QDate(2027, 3, 10), QTime(14, 30, 15));

// A calendar of the given entries, lines joined by CRLF as the format has them.
QByteArray Calendar(const QStringList& body) {
    QStringList lines = {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//test//EN"};
    lines += body;
    lines << "END:VCALENDAR";
    // Lines are joined with CRLF and the last one also ends in CRLF, so every line of the text is
    // terminated the same way.
    return lines.join("\r\n").toUtf8() + "\r\n";
}

// UID is always the second line, which the first test relies on to compare uids; kind lets the
// same builder make a VTODO.
QStringList Event(const QString& uid, const QString& start, const QString& summary,
                  const QStringList& more = {}, const char* kind = "VEVENT") {
    QStringList lines = {QString("BEGIN:%1").arg(kind), "UID:" + uid, "DTSTAMP:20270101T000000Z",
                         start, "SUMMARY:" + summary};
    lines += more;
    lines << QString("END:%1").arg(kind);
    return lines;
}

} // namespace

// Entries a task can hold, each read into the request a user would type.
TEST(TaskCalendar, EntriesBecomeTasks) {
    ScopedTimeZone zone("Europe/Berlin");
    // With Berlin as the local zone, a floating time is kept as written and 06:00 UTC becomes
    // 08:00 under summer time (UTC+2). 08:00 in New York summer time (UTC−4) is 12:00 UTC, so
    // 14:00 in Berlin. A date-only start is read as midnight.
    const struct {
        QStringList entry;
        const char* at;
        const char* repeat;
        const char* days;
        const char* until;
        bool lastDay;
        bool window;
    } cases[] = {
        {Event("u1", "DTSTART:20270401T080000", "Floating"), "2027-04-01 08:00:00", "once", "", "",
         false, true},
        {Event("u2", "DTSTART:20270401T060000Z", "Utc"), "2027-04-01 08:00:00", "once", "", "",
         false, true},
        {Event("u3", "DTSTART;TZID=America/New_York:20270401T080000", "New York"),
         "2027-04-01 14:00:00", "once", "", "", false, true},
        {Event("u4", "DTSTART;VALUE=DATE:20270401", "All day"), "2027-04-01 00:00:00", "once", "",
         "", false, true},
        {Event("u5", "DTSTART:20270315T090000", "Every other day", {"RRULE:FREQ=DAILY;INTERVAL=2"}),
         "2027-03-15 09:00:00", "every 2 days", "", "", false, true},
        {Event("u6", "DTSTART:20270315T090000", "Weekdays",
               {"RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20270430T235959"}),
         "2027-03-15 09:00:00", "weekly", "mon,tue,wed,thu,fri", "2027-05-01 00:00:00", false,
         true},
        // BYDAY naming the start's own day is the plain weekly task.
        {Event("u7", "DTSTART:20270315T090000", "Mondays", {"RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3"}),
         "2027-03-15 09:00:00", "weekly", "", "2027-03-29 09:00:01", false, true},
        {Event("u8", "DTSTART:20270331T180000", "Month end", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-1"}),
         "2027-03-31 18:00:00", "monthly", "", "", true, true},
        {Event("u9", "DTSTART:20270320T100000", "Quarterly", {"RRULE:FREQ=MONTHLY;INTERVAL=3"}),
         "2027-03-20 10:00:00", "every 3 months", "", "", false, true},
        {Event("u10", "DTSTART:20200704T120000", "Anniversary", {"RRULE:FREQ=YEARLY"}),
         "2020-07-04 12:00:00", "yearly", "", "", false, true},
        {Event("u11", "DTSTART:20270401T080000", "Alarm before",
               {"BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:x", "TRIGGER:-PT15M", "END:VALARM"}),
         "2027-04-01 07:45:00", "once", "", "", false, true},
        {Event("u12", "DTSTART:20270401T080000", "Sound alarm",
               {"BEGIN:VALARM", "ACTION:AUDIO", "TRIGGER:PT0S", "END:VALARM"}),
         "2027-04-01 08:00:00", "once", "", "", false, false},
        {Event("u13", "DUE:20270402T170000", "To do", {}, "VTODO"), "2027-04-02 17:00:00", "once",
         "", "", false, true},
    };
    // until is one second past the last allowed moment: an UNTIL of 23:59:59 gives the next
    // midnight, and three weekly Mondays from the start end two weeks later at 09:00, so until is
    // 09:00:01. A -PT15M trigger moves the time 15 minutes earlier, and an AUDIO alarm asks for no
    // window.
    for (const auto& c : cases) {
        const TCalendarRead read = ReadCalendar(Calendar(c.entry), kNow);
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.entries.size(), 1u);
        const TCalendarEntry& e = read.entries[0];
        SCOPED_TRACE(e.summary.toStdString());
        ASSERT_TRUE(e.skipped.isEmpty()) << e.skipped.toStdString();
        EXPECT_EQ(e.request.action, "remind");
        EXPECT_EQ(e.request.text, e.summary);
        EXPECT_EQ(e.request.at, c.at);
        EXPECT_EQ(e.request.repeat, c.repeat);
        EXPECT_EQ(e.request.days.join(','), c.days);
        EXPECT_EQ(e.request.until, c.until);
        EXPECT_EQ(e.request.lastDay, c.lastDay);
        EXPECT_EQ(e.request.window, c.window);
        // entry[1] is the "UID:" line Event puts second, and mid(4) drops that prefix.
        EXPECT_EQ(e.request.uid, c.entry[1].mid(4));
    }
}

// A time zone defined in the file itself wins over the system's.
TEST(TaskCalendar, TimeZoneOfTheFile) {
    // UTC as the local zone makes the file's own +03:00 visible: 08:00 there is 05:00 here.
    ScopedTimeZone zone("UTC");
    const TCalendarRead read =
        ReadCalendar(Calendar(QStringList{"BEGIN:VTIMEZONE", "TZID:Plus Three", "BEGIN:STANDARD",
                                          "DTSTART:19700101T000000", "TZOFFSETFROM:+0300",
                                          "TZOFFSETTO:+0300", "END:STANDARD", "END:VTIMEZONE"} +
                              Event("z", "DTSTART;TZID=Plus Three:20270401T080000", "Own zone")),
                     kNow);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].skipped, "");
    EXPECT_EQ(read.entries[0].request.at, "2027-04-01 05:00:00");
}

// What a task cannot hold is skipped whole, with the reason.
TEST(TaskCalendar, EntriesATaskCannotHoldAreSkipped) {
    ScopedTimeZone zone("UTC");
    const struct {
        QStringList entry;
        const char* reason;
    } cases[] = {
        {Event("s1", "DTSTART:20270401T080000", "Setpos",
               {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"}),
         "BYSETPOS"},
        {Event("s2", "DTSTART:20270401T080000", "Exdate",
               {"RRULE:FREQ=DAILY", "EXDATE:20270403T080000"}),
         "EXDATE"},
        {Event("s3", "DTSTART:20270401T080000", "Monthly weekdays",
               {"RRULE:FREQ=MONTHLY;BYDAY=1MO,3MO"}),
         "weekdays of a monthly rule"},
        {Event("s4", "DTSTART:20270401T080000", "Every other year",
               {"RRULE:FREQ=YEARLY;INTERVAL=2"}),
         "yearly rule with INTERVAL"},
        {Event("s5", "DTSTART:20270401T080000", "Fortnight set",
               {"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"}),
         "several weekdays every 2 weeks"},
        {Event("s6", "DTSTART:20270401T080000", "By hour", {"RRULE:FREQ=DAILY;BYHOUR=8,20"}),
         "BYHOUR"},
        {Event("s7", "DTSTART:20260101T080000", "Gone"), "passed"},
        {Event("s8", "DTSTART:20260101T080000", "Ended", {"RRULE:FREQ=DAILY;COUNT=5"}),
         "last occurrence has passed"},
        {Event("s9", "DTSTART;TZID=Nowhere/Atlantis:20270401T080000", "Atlantis"), "TZID"},
        {Event("s10", "DUE:20270401T080000", "Done", {"STATUS:COMPLETED"}, "VTODO"), "completed"},
        {Event("s11", "DTSTART:20270401T080000", "Twice",
               {"RRULE:FREQ=DAILY", "RRULE:FREQ=WEEKLY"}),
         "several RRULEs"},
        {Event("s12", "DTSTART:20270401T080000", "Secondly", {"RRULE:FREQ=SECONDLY"}), "FREQ"},
        {Event("s13", "DTSTART:20270401T080000", "Rdate", {"RDATE:20270405T080000"}), "RDATE"},
        {Event("s14", "DTSTART:20270230T080000", "No such day"), "start"},
        {Event("s15", "X-NOTHING:1", "No start"), "DTSTART"},
    };
    // Each entry must be read and then skipped, with a reason containing the keyword in the table;
    // ok stays true, since skipping an entry does not fail the read.
    for (const auto& c : cases) {
        const TCalendarRead read = ReadCalendar(Calendar(c.entry), kNow);
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.entries.size(), 1u) << c.reason;
        EXPECT_TRUE(read.entries[0].skipped.contains(c.reason))
            << c.reason << ": " << read.entries[0].skipped.toStdString();
        // The reason reads in Chinese too, with its number filled in.
        const QString chinese = read.entries[0].skip.Text(0);
        EXPECT_FALSE(chinese.isEmpty()) << c.reason;
        EXPECT_NE(chinese, read.entries[0].skipped) << c.reason;
        EXPECT_FALSE(chinese.contains("%1")) << chinese.toStdString();
    }
    // Without a summary there is nothing to remind of.
    const TCalendarRead read = ReadCalendar(
        Calendar({"BEGIN:VEVENT", "UID:n", "DTSTART:20270401T080000", "END:VEVENT"}), kNow);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].skipped, "no SUMMARY");
}

// Hostile files: never a crash, never an entry in part.
TEST(TaskCalendar, HostileFiles) {
    const QByteArray valid = Calendar(Event("h", "DTSTART:20270401T080000", "Fine"));
    // 2000 VEVENT openings nested without any END; the whole read must fail.
    QByteArray deep = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 2000; ++i) deep += "BEGIN:VEVENT\r\n";
    // A summary of 1 << 20 bytes on one line; the read must succeed and keep it whole.
    QByteArray longLine = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:" + QByteArray(1 << 20, 'x') +
                          "\r\nDTSTART:20270401T080000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    QByteArray folded = valid;
    // A CRLF followed by a space continues the previous line in this format, so "Fi" and "ne" must
    // be joined back into "Fine".
    folded.replace("SUMMARY:Fine", "SUMMARY:Fi\r\n ne");
    const struct {
        QByteArray bytes;
        bool ok;
        int entries;
    } cases[] = {
        {"", false, 0},
        {"hello world", false, 0},
        {QByteArray("\x00\x01\x02", 3), false, 0},
        {"BEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\n", false, 0},
        // Cut off, or nested beyond reason: not read as a calendar at all.
        {valid.left(valid.size() / 2), false, 0},
        {deep, false, 0},
        {longLine, true, 1},
        {folded, true, 1},
        {Calendar({"BEGIN:VEVENT", "DTSTART:garbage", "SUMMARY:Bad start", "END:VEVENT"}), true, 1},
        {Calendar({"BEGIN:VEVENT", "DTSTART:20270401T080000", "SUMMARY:Bad rule",
                   "RRULE:FREQ=DAILY;INTERVAL=-5;COUNT=99999999999", "END:VEVENT"}),
         true, 1},
        {Calendar({"BEGIN:VEVENT", "DTSTART:20270401T080000", "SUMMARY:Huge count",
                   "RRULE:FREQ=MINUTELY;COUNT=2000000000", "END:VEVENT"}),
         true, 1},
        {QByteArray(MaxCalendarBytes + 1, 'A'), false, 0},
    };
    // ok must match each case. A bad start, a nonsensical rule or a huge count still yields one
    // entry, which the inner loop requires to be skipped or else accepted by BuildRequestRow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.left(40).toStdString());
        const TCalendarRead read = ReadCalendar(c.bytes, kNow);
        EXPECT_EQ(read.ok, c.ok);
        if (c.entries >= 0) {
            EXPECT_EQ(int(read.entries.size()), c.entries);
        }
        for (const TCalendarEntry& e : read.entries) {
            // An entry is either a whole task the task's own test accepts, or skipped.
            if (!e.skipped.isEmpty()) continue;
            // A request that was not skipped must give a row from BuildRequestRow at kNow.
            EXPECT_TRUE(BuildRequestRow(e.request, kNow, TFormatSettings()));
        }
    }
    // The folded summary is unfolded; the long one is kept whole.
    EXPECT_EQ(ReadCalendar(folded, kNow).entries[0].request.text, "Fine");
    EXPECT_EQ(ReadCalendar(longLine, kNow).entries[0].request.text.size(), 1 << 20);
}

namespace {

// Builds four tasks through BuildRequestRow and AddRequestedTask: weekdays with an end, the
// month's last day, every third day and a single time. It returns them as DescribeTasks reports
// them, the form both export tests start from.
std::vector<TTaskInfo> SomeTasks() {
    auto table = CreateTaskTable("Ab3dE6gH");
    const TDateTime now = DateTimeFromQDateTime(kNow);
    const auto add = [&](TTaskRequest r) {
        const auto row = BuildRequestRow(r, kNow, TFormatSettings());
        EXPECT_TRUE(row);
        if (row) AddRequestedTask(*table, *row, now, TFormatSettings());
    };
    TTaskRequest r;
    r.action = "remind";
    // The comma, semicolon and double quotes must be escaped by the export and restored by the
    // reader.
    r.text = "Stand up, stretch; drink \"water\"";
    r.at = "2027-03-15 09:00";
    r.repeat = "mon,wed,fri";
    r.until = "2027-06-30 18:00";
    add(r);
    // r is reset between tasks so no field carries into the next, such as lastDay into the third
    // task.
    r = {};
    r.action = "remind";
    r.text = "Rent";
    r.at = "2027-03-31 08:00";
    r.repeat = "monthly";
    r.lastDay = true;
    add(r);
    r = {};
    r.action = "remind";
    // The emoji checks that text outside the basic plane survives the round trip.
    r.text = "Water the plants 🌱";
    r.at = "2027-03-11 07:30";
    r.repeat = "every 3 days";
    add(r);
    r = {};
    r.action = "remind";
    r.text = "Once only";
    r.at = "2027-04-01 12:00";
    add(r);
    return DescribeTasks(*table, now, TFormatSettings());
}

} // namespace

// Written and read back, the tasks are the same tasks.
TEST(TaskCalendar, ExportReadsBackAsTheSameTasks) {
    const std::vector<TTaskInfo> tasks = SomeTasks();
    ASSERT_EQ(tasks.size(), 4u);
    // Written and read at the same kNow, with every start after it, so no task is skipped as
    // passed.
    const TCalendarRead read = ReadCalendar(WriteCalendar(tasks, kNow), kNow);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.entries.size(), 4u);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const TCalendarEntry& e = read.entries[i];
        SCOPED_TRACE(tasks[i].text.toStdString());
        ASSERT_TRUE(e.skipped.isEmpty()) << e.skipped.toStdString();
        EXPECT_EQ(e.request.text, tasks[i].text);
        // Fields compare as text: start, until and days in the form DescribeTasks gives them must
        // come back from the calendar in that same form.
        EXPECT_EQ(e.request.at, tasks[i].start);
        EXPECT_EQ(e.request.repeat, tasks[i].repeat);
        EXPECT_EQ(e.request.days, tasks[i].days);
        EXPECT_EQ(e.request.until, tasks[i].until);
        EXPECT_EQ(e.request.lastDay, tasks[i].lastDay);
        EXPECT_FALSE(e.request.uid.isEmpty());
    }
}

// An independent reader (python3-icalendar) reads the export as meant.
TEST(TaskCalendar, ExportIsReadByAnIndependentReader) {
    // The system's own interpreter, where Debian's python3-icalendar lives.
    QString python = "/usr/bin/python3";
    // Prefers the system interpreter and falls back to the first python3 on PATH.
    if (!QFileInfo(python).isExecutable()) python = QStandardPaths::findExecutable("python3");
    // The test is skipped, not failed, when no interpreter is found or importing icalendar fails.
    if (python.isEmpty() || QProcess::execute(python, {"-c", "import icalendar"}) != 0)
        GTEST_SKIP() << "python3-icalendar is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath("tasks.ics");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WriteCalendar(SomeTasks(), kNow));
    }
    // Prints one JSON object per VEVENT with the summary, the decoded start, the RRULE text, the
    // first alarm's ACTION and the UID.
    const char* script = R"(
import icalendar, json, sys
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = []
for ev in cal.walk('VEVENT'):
    rule = ev.get('RRULE')
    alarms = [a for a in ev.walk('VALARM')]
    out.append({
        'summary': str(ev.get('SUMMARY')),
        'start': ev.decoded('DTSTART').strftime('%Y-%m-%d %H:%M:%S'),
        'rule': rule.to_ical().decode() if rule else '',
        'alarm': str(alarms[0].get('ACTION')) if alarms else '',
        'uid': str(ev.get('UID')),
    })
print(json.dumps(out))
)";
    QProcess p;
    p.start(python, {"-c", script, file});
    // Waits at most 60000 ms for the script.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray events = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(events.size(), 4);
    // The rule text as the library writes it: an until of 18:00 becomes UNTIL 17:59:59, one second
    // before. The month's last day becomes BYMONTHDAY=-1, every three days becomes DAILY with
    // INTERVAL=3, and a once task has no rule.
    const struct {
        const char* summary;
        const char* start;
        const char* rule;
    } expected[] = {
        {"Stand up, stretch; drink \"water\"", "2027-03-15 09:00:00",
         "FREQ=WEEKLY;UNTIL=20270630T175959;BYDAY=MO,WE,FR"},
        {"Rent", "2027-03-31 08:00:00", "FREQ=MONTHLY;BYMONTHDAY=-1"},
        {"Water the plants 🌱", "2027-03-11 07:30:00", "FREQ=DAILY;INTERVAL=3"},
        {"Once only", "2027-04-01 12:00:00", ""},
    };
    for (int i = 0; i < 4; ++i) {
        const QJsonObject e = events[i].toObject();
        EXPECT_EQ(e["summary"].toString(), QString::fromUtf8(expected[i].summary));
        EXPECT_EQ(e["start"].toString(), expected[i].start);
        EXPECT_EQ(e["rule"].toString(), expected[i].rule);
        EXPECT_EQ(e["alarm"].toString(), "DISPLAY");
        EXPECT_FALSE(e["uid"].toString().isEmpty());
    }
}
