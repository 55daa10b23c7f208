// The calendar module as the program loads it: found by its name in a folder
// and read and written through, and missing without a crash.

#include "TaskCalendar.h"
#include "calendar/CalendarModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2027, 3, 10), QTime(14, 30, 15));

// A weekly event on Monday and Wednesday from 2027-03-15 (a Monday): its
// days cross the module's boundary as a mask.
const QByteArray kCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                             "BEGIN:VEVENT\r\nUID:weekly-1\r\nDTSTAMP:20270101T000000Z\r\n"
                             "DTSTART:20270315T090000\r\nSUMMARY:Stretch\r\n"
                             "RRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\nEND:VEVENT\r\n"
                             "END:VCALENDAR\r\n";

TTaskInfo OneTask() {
    TTaskInfo t;
    t.number = 1;
    t.action = "remind";
    t.text = "Stretch";
    t.start = "2027-03-15 09:00:00";
    t.repeat = "weekly";
    t.days = QStringList{"mon", "wed"};
    t.state = "active";
    return t;
}

class CalendarModuleFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(ModuleFolder()));
    }
    // The usual places again for the other tests of the program.
    void TearDown() override { SetCalendarModuleFolder(QString()); }

    QString ModuleFolder() const { return m_dir.filePath("modules"); }

    QTemporaryDir m_dir;
};

TEST_F(CalendarModuleFolder, ImportsAndExportsThroughTheModuleFoundByItsNameInTheFolder) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBALUME_CALENDAR_MODULE),
                            ModuleFolder() + "/" + kCalendarModuleName));
    SetCalendarModuleFolder(ModuleFolder());
    const TCalendarRead read = ReadCalendar(kCalendar, kNow);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.entries.size(), 1u);
    const TCalendarEntry& e = read.entries[0];
    EXPECT_TRUE(e.skipped.isEmpty()) << e.skipped.toStdString();
    EXPECT_EQ(e.request.text, "Stretch");
    EXPECT_EQ(e.request.at, "2027-03-15 09:00:00");
    EXPECT_EQ(e.request.repeat, "weekly");
    EXPECT_EQ(e.request.days, QStringList({"mon", "wed"}));
    EXPECT_EQ(e.request.uid, "weekly-1");

    const QByteArray written = WriteCalendar({OneTask()}, kNow);
    EXPECT_TRUE(written.contains("RRULE:FREQ=WEEKLY;BYDAY=MO,WE")) << written.toStdString();
    const TCalendarRead back = ReadCalendar(written, kNow);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].request.days, QStringList({"mon", "wed"}));
}

TEST_F(CalendarModuleFolder, WithoutTheModuleACalendarIsNoneAndItIsToldOnce) {
    ASSERT_TRUE(ReadCalendar(kCalendar, kNow).ok); // a calendar where the module is found
    SetCalendarModuleFolder(ModuleFolder());       // an empty folder
    testing::internal::CaptureStderr();
    const TCalendarRead read = ReadCalendar(kCalendar, kNow);
    const QByteArray written = WriteCalendar({OneTask()}, kNow);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    // As a file that is no calendar: the import reports it and adds nothing.
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.entries.empty());
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(kCalendarModuleName)) << err.toStdString();
}

} // namespace
