// The program as a screen reader finds it: the accessibility tree of the main
// window with the real task page, its menus and every dialog, in both
// interface languages, walked through Qt's accessibility interfaces on the
// offscreen platform.

#include "MainForm.h"

#include "AboutForm.h"
#include "AccessibleTree.h"
#include "CommonForm.h"
#include "ConflictForm.h"
#include "Global.h"
#include "HyAccessibility.h"
#include "HyDataGrid.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "MsgForm.h"
#include "OptionForm.h"
#include "PasswordForm.h"
#include "RemindConfirmForm.h"
#include "Settings.h"
#include "Skins.h"
#include "TimerForm.h"
#include "TimerWaveForm.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Resolves the folder of the executable named by ORBALUME_EXE and ends it with a slash, the same
// shape as the data folder built from the temporary path.
QString ProgramFolder() {
    return QFileInfo(QStringLiteral(ORBALUME_EXE)).absolutePath() + u'/';
}

// A data folder of its own and the start-up steps before the window, in
// the language of a code page (936 Chinese, else English).
struct AccessFixture {
    // Removed with the fixture, so every fixture starts from an empty data folder of its own and
    // leaves nothing behind.
    QTemporaryDir dir;
    TSystemFacts facts;
    std::unique_ptr<TfrmMain> w;

    // The steps run in this order because each reads what the one before put into the shared
    // TGlobal: folders, then formats, then stored settings, then first-run defaults, then the
    // language and its message texts. Only code page 936 selects zh_CN; any other value, such as
    // 1252, gives en_US.
    explicit AccessFixture(int codePage) {
        // Called first so the widget application exists before any widget, style sheet or message
        // text is touched.
        TestWidgetApp();
        facts.appDataFolder = dir.path() + u'/';
        facts.programFolder = ProgramFolder();
        facts.localeName = codePage == 936 ? QStringLiteral("zh_CN") : QStringLiteral("en_US");
        facts.localeShortDateFormat = QStringLiteral("yyyy/M/d");
        TGlobal& g = Global();
        // Global() is shared by every test in the process, so a title left by an earlier test is
        // cleared here.
        g.instanceTitle.clear();
        EXPECT_TRUE(InitFolders(g, facts));
        InitFormatSettings(g, facts);
        LoadSettings(g, facts);
        ApplyFirstRunDefaults(g);
        InitLanguageAndSharedRow(g);
        SetMsgLanguage(g.languageIndex);
        LoadMsgText();
    }
    // The window is destroyed before the application style sheet is emptied, so the next test's
    // window starts from the default look rather than from a skin applied here.
    ~AccessFixture() {
        w.reset();
        qApp->setStyleSheet(QString());
    }
    TfrmMain& CreateAndShow() {
        w = std::make_unique<TfrmMain>(facts);
        // The tray probe always answers true, so the window is built as if a system tray were
        // present on the offscreen platform.
        w->SetTrayProbe([] { return true; });
        w->SetStartArguments({QStringLiteral("Orbalume")});
        w->show();
        Pump(30);
        return *w;
    }
    // Looks up a descendant of the main window by object name; it gives null when no child of that
    // name and type exists, so callers assert before using it.
    template <class T> T* Child(const char* name) const {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    // Reads the name a screen reader would hear; a widget without an accessibility interface gives
    // an empty string, which the tests count as unnamed.
    QString Name(QWidget* widget) const {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    QString Name(const char* child) const { return Name(Child<QWidget>(child)); }
};

// A label's caption as a name: no mnemonic marker, no trailing colon.
QString Plain(QString caption) {
    // Strips a bracketed mnemonic first, then any remaining ampersand, then trailing ASCII or
    // full-width colons: "Task(&T)：" becomes "Task" and "&Name:" becomes "Name".
    caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    caption.remove(u'&');
    while (caption.endsWith(u':') || caption.endsWith(u'\uFF1A')) caption.chop(1);
    return caption.trimmed();
}

// Parameterised by code page; the instantiation at the end runs each test once with 1252 and once
// with 936.
class BothLanguages : public ::testing::TestWithParam<int> {};

TEST_P(BothLanguages, EveryControlOfTheMainWindowAndItsMenusHasAName) {
    AccessFixture f(GetParam());
    TfrmMain& w = f.CreateAndShow();
    // UnnamedControls gives one line per control without a name; an empty list passes, otherwise
    // the lines become the failure message.
    const QStringList unnamed = UnnamedControls(&w);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral("\n")).toStdString();

    // The names are the interface language's texts.
    EXPECT_EQ(f.Name("btnMenu"), MsgText(1, 11));
    EXPECT_EQ(f.Name("btnMinimize"), MsgText(1, 10));
    EXPECT_EQ(f.Name("btnMaximize"), MsgText(1, 9));
    EXPECT_EQ(f.Name("btnClose"), MsgText(1, 8));
    EXPECT_EQ(f.Name("lstTimer"), MsgText(4, 2));
    EXPECT_EQ(f.Name("dateStartTime"), MsgText(16, 0));
    EXPECT_EQ(f.Name("timeStartTime"), MsgText(16, 1));
    EXPECT_EQ(f.Name("txtCycleCount"), MsgText(16, 4));
    // Fields with a label of their own are named by it; a combo box's name
    // is its choice, and its label reaches a reader as the "labelled by"
    // relation.
    const struct {
        const char* field;
        const char* label;
    } buddies[] = {{"cbName", "lblName"},
                   {"cbRange", "lblRange"},
                   {"txtText", "lblContent"},
                   {"txtPlayTime", "lblPlayTime"}};
    for (const auto& b : buddies) {
        auto* label = f.Child<QLabel>(b.label);
        auto* field = f.Child<QWidget>(b.field);
        ASSERT_NE(label, nullptr) << b.label;
        EXPECT_EQ(label->buddy(), field) << b.label;
        // A field counts as labelled only when one of its Label relations points back to the very
        // QLabel object found by name.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        bool labelled = false;
        for (const auto& [other, relation] : iface->relations(QAccessible::Label))
            labelled = labelled || other->object() == label;
        EXPECT_TRUE(labelled) << b.field;
        if (!qobject_cast<QComboBox*>(field)) {
            // The expected name is derived from the label's caption through Plain, so the check
            // holds in either language; the second check catches a caption that reduces to
            // nothing.
            EXPECT_EQ(f.Name(b.field), Plain(label->text())) << b.field;
            EXPECT_FALSE(f.Name(b.field).isEmpty()) << b.field;
        }
    }

    // Maximised, the button says what it does now.
    w.showMaximized();
    Pump(20);
    EXPECT_EQ(f.Name("btnMaximize"), MsgText(1, 12));
    w.showNormal();
}

TEST_P(BothLanguages, EveryControlOfTheDialogsHasAName) {
    AccessFixture f(GetParam());
    // One host object serves both the options and the colours dialogs.
    TOptionHostFunctions host;
    std::vector<std::pair<const char*, std::unique_ptr<QWidget>>> dialogs;
    dialogs.emplace_back("about", std::make_unique<TfrmAbout>());
    dialogs.emplace_back("options", std::make_unique<TfrmOption>(host));
    dialogs.emplace_back("colours", std::make_unique<TfrmCommon>(host));
    auto password = std::make_unique<TfrmPassword>();
    // FormCreate is called by hand before the dialog is shown, and the title comes from the
    // message texts, so the window's own name follows the interface language.
    password->FormCreate();
    password->setWindowTitle(MsgText(0, 0));
    dialogs.emplace_back("password", std::move(password));
    auto confirm = std::make_unique<TfrmRemindConfirm>();
    confirm->FormCreate();
    confirm->Configure(120, false, true, Qt::AlignLeft, true);
    dialogs.emplace_back("notice", std::move(confirm));
    dialogs.emplace_back("sounds", std::make_unique<TfrmTimerWave>());
    dialogs.emplace_back("conflict", std::make_unique<TfrmConflict>(QStringLiteral("Orbalume"),
                                                                    QStringLiteral("https://x")));
    // A power action's reminder window: text, countdown and both buttons.
    auto reminder = std::make_unique<TfrmMsg>();
    TMsgInfo info;
    info.msgNumber = TMsgInfo::TaskMessage;
    info.caption = QStringLiteral("Orbalume - Reminder");
    info.content = QStringLiteral("Shut Down will be carried out in 30 seconds.");
    info.confirmCaption = QStringLiteral("OK");
    info.cancelCaption = MsgText(4, 48);
    info.countdown = 30;
    info.countdownTick = 1000;
    info.buttons = TMsgInfo::ButtonsConfirmCancel;
    reminder->CMMsgTextChanged(info);
    // A raw pointer is kept before the unique_ptr is moved into the vector, so the reminder can
    // still be queried after the loop while the vector keeps ownership.
    TfrmMsg* msg = reminder.get();
    dialogs.emplace_back("reminder", std::move(reminder));

    // Each dialog is shown and its events processed before its tree is walked, so controls laid
    // out on show are in the tree; the dialog's tag in the message tells which one failed.
    for (auto& [what, dialog] : dialogs) {
        dialog->show();
        QApplication::processEvents();
        const QStringList unnamed = UnnamedControls(dialog.get());
        EXPECT_TRUE(unnamed.isEmpty()) << what << ":\n"
                                       << unnamed.join(QStringLiteral("\n")).toStdString();
    }
    // The reminder window reads as an alert with its message, and its
    // countdown says what it counts.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(msg);
    EXPECT_EQ(window->role(), QAccessible::AlertMessage);
    EXPECT_EQ(window->text(QAccessible::Name), info.caption);
    EXPECT_EQ(window->text(QAccessible::Description), info.content);
    // The countdown was set to 30, so a name containing the digit 3 shows the countdown's value
    // reaches the reader.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(msg->lblTimelapse)
                    ->text(QAccessible::Name)
                    .contains(u'3'));
    Q_UNUSED(msg);
}

TEST_P(BothLanguages, EveryCommandOfTheTaskPageAndTheWindowWorksFromTheKeyboard) {
    AccessFixture f(GetParam());
    TfrmMain& w = f.CreateAndShow();
    w.activateWindow();
    Pump(20);
    auto* page = f.Child<TfrmTimer>("frmTimer");
    ASSERT_NE(page, nullptr);
    // The page's information hook is replaced by a no-op, so nothing the page would report
    // interrupts the key sequence.
    page->ShowInformation = [](const QString&) {};
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    };
    // Sends the key to the focused widget, falling back to the active window when no widget has
    // focus, and lets events run after each press so focus settles before the next one.
    const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        QTest::keyClick(target, Qt::Key(code), modifiers);
        Pump(5);
    };

    // Tab walks the editor top to bottom, then the list and the menu
    // button; disabled and hidden controls are passed over.
    page->cbName->setFocus(Qt::TabFocusReason);
    // Starting at cbName, eleven Tab presses give twelve names in all, the length of the expected
    // path below.
    QStringList visited{focusName()};
    for (int i = 0; i < 11; ++i) {
        key(Qt::Key_Tab);
        visited << focusName();
    }
    EXPECT_EQ(visited.join(u' '),
              QStringLiteral("cbName dateStartTime timeStartTime sbScheduleOptions cbRange "
                             "chkEffectWindow chkEffectMusic txtText btnNew sbReset lstTimer "
                             "sbMenu"));

    // Mnemonics of the labels (both languages carry one).
    const struct {
        int key;
        const char* field;
    } mnemonics[] = {{Qt::Key_S, "dateStartTime"},
                     {Qt::Key_R, "cbRange"},
                     {Qt::Key_L, "lstTimer"},
                     {Qt::Key_T, "cbName"}};
    // Each Alt+letter must move focus to the field its label is buddied with; the last one returns
    // focus to cbName, where the page-switching block starts.
    for (const auto& m : mnemonics) {
        key(m.key, Qt::AltModifier);
        EXPECT_EQ(focusName(), QString::fromLatin1(m.field)) << m.field;
    }
    // The button and the content label keep an ampersand in their captions, so they carry a
    // mnemonic too.
    EXPECT_TRUE(page->btnNew->text().contains(u'&'));
    EXPECT_TRUE(page->lblContent->text().contains(u'&'));

    // The pages switch with Ctrl+Tab and Ctrl+PgUp / PgDown from any field.
    auto* pages = f.Child<QTabWidget>("pgMain");
    // The expected index is tracked from wherever the tab widget starts, not assumed to be the
    // first page.
    const int start = pages->currentIndex();
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } switches[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
                    {Qt::Key_PageUp, Qt::ControlModifier, -1},
                    {Qt::Key_PageDown, Qt::ControlModifier, 1},
                    {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1}};
    int expected = start;
    for (const auto& s : switches) {
        page->cbName->setFocus();
        // When a page other than the first is current, focus is put on that page's widget so the
        // shortcut is pressed from a control on the visible page.
        if (pages->currentIndex() != 0) pages->currentWidget()->setFocus();
        key(s.key, s.modifiers);
        // The modulo by 2 treats the tab widget as having two pages, and adding 2 keeps the sum
        // positive before it: from 0 the steps +1, -1, +1, -1 give 1, 0, 1, 0, so Ctrl+PgUp from
        // the first page wraps to the second.
        expected = (expected + s.step + 2) % 2;
        EXPECT_EQ(pages->currentIndex(), expected) << s.key;
    }
    // Back on the first page so the list and its popup menu are reachable for the menu checks.
    pages->setCurrentIndex(0);
    Pump(5);

    // F10 opens the main menu; Shift+F10 on the list its popup menu.
    key(Qt::Key_F10);
    // Each menu is closed after its check so the next key goes to the window rather than to the
    // open popup.
    EXPECT_TRUE(w.MainMenu()->isVisible());
    w.MainMenu()->close();
    page->List()->setFocus();
    Pump(5);
    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(page->pmTimer->isVisible());
    page->pmTimer->close();
    Pump(5);
}

TEST(KeyboardTaskPage, DateFieldsOpenTheCalendarAndClearTheEnd) {
    // Code page 1252, so the texts are English.
    AccessFixture f(1252);
    f.CreateAndShow();
    auto* page = f.Child<TfrmTimer>("frmTimer");
    ASSERT_NE(page, nullptr);
    // A daily task may end: the end date is enabled.
    page->cbRange->setCurrentIndex(1);
    // The range handler is called directly after changing the index, so the end-date fields are
    // enabled before F4 is pressed.
    page->cbRangeChange(true);
    page->dateOverTime->setFocus();
    QTest::keyClick(page->dateOverTime, Qt::Key_F4);
    Pump(10);
    // The popup calendar is a child of the date field; the last one found is taken.
    QList<QCalendarWidget*> calendars = page->dateOverTime->findChildren<QCalendarWidget*>();
    ASSERT_FALSE(calendars.isEmpty());
    QCalendarWidget* calendar = calendars.last();
    calendar->setSelectedDate(QDate(2031, 5, 17));
    // Emitting activated stands for the user picking the day, the signal a click or Enter in the
    // calendar sends.
    emit calendar->activated(calendar->selectedDate());
    Pump(10);
    EXPECT_TRUE(page->dateOverTime->text().startsWith(QStringLiteral("2031")))
        << page->dateOverTime->text().toStdString();
    // Once an end date is set, the label that clears it is shown.
    EXPECT_FALSE(page->lblClearEndTime->isHidden());
    // Delete clears the end, as the "clear" label does.
    page->timeOverTime->setText(QStringLiteral("12:00:00"));
    // A non-zero end time is set first so that Delete's reset to 00:00:00 is visible.
    page->dateOverTime->setFocus();
    QTest::keyClick(page->dateOverTime, Qt::Key_Delete);
    EXPECT_TRUE(page->dateOverTime->text().isEmpty());
    EXPECT_EQ(page->timeOverTime->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(page->lblClearEndTime->isHidden());
}

TEST(ReminderWindow, IsAnnouncedWhenItAppearsAndAnswersTheKeyboard) {
    AccessFixture f(1252);
    std::vector<QAccessible::Event> seen;
    // Records only the event types raised for the object named frmMsg, so events of other widgets
    // do not disturb the expected list.
    SetAccessReportHook([&seen](QAccessibleEvent* event) {
        if (event->object() && event->object()->objectName() == QLatin1String("frmMsg"))
            seen.push_back(event->type());
    });
    TfrmMsg form;
    std::optional<TMsgInfo> finished;
    // On finishing, the form hides itself and the info it reports is kept for the key cases below.
    form.OnFinished = [&](const TMsgInfo& info) {
        finished = info;
        form.hide();
    };
    TMsgInfo info;
    info.msgNumber = TMsgInfo::TaskMessage;
    info.caption = QStringLiteral("Orbalume - Reminder");
    info.title = QStringLiteral("Meeting");
    info.content = QStringLiteral("Room 4, bring the slides");
    // Shown first, then filled, as the task check does: one alert, with the
    // texts already in.
    form.show();
    form.CMMsgTextChanged(info);
    // Neither show nor fill raises an event at once; the single Alert comes only after events run,
    // by which time the filled texts are in place.
    EXPECT_TRUE(seen.empty());
    Pump(10);
    EXPECT_EQ(seen, std::vector<QAccessible::Event>{QAccessible::Alert});
    // The description joins the title and the content with a newline.
    EXPECT_EQ(form.accessibleDescription(), QStringLiteral("Meeting\nRoom 4, bring the slides"));
    // A filled window that stays hidden says nothing.
    form.hide();
    seen.clear();
    // Filling while hidden must raise no event.
    form.CMMsgTextChanged(info);
    Pump(10);
    EXPECT_TRUE(seen.empty());

    // Escape cancels a power action's countdown; Enter confirms; a countdown
    // without buttons keeps refusing to close.
    const struct {
        int key;
        quint8 buttons;
        bool finishes;
        bool cancelled;
    } cases[] = {{Qt::Key_Escape, TMsgInfo::ButtonsCancel, true, true},
                 {Qt::Key_Return, TMsgInfo::ButtonsConfirmCancel, true, false},
                 {Qt::Key_Escape, TMsgInfo::ButtonsNone, false, false}};
    // Each case shows and refills the form with a fresh 30-second countdown and clears the last
    // result before the key, so a previous case's finish cannot pass for this one.
    for (const auto& c : cases) {
        info.buttons = c.buttons;
        info.countdown = 30;
        info.countdownTick = 1000;
        form.show();
        form.CMMsgTextChanged(info);
        finished.reset();
        QTest::keyClick(&form, Qt::Key(c.key));
        ASSERT_EQ(finished.has_value(), c.finishes) << c.key;
        if (finished) {
            EXPECT_EQ(finished->cancelled, c.cancelled) << c.key;
        }
    }
    // The cancel button takes focus by Tab only, not by click.
    EXPECT_EQ(form.sbCancel->focusPolicy(), Qt::TabFocus);
    // The hook captures seen by reference, so it is removed before seen goes out of scope.
    SetAccessReportHook(nullptr);
}

TEST(FocusInEverySkin, ButtonsBoxesAndListsShowTheKeyboardFocus) {
    AccessFixture f(1252);
    TfrmMain& w = f.CreateAndShow();
    auto* page = f.Child<TfrmTimer>("frmTimer");
    ASSERT_NE(page, nullptr);
    // A control as it looks without and with the focus.
    const auto looks = [&](QWidget* control) {
        // The window is activated each time so the focus set next is real focus, and focus is
        // cleared at the end so the next control starts unfocused.
        w.activateWindow();
        control->clearFocus();
        Pump(5);
        const QImage before = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        Pump(5);
        EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
        const QImage after = control->grab().toImage();
        control->clearFocus();
        // True when the grabbed pixels differ between the unfocused and focused states, that is,
        // the focus leaves a visible mark.
        return before != after;
    };
    // Each named skin is loaded and its fonts and colours applied before the same six controls are
    // compared; a skin that fails to load stops the test.
    for (const char* key : {"Dawn", "Charm", "Laconic", "Cool"}) {
        ASSERT_TRUE(w.LoadSkin(QString::fromLatin1(key))) << key;
        w.ApplyFontsAndColours();
        Pump(10);
        for (QWidget* control :
             std::initializer_list<QWidget*>{page->btnNew, page->chkEffectWindow, page->sbReset,
                                             page->cbName, page->timeStartTime, page->List()})
            EXPECT_TRUE(looks(control)) << key << " " << control->objectName().toStdString();
    }
}

// The name generator turns the parameter into a test-name suffix: 936 gives Chinese, any other
// value English.
INSTANTIATE_TEST_SUITE_P(Language, BothLanguages, ::testing::Values(1252, 936),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 936 ? std::string("Chinese")
                                                      : std::string("English");
                         });

} // namespace
