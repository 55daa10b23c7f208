// The missed-tasks window: rows added by later runs without repeats, Run now
// from the mouse and the keyboard, Close and Escape clearing the list, and
// both languages with every control named for a screen reader.

#include "MissedTasksForm.h"

#include "Global.h"
#include "HyDateTime.h"
#include "HyMsgText.h"
#include "TaskTexts.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "AccessibleTree.h"
#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <functional>

// Lets gtest print QString values in quotes in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

constexpr int kReminder = 0;

// Serves the event loop until `done` holds or a generous deadline passes.
bool ServeUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    // Events are served in slices of at most 20 ms; `done` is checked once more after the
    // deadline, so success at the last moment still counts.
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// `earlier` is the number of earlier occurrences also missed, shown after the due time as "(and N
// earlier)".
TMissedTask Missed(int number, int action, const QString& content, TDateTime due, int earlier = 0) {
    TMissedTask task;
    task.taskNumber = number;
    task.action = action;
    task.content = content;
    task.due = due;
    task.earlier = earlier;
    return task;
}

class MissedTasksFormTest : public ::testing::Test {
protected:
    // Every test starts and ends in English, so a language switch in one test does not leak into
    // the next.
    void SetUp() override { UseLanguage(HyLanguageEnglish); }
    void TearDown() override { UseLanguage(HyLanguageEnglish); }
    static void UseLanguage(int language) {
        Global().languageIndex = language;
        SetMsgLanguage(language);
        // Default formats, so dates read as year/month/day with seconds.
        Global().formats = TFormatSettings();
    }
    // The action code is looked up from the message table; the tests assert it is above 0, so it
    // differs from kReminder.
    static int ShutDown() {
        return int(
            TTaskNames::FromMessageTable().actionsByCode.indexOf(QStringLiteral("Shut Down")));
    }
    static QStringList Row(const TfrmMissedTasks& form, int row) {
        const QTreeWidgetItem* item = form.lstMissed->topLevelItem(row);
        // An empty list for a missing row makes the comparison fail instead of dereferencing null.
        if (!item) return {};
        return {item->text(0), item->text(1), item->text(2)};
    }
    static std::vector<int> Numbers(const TfrmMissedTasks& form) {
        std::vector<int> numbers;
        for (const TMissedTask& t : form.Tasks()) numbers.push_back(t.taskNumber);
        return numbers;
    }
    void Select(int row) {
        form.lstMissed->setCurrentItem(form.lstMissed->topLevelItem(row));
        // Making a row current must enable Run now, which the run tests rely on.
        ASSERT_TRUE(form.btnRunNow->isEnabled());
    }

    // TDateTime counts days, so morning + 1 is the same time on the next day.
    const TDateTime morning = EncodeDateTime(2026, 12, 13, 7, 30);
    const TDateTime midnight = EncodeDateTime(2026, 12, 13);
    TfrmMissedTasks form;
};

TEST_F(MissedTasksFormTest, LaterRunsAppendButNeverRepeatAnOccurrence) {
    ASSERT_GT(ShutDown(), 0);
    form.AddTasks({Missed(1, kReminder, QStringLiteral("take the pills"), morning),
                   Missed(2, ShutDown(), QString(), midnight, 2)});
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(form.Count(), 2);
    EXPECT_EQ(Row(form, 0),
              QStringList({"Reminder: take the pills", "2026/12/13 07:30:00", "Reminder"}));
    // No content: the action alone; midnight keeps its time.
    EXPECT_EQ(Row(form, 1),
              QStringList({"Shut Down", "2026/12/13 00:00:00 (and 2 earlier)", "Shut Down"}));

    // A second run: the same occurrences again (their due moment read back
    // from text may differ below a millisecond), the first task's next
    // occurrence and another task.
    const TDateTime again = morning + 0.1 / HyMSecsPerDay;
    form.AddTasks({Missed(1, kReminder, QStringLiteral("take the pills"), again),
                   Missed(2, ShutDown(), QString(), midnight, 2),
                   Missed(1, kReminder, QStringLiteral("take the pills"), morning + 1),
                   Missed(3, kReminder, QStringLiteral("call home"), morning)});
    // The repeated pair adds nothing; task 1's next day and task 3 are appended in order.
    EXPECT_EQ(Numbers(form), (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(form.lstMissed->topLevelItemCount(), 4);
    EXPECT_EQ(Row(form, 2)[1], QStringLiteral("2026/12/14 07:30:00"));
    EXPECT_EQ(Row(form, 3)[0], QStringLiteral("Reminder: call home"));

    // The rows reach a screen reader as a table.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form.lstMissed);
    // The list must expose a table interface, so a screen reader reads rows and cells, not bare
    // text.
    ASSERT_TRUE(list && list->tableInterface());
    EXPECT_EQ(list->tableInterface()->rowCount(), 4);
    QAccessibleInterface* cell = list->tableInterface()->cellAt(1, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("2026/12/13 00:00:00 (and 2 earlier)"));
}

TEST_F(MissedTasksFormTest, RunNowHandsOverTheSelectedRowAndRemovesIt) {
    std::vector<TMissedTask> ran;
    form.OnRunNow = [&](const TMissedTask& t) {
        // The row is gone when the task runs.
        EXPECT_EQ(form.Count(), 3 - int(ran.size()) - 1);
        ran.push_back(t);
    };
    form.AddTasks({Missed(1, kReminder, QStringLiteral("a"), morning),
                   Missed(2, ShutDown(), QString(), midnight),
                   Missed(3, kReminder, QStringLiteral("c"), morning + 1)});

    // Nothing selected: nothing to run.
    EXPECT_FALSE(form.btnRunNow->isEnabled());
    // Called directly with no current row; it must run nothing.
    form.btnRunNowClick();
    EXPECT_TRUE(ran.empty());

    // The button.
    Select(1);
    QTest::mouseClick(form.btnRunNow, Qt::LeftButton);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].taskNumber, 2);
    EXPECT_EQ(ran[0].action, ShutDown());
    EXPECT_EQ(ran[0].due, midnight);
    EXPECT_EQ(Numbers(form), (std::vector<int>{1, 3}));
    // No row is chosen for the user: a second Enter runs nothing.
    EXPECT_FALSE(form.btnRunNow->isEnabled());
    QTest::keyClick(form.lstMissed, Qt::Key_Return);
    EXPECT_EQ(ran.size(), 1u);

    // Enter on a row.
    Select(1);
    QTest::keyClick(form.lstMissed, Qt::Key_Return);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1].taskNumber, 3);
    EXPECT_EQ(ran[1].content, QStringLiteral("c"));
    EXPECT_TRUE(form.isVisible());

    // A double click on the last row; with none left the window goes.
    QTreeWidgetItem* last = form.lstMissed->topLevelItem(0);
    Select(0);
    // Emitting the signal directly stands in for a real double click.
    emit form.lstMissed->itemDoubleClicked(last, 0);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2].taskNumber, 1);
    EXPECT_EQ(form.Count(), 0);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MissedTasksFormTest, CloseEscapeAndTheTitleBarClearTheList) {
    const std::pair<const char*, std::function<void(TfrmMissedTasks&)>> ways[] = {
        {"Close", [](TfrmMissedTasks& f) { QTest::mouseClick(f.btnClose, Qt::LeftButton); }},
        {"Escape in the list",
         [](TfrmMissedTasks& f) { QTest::keyClick(f.lstMissed, Qt::Key_Escape); }},
        {"title bar", [](TfrmMissedTasks& f) { f.close(); }},
        // Enter presses the focused button, not the default Run now.
        {"Enter on Close",
         [](TfrmMissedTasks& f) {
             f.btnClose->setFocus();
             QTest::keyClick(f.btnClose, Qt::Key_Return);
         }},
    };
    // One form serves every way; each ends with btnCloseClick, so the next way starts from a
    // closed, empty window.
    for (const auto& [what, closeIt] : ways) {
        SCOPED_TRACE(what);
        std::vector<TMissedTask> ran;
        form.OnRunNow = [&](const TMissedTask& t) { ran.push_back(t); };
        const std::vector<TMissedTask> tasks = {Missed(1, kReminder, QStringLiteral("a"), morning),
                                                Missed(2, kReminder, QStringLiteral("b"), morning)};
        form.AddTasks(tasks);
        Select(0);
        closeIt(form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Count(), 0);
        EXPECT_EQ(form.lstMissed->topLevelItemCount(), 0);
        EXPECT_TRUE(ran.empty()) << "closing runs nothing";
        // The next missed run opens the window afresh, with only its rows.
        form.AddTasks({tasks[1]});
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Numbers(form), std::vector<int>{2});
        form.btnCloseClick();
    }
}

TEST_F(MissedTasksFormTest, MnemonicsRunAndClose) {
    form.AddTasks({Missed(1, kReminder, QStringLiteral("a"), morning),
                   Missed(2, kReminder, QStringLiteral("b"), morning)});
    form.activateWindow();
    // Mnemonics need an active window; an offscreen platform may never activate one.
    if (!QTest::qWaitForWindowActive(&form)) GTEST_SKIP() << "the platform activates no window";
    std::vector<int> ran;
    form.OnRunNow = [&](const TMissedTask& t) { ran.push_back(t.taskNumber); };
    // The label's mnemonic reaches the list.
    QTest::keyClick(&form, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.lstMissed);
    Select(1);
    // A button's mnemonic presses it visibly: the click comes a moment later.
    QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(ServeUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<int>{2});
    // Alt+C presses Close, which hides the window and clears the list.
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(ServeUntil([&] { return !form.isVisible(); }));
    EXPECT_EQ(form.Count(), 0);
}

// Counts the activations of a window.
class ActivationCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) ++count;
        // The event passes on unchanged; the filter only counts.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(MissedTasksFormTest, AnOpenWindowDoesNotTakeTheKeyboard) {
    // The window is opened first, then another window takes the keyboard.
    form.AddTasks({Missed(1, kReminder, QStringLiteral("a"), morning)});
    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    edit->setFocus();
    if (!QTest::qWaitForWindowActive(&other)) GTEST_SKIP() << "the platform activates no window";
    ActivationCounter formActivations;
    form.installEventFilter(&formActivations);

    // Rows added to an already open window must not activate it.
    form.AddTasks({Missed(2, kReminder, QStringLiteral("b"), morning)});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Count(), 2);
    // Activations come in order: once a later one has arrived, one the
    // window asked for would have too.
    QWidget marker;
    marker.show();
    marker.activateWindow();
    ASSERT_TRUE(ServeUntil([&] { return QApplication::activeWindow() == &marker; }));
    // No activation of the form arrived before the marker's.
    EXPECT_EQ(formActivations.count, 0);
    form.removeEventFilter(&formActivations);
    form.btnCloseClick();
}

TEST_F(MissedTasksFormTest, BothLanguagesNameEveryControl) {
    struct Case {
        int language;
        const char* title;
        const char* task;
        const char* due;
    };
    const Case cases[] = {
        {HyLanguageEnglish, "Missed tasks", "Reminder: take the pills",
         "2026/12/13 07:30:00 (and 3 earlier)"},
        {HyLanguageChinese, "错过的任务", "提醒：吃药", "2026/12/13 07:30:00（之前还错过 3 次）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        UseLanguage(c.language);
        // A fresh dialog built after the language switch, with one row three occurrences late.
        TfrmMissedTasks dialog;
        const QString content = c.language == HyLanguageChinese ? QStringLiteral("吃药")
                                                                : QStringLiteral("take the pills");
        dialog.AddTasks({Missed(1, kReminder, content, morning, 3)});
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(Row(dialog, 0).mid(0, 2),
                  QStringList({QString::fromUtf8(c.task), QString::fromUtf8(c.due)}));
        // UnnamedControls lists controls without an accessible name; none may be left.
        EXPECT_EQ(UnnamedControls(&dialog), QStringList());
        // The label's mnemonic moves focus to the list through this buddy.
        EXPECT_EQ(dialog.lblMissed->buddy(), dialog.lstMissed);
        for (const QString& caption :
             {dialog.btnRunNow->text(), dialog.btnClose->text(), dialog.lblMissed->text()})
            EXPECT_TRUE(caption.contains(u'&')) << caption.toStdString() << " has a mnemonic";
        if (c.language == HyLanguageChinese) {
            EXPECT_EQ(dialog.lstMissed->font().family(), QStringLiteral("微软雅黑"));
        }
        dialog.btnCloseClick();
    }
}

} // namespace
