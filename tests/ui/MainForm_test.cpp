// The main window on an offscreen screen: creation and placement, texts of
// both languages, skins, the start prompt, hiding and showing, exit and the
// state it saves, the tray menu, the command message and the routing of
// keys, wheel, focus and idle time to the page shown.

#include "MainForm.h"

#include "AboutForm.h"
#include "CommandPort.h"
#include "DataSafety.h"
#include "FakePowerActions.h"
#include "FakeProgramRunner.h"
#include "HyDataGrid.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "MainPage.h"
#include "MusicForm.h"
#include "MusicSettings.h"
#include "Settings.h"
#include "Skins.h"
#include "SysServices.h"
#include "TimerForm.h"
#include "TrayMusic.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

namespace {

// Gives the absolute folder of the built executable with a trailing slash, so callers can append
// file names such as "Skin/Cool.skn". MainFixture uses it by default as the program folder, so
// skins and seeded files come from next to the executable unless a test passes a temporary folder
// instead.
QString ProgramFolder() {
    return QFileInfo(QStringLiteral(ORBALUME_EXE)).absolutePath() + u'/';
}

// A page that records what the main window routes to it.
class TRecordingPage : public QWidget, public IMainPage {
public:
    // Strong focus lets the page hold keyboard focus, so key events sent straight to it behave as
    // they would for a real page. The code is the one the page factory was called with;
    // UseRecordingPages treats 3 as the task page and any other code as the music page.
    TRecordingPage(int code, QWidget* parent) : QWidget(parent), code(code) {
        setFocusPolicy(Qt::StrongFocus);
    }
    // The main window reads this code to report CurrentPageCode, which the tests compare with 3
    // for tasks and 4 for music.
    int PageCode() const override { return code; }
    QWidget* PageWidget() override { return this; }
    // Counts the call instead of moving focus; tests compare the count before and after a page
    // change.
    void FocusList() override { ++focusCalls; }
    // Counted so a test can check that idle time reaches only the page shown and is not called
    // over and over.
    void IdleUpdate() override { ++idleCalls; }
    // Records every key the main window routes here. The return value tells the window whether the
    // key was handled: true keeps it, false lets it travel on, and the recorded list shows the
    // page still saw it only once.
    bool KeyDown(int key) override {
        keys.push_back(key);
        return consumeKeys;
    }
    // Only the direction is kept: true for a wheel turned down, as the test's negative vertical
    // angle delta produces.
    void Wheel(const QPoint&, bool down) override { wheels.push_back(down); }
    void WindowShown() override { ++shown; }
    void ApplyFontsAndColours() override { ++applied; }
    void SaveState() override { ++saved; }

    int code;
    int focusCalls = 0;
    int idleCalls = 0;
    int shown = 0;
    int applied = 0;
    int saved = 0;
    // Defaults to handling every routed key; tests set it to false to see what happens to keys the
    // page leaves.
    bool consumeKeys = true;
    std::vector<int> keys;
    std::vector<bool> wheels;
};

// Stands in for the player behind the tray menu. Tests set inPlayback and playing to pick the menu
// state. Previous is always enabled and Next never, so the test can tell the menu follows the
// player rather than setting both alike. Stop and PlayPause only count presses.
class TFakeTrayMusic : public ITrayMusic {
public:
    bool inPlayback = false;
    bool playing = false;
    bool InPlayback() const override { return inPlayback; }
    bool Playing() const override { return playing; }
    bool PreviousEnabled() const override { return true; }
    bool NextEnabled() const override { return false; }
    void Stop() override { ++stops; }
    void PlayPause() override { ++presses; }
    void Previous() override {}
    void Next() override {}
    int stops = 0;
    int presses = 0;
};

// A data folder of its own, the start-up steps before the window, and the
// window itself. Settings can be changed between Prepare() and Create().
struct MainFixture {
    // The temporary folder becomes the application data folder, so each fixture starts from empty
    // data files and removes them when it goes.
    QTemporaryDir dir;
    TSystemFacts facts;
    TFakeProgramRunner runner;
    // Installed with the fake runner in place of the real one and held for the fixture's life, so
    // programs the window starts land in runner.starts.
    std::unique_ptr<TSysServicesScope> services;
    // Made only by Create(); the destructor resets it first, before the page factory and style
    // sheet are cleared.
    std::unique_ptr<TfrmMain> w;
    // Filled by the factory from UseRecordingPages; both stay null with the real pages, and music
    // stays null while the music page is left for later.
    TRecordingPage* task = nullptr;
    TRecordingPage* music = nullptr;

    // Runs the start-up steps in the program's order: folders, format settings, settings file,
    // first-run defaults, language and shared row, then the message language. Code page 936
    // selects the zh_CN locale and any other value en_US. The title in the shared Global() state
    // is cleared first so a title left by an earlier fixture does not carry over.
    explicit MainFixture(int codePage = 1252, const QString& programFolder = ProgramFolder()) {
        TestWidgetApp();
        TSysServices s = SysServices();
        s.runner = &runner;
        services = std::make_unique<TSysServicesScope>(s);
        facts.appDataFolder = dir.path() + u'/';
        facts.programFolder = programFolder;
        facts.localeName = codePage == 936 ? QStringLiteral("zh_CN") : QStringLiteral("en_US");
        // A fixed short date format keeps the settings and texts the same whatever the machine's
        // locale.
        facts.localeShortDateFormat = QStringLiteral("yyyy/M/d");
        TGlobal& g = Global();
        g.instanceTitle.clear();
        EXPECT_TRUE(InitFolders(g, facts));
        InitFormatSettings(g, facts);
        LoadSettings(g, facts);
        ApplyFirstRunDefaults(g);
        InitLanguageAndSharedRow(g);
        SetMsgLanguage(g.languageIndex);
    }
    // The window goes first, while the factory it was built with is still set. Clearing the
    // factory makes later fixtures get the real pages again. Emptying the application sheet keeps
    // a skin from leaking into the next test.
    ~MainFixture() {
        w.reset();
        TfrmMain::SetPageFactory({});
        qApp->setStyleSheet(QString());
    }
    // Writes a settings header cell. Values set before Create() are what the new window reads on
    // construction.
    void Set(int setting, const QString& text) { Global().settings->Header(setting).SetText(text); }
    QString Setting(int setting) const { return Global().settings->Header(setting).Text(); }
    // Must be called before Create(). Pages are parented to the sheet the window hands in; code 3
    // is stored in task and every other code in music, overwriting any earlier page.
    void UseRecordingPages() {
        TfrmMain::SetPageFactory([this](int code, QWidget* sheet) -> IMainPage* {
            auto* page = new TRecordingPage(code, sheet);
            (code == 3 ? task : music) = page;
            return page;
        });
    }
    // The tray probe answers with trayExists, so a test picks whether a tray seems to exist. The
    // start arguments hold only the program name, so the start prompt does nothing unless a test
    // passes other arguments before show().
    TfrmMain& Create(bool trayExists = true, TMainFormOptions options = {}) {
        w = std::make_unique<TfrmMain>(facts, nullptr, options);
        w->SetTrayProbe([trayExists] { return trayExists; });
        w->SetStartArguments({QStringLiteral("Orbalume")});
        return *w;
    }
    // After show(), Pump(30) lets the show and layout events run before the test looks at geometry
    // or pages.
    TfrmMain& CreateAndShow(bool trayExists = true) {
        Create(trayExists);
        w->show();
        Pump(30);
        return *w;
    }
    // Looks up a child of the window by object name; gives null if there is none or it has another
    // type.
    template <class T> T* Child(const char* name) const {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    // Geometry is relative to the widget's parent. The result is dereferenced at once, so the name
    // must exist.
    QRect Geometry(const char* name) const { return Child<QWidget>(name)->geometry(); }
};

// The primary screen of the offscreen platform, used to work out where a centred window lands.
QSize ScreenSize() {
    return QGuiApplication::primaryScreen()->size();
}

} // namespace

// Left for later, the music page comes with the first picture, or at once
// when something needs it before (its tab, a command); the task page is
// there from the start. The settings' last good copy that the start left
// is written once the window is on the screen.
namespace {

// The command port's handle as the shared table holds it (0: none).
quint32 SharedHandle() {
    // Reads the row the shared table holds for this program and takes the handle text from it.
    // Without a row, or with fewer than two cells, the answer is 0; toUInt also gives 0 for text
    // that is not a number, so an unreadable handle reads as none.
    const std::unique_ptr<TRow> row = ReadSharedRow(Global().sharedTableFile, Global().programKey);
    return row && row->CellCount() >= 2 ? row->GetText(false, u',', 1, 2).toUInt() : 0;
}

} // namespace

// Each trigger runs with a fresh fixture. The settings copy is removed and LoadSettings with true
// must not write it again. With the three later options set, the window starts with the task page,
// a command port handle not yet published, and no tray icon. Any trigger makes the music page
// under tabMusic with fonts applied once, but only the first picture writes the copy, publishes
// the handle and makes the tray icon.
TEST(MainWindow, MusicPageAndSettingsCopyFollowTheFirstPicture) {
    enum { Picture, Tab, Command };
    for (int trigger : {Picture, Tab, Command}) {
        MainFixture f;
        f.UseRecordingPages();
        const QString copy = SettingsCopyFile(Global(), 0);
        // The fixture's start-up left a copy, so the removal must succeed; otherwise the later
        // checks would prove nothing.
        ASSERT_TRUE(QFile::remove(copy)) << trigger;
        EXPECT_TRUE(LoadSettings(Global(), f.facts, true));
        EXPECT_FALSE(QFileInfo::exists(copy));
        TMainFormOptions options;
        options.musicPageLater = true;
        options.settingsCopyLater = true;
        options.announceLater = true;
        TfrmMain& w = f.Create(true, options);
        ASSERT_NE(f.task, nullptr);
        EXPECT_EQ(f.music, nullptr) << trigger;
        // The port already has a handle before the window is shown; only its entry in the shared
        // table waits.
        const quint32 handle = w.CommandPort()->Handle();
        ASSERT_NE(handle, 0u);
        // The shared table does not yet hold the new handle, so a second start could not find this
        // window yet.
        EXPECT_NE(SharedHandle(), handle) << trigger;
        EXPECT_EQ(w.TrayIcon(), nullptr) << trigger;
        switch (trigger) {
        case Picture:
            w.show();
            // Waits up to ten seconds until the window reports it is on the screen.
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.OnScreen(); }, 10000));
            break;
        case Tab:
            // Tab index 1 holds the music page, whose code is 4.
            f.Child<QTabWidget>("pgMain")->setCurrentIndex(1);
            EXPECT_EQ(w.CurrentPageCode(), 4);
            break;
        case Command:
            // An unknown command code makes the music page even though the command itself is
            // dropped.
            w.HandleCommand(-1, 0); // no command: dropped, but the page is made
            break;
        }
        ASSERT_NE(f.music, nullptr) << trigger;
        EXPECT_EQ(f.music->parentWidget(), f.Child<QWidget>("tabMusic"));
        // Fonts and colours are applied once when the page is made, not again on later triggers.
        EXPECT_EQ(f.music->applied, 1) << trigger;
        EXPECT_EQ(w.MusicPage(), f.music);
        EXPECT_EQ(QFileInfo::exists(copy), trigger == Picture) << trigger;
        // The tray icon (with the window's title) and the handle a second
        // start looks for come with the picture, not with the music page.
        EXPECT_EQ(SharedHandle() == handle, trigger == Picture) << trigger;
        ASSERT_EQ(w.TrayIcon() != nullptr, trigger == Picture) << trigger;
        if (trigger == Picture) {
            EXPECT_TRUE(w.TrayIcon()->isVisible());
            EXPECT_EQ(w.TrayIcon()->toolTip(), w.windowTitle());
        }
    }
}

// A first start has no stored placement, so the window is 720 by 550 and centred with integer
// division: on a 1024 by 768 screen that is (304/2, 218/2) = (152, 109). The placement is written
// back to the settings at once, and the window has no system frame.
TEST(MainWindow, FirstStartCentresTheWindowWithTheEnglishTexts) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    const QSize screen = ScreenSize();
    const QRect expected((screen.width() - 720) / 2, (screen.height() - 550) / 2, 720, 550);
    EXPECT_EQ(w.geometry(), expected);
    EXPECT_EQ(f.Setting(stLeft).toInt(), expected.left());
    EXPECT_EQ(f.Setting(stTop).toInt(), expected.top());
    EXPECT_EQ(f.Setting(stWidth), "720");
    EXPECT_EQ(f.Setting(stHeight), "550");
    EXPECT_EQ(w.NormalHeight(), 550);
    EXPECT_TRUE(w.Created());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));

    // The caption label and the tray tip repeat the window title.
    EXPECT_EQ(w.windowTitle(), "Quintor Orbalume");
    EXPECT_EQ(f.Child<QLabel>("lblCaption")->text(), "Quintor Orbalume");
    auto* tabs = f.Child<QTabWidget>("pgMain");
    EXPECT_EQ(tabs->tabText(0), "Tasks");
    EXPECT_EQ(tabs->tabText(1), "Music");
    EXPECT_EQ(w.CurrentPageCode(), 3);
    EXPECT_EQ(f.Child<QToolButton>("btnClose")->toolTip(), "Close");
    EXPECT_EQ(f.Child<QToolButton>("btnMaximize")->toolTip(), "Maximize");
    EXPECT_EQ(w.TrayIcon()->toolTip(), "Quintor Orbalume");
    EXPECT_EQ(w.font().family(), "Tahoma");

    // The parts of the title strip, the page control and the grip.
    EXPECT_EQ(f.Geometry("btnClose"), QRect(675, 1, 40, 19));
    // Positions in the title strip for the 720 wide window: the close button's left edge 675 is
    // the width minus 45, a distance the resize test checks again.
    EXPECT_EQ(f.Geometry("btnMenu"), QRect(592, 1, 30, 19));
    EXPECT_EQ(f.Geometry("pgMain"), QRect(6, 27, 708, 493));
    EXPECT_EQ(f.Geometry("lblCorner"), QRect(706, 536, 12, 12));

    // The main menu's items, all enabled.
    const QStringList captions = [&] {
        // Separators are skipped so only captions are compared.
        QStringList list;
        for (QAction* a : w.MainMenu()->actions())
            if (!a->isSeparator()) list << a->text();
        return list;
    }();
    // Eight items in this order, with Options and Data Backup enabled.
    EXPECT_EQ(captions, (QStringList{"Always on Top", "Options", "Data Backup", "Skin", "Website",
                                     "Donate", "About", "Exit"}));
    EXPECT_TRUE(f.Child<QAction>("muOption")->isEnabled());
    EXPECT_TRUE(f.Child<QAction>("muData")->isEnabled());
}

// Code page 936 gives zh_CN and language index 0, which switches titles, tabs and tips. The
// requested font family is checked as set, and QFontInfo checks which installed family the font
// system picked for it.
TEST(MainWindow, ChineseInterface) {
    MainFixture f(936);
    ASSERT_EQ(Global().languageIndex, 0);
    TfrmMain& w = f.CreateAndShow();
    EXPECT_EQ(w.windowTitle(), "青禾时序管家");
    auto* tabs = f.Child<QTabWidget>("pgMain");
    EXPECT_EQ(tabs->tabText(0), "定时任务");
    EXPECT_EQ(tabs->tabText(1), "音乐播放");
    EXPECT_EQ(f.Child<QToolButton>("btnMenu")->toolTip(), "主菜单");
    EXPECT_EQ(w.font().family(), "微软雅黑");
    EXPECT_EQ(w.font().pointSize(), 9);
    // The design font stands for an installed CJK font.
    EXPECT_TRUE(QFontInfo(w.font()).family().contains(QStringLiteral("CJK")) ||
                QFontInfo(w.font()).family().contains(QStringLiteral("WenQuanYi")))
        << QFontInfo(w.font()).family().toStdString();
}

// A stored placement is used as it stands. The stored start page is one less than the page code:
// "3" opens code 4, the music tab at index 1.
TEST(MainWindow, StoredPlacementAndPageComeBack) {
    MainFixture f;
    f.Set(stLeft, "40");
    f.Set(stTop, "30");
    f.Set(stWidth, "800");
    f.Set(stHeight, "500");
    f.Set(stStartPage, "3");
    TfrmMain& w = f.CreateAndShow();
    EXPECT_EQ(w.geometry(), QRect(40, 30, 800, 500));
    EXPECT_EQ(w.CurrentPageCode(), 4);
    EXPECT_EQ(f.Child<QTabWidget>("pgMain")->currentIndex(), 1);
}

// Rows are taken as 0, 1, 3, 2 so the last skin chosen is row 2, which the final check chooses
// again. Each choice stores its key, checks only its own item, keeps the window visible and leaves
// the prompt timer idle. Row 3 moves the close button down to 5 and the menu button to 583. A
// pixel of the title strip is kept per skin to prove four looks differ.
TEST(MainWindow, EachSkinFromTheMenuWithItsOwnLook) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    // By 700 ms the start prompt has fired, so an active prompt timer later would mean a skin
    // change started it again.
    Pump(700); // the start prompt has run
    auto* prompt = f.Child<QTimer>("TimerPrompt");
    const char* const keys[] = {"Charm", "Laconic", "Dawn", "Cool"};
    std::set<QRgb> titleColours;
    for (int row : {0, 1, 3, 2}) {
        w.SkinMenu()->popup(QPoint(0, 0)); // the items' enabling is set as it opens
        w.SkinMenu()->hide();
        ASSERT_TRUE(w.SkinItem(row)->isEnabled()) << keys[row];
        w.SkinItem(row)->trigger();
        EXPECT_EQ(f.Setting(stSkin), keys[row]);
        EXPECT_EQ(w.SkinKey(), keys[row]);
        EXPECT_EQ(w.SkinRow(), row);
        EXPECT_TRUE(w.isVisible()) << keys[row];
        EXPECT_FALSE(prompt->isActive()) << keys[row];
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(w.SkinItem(other)->isChecked(), other == row) << keys[row];
        // The title strip's rule of the skin.
        const int top = row == 3 ? 5 : 1;
        EXPECT_EQ(f.Geometry("btnClose"), QRect(675, top, 40, 19)) << keys[row];
        EXPECT_EQ(f.Geometry("btnMenu").left(), row == 3 ? 583 : 592) << keys[row];
        titleColours.insert(w.grab().toImage().pixel(300, 14));
    }
    // Four different looks.
    EXPECT_EQ(titleColours.size(), 4u);

    // Choosing the skin in use changes nothing and keeps its check.
    w.SkinItem(2)->trigger();
    EXPECT_EQ(w.SkinKey(), "Dawn");
    EXPECT_TRUE(w.SkinItem(2)->isChecked());
}

// A skin file that is there but damaged: Dawn is shown for the session, and
// the user's choice stays recorded for when the file is mended.
TEST(MainWindow, DamagedSkinFileShowsDawnButKeepsTheChoice) {
    // A skin file that exists but cannot be read as a skin.
    QTemporaryDir programFolder;
    QDir().mkpath(programFolder.filePath("Skin"));
    QFile damaged(programFolder.filePath("Skin/Charm.skn"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a skin");
    damaged.close();
    MainFixture f(1252, programFolder.path() + u'/');
    f.Set(stSkin, "Charm");
    TfrmMain& w = f.CreateAndShow();
    // The window shows row 2 with a non-empty sheet, while the stored choice stays Charm, even
    // after SaveState writes the settings.
    EXPECT_EQ(w.SkinRow(), 2);
    EXPECT_FALSE(w.styleSheet().isEmpty());
    EXPECT_EQ(f.Setting(stSkin), "Charm");
    w.SaveState();
    EXPECT_EQ(f.Setting(stSkin), "Charm");
}

// The skin is the main window's own sheet, never the application's: what
// the window owns inherits it, a window of its own (a reminder) takes it
// from the provider, and a new skin reaches both.
TEST(MainWindow, SkinLivesOnTheWindowAndReachesLaterWindows) {
    // The Cool file is made with EncodeSkin from a sheet that only colours a label named "probe",
    // so its effect can be seen on that label.
    QTemporaryDir programFolder;
    QDir().mkpath(programFolder.filePath("Skin"));
    QFile cool(programFolder.filePath("Skin/Cool.skn"));
    ASSERT_TRUE(cool.open(QIODevice::WriteOnly));
    cool.write(EncodeSkin(QStringLiteral("QLabel#probe { color: #654321; }")));
    cool.close();
    MainFixture f(1252, programFolder.path() + u'/');
    TfrmMain& w = f.CreateAndShow();
    // The application's own sheet stays empty; the skin sits on the window, and CurrentSkinSheet
    // hands the same text out.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    ASSERT_FALSE(w.styleSheet().isEmpty());
    EXPECT_EQ(CurrentSkinSheet(), w.styleSheet());

    // A parentless window does not inherit the main window's sheet, so ApplySkin gives it the
    // current one.
    QWidget reminder; // a window of its own, made before the skin changes
    ApplySkin(&reminder);
    EXPECT_EQ(reminder.styleSheet(), w.styleSheet());

    // Loading a new skin updates the parentless window that ApplySkin reached earlier, without
    // another call.
    ASSERT_TRUE(w.LoadSkin("Cool"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(reminder.styleSheet(), w.styleSheet());
    // A dialog owned by the window keeps an empty sheet of its own after ApplySkin and inherits
    // the skin from its owner. ensurePolished applies the sheet before the palette is read, so the
    // colour is 0x654321.
    QDialog dialog(&w); // opened later, owned by the window
    auto* probe = new QLabel(&dialog);
    probe->setObjectName(QStringLiteral("probe"));
    ApplySkin(&dialog);
    EXPECT_TRUE(dialog.styleSheet().isEmpty());
    probe->ensurePolished();
    EXPECT_EQ(probe->palette().color(QPalette::WindowText), QColor(0x65, 0x43, 0x21));
}

// An empty program folder has no skin files at all. Unlike a damaged file, a missing one rewrites
// the stored choice to Dawn. The menu then enables only Dawn, and loading an absent skin fails and
// leaves Dawn in use.
TEST(MainWindow, MissingSkinFileFallsBackToDawn) {
    QTemporaryDir programFolder;
    MainFixture f(1252, programFolder.path() + u'/');
    f.Set(stSkin, "Charm");
    TfrmMain& w = f.CreateAndShow();
    EXPECT_EQ(f.Setting(stSkin), "Dawn");
    EXPECT_EQ(w.SkinKey(), "Dawn");
    EXPECT_EQ(w.SkinRow(), 2);
    EXPECT_FALSE(w.styleSheet().isEmpty());
    w.SkinMenu()->popup(QPoint(0, 0));
    w.SkinMenu()->hide();
    EXPECT_FALSE(w.SkinItem(0)->isEnabled());
    EXPECT_FALSE(w.SkinItem(1)->isEnabled());
    EXPECT_TRUE(w.SkinItem(2)->isEnabled());
    EXPECT_TRUE(w.SkinItem(2)->isChecked());
    EXPECT_FALSE(w.SkinItem(3)->isEnabled());
    EXPECT_FALSE(w.LoadSkin("Cool"));
    EXPECT_FALSE(w.LoadSkin("NoSuchSkin"));
    EXPECT_EQ(w.SkinKey(), "Dawn");
}

// The window hides at start only with the "ss" argument, setting 63 on and a tray; with "ss" and
// no tray it minimises instead. The prompt waits: the window is still visible at 300 ms and has
// acted by 800 ms.
TEST(MainWindow, StartPrompt) {
    struct Case {
        const char* what;
        QStringList arguments;
        bool setting63;
        bool trayExists;
        bool hidden;
        bool minimised;
    };
    const Case cases[] = {
        {"ss and setting 63: to the tray", {"Orbalume", "ss"}, true, true, true, false},
        {"ss without a tray: minimised", {"Orbalume", "ss"}, true, false, false, true},
        {"ss without setting 63 stays", {"Orbalume", "ss"}, false, true, false, false},
        {"setting 63 without ss stays", {"Orbalume"}, true, true, false, false},
    };
    for (const Case& c : cases) {
        MainFixture f;
        // Booleans in the settings are stored as "-1" for on and "0" for off, as the always-on-top
        // test also shows.
        f.Set(stHideAtAutostart, c.setting63 ? "-1" : "0");
        TfrmMain& w = f.Create(c.trayExists);
        w.SetStartArguments(c.arguments);
        w.show();
        Pump(300);
        EXPECT_TRUE(w.isVisible()) << c.what << ": too early";
        Pump(500);
        EXPECT_EQ(!w.isVisible(), c.hidden) << c.what;
        EXPECT_EQ(w.isMinimized(), c.minimised) << c.what;
        // Once shown again from the tray the window stays, because the prompt does not run a
        // second time.
        if (c.hidden) {
            // Brought back from the tray it stays: the prompt runs once.
            w.TrayIcon1Click();
            Pump(800);
            EXPECT_TRUE(w.isVisible()) << c.what;
        }
    }
}

// The close button hides the window without minimising it. The tray menu's display item switches
// between showing and hiding, and showing calls the page's WindowShown once more. A close request
// from the window system is refused, so close() returns false, and the window is hidden while the
// program goes on.
TEST(MainWindow, CloseHidesAndTheTrayBringsItBack) {
    MainFixture f;
    f.UseRecordingPages();
    TfrmMain& w = f.CreateAndShow();
    const int shownBefore = f.task->shown;
    f.Child<QToolButton>("btnClose")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Minimised());
    // The tray menu offers to show it again.
    w.pmTrayPopup();
    EXPECT_EQ(f.Child<QAction>("muTrayDisplay")->text(), "Show Main Window");
    f.Child<QAction>("muTrayDisplay")->trigger();
    EXPECT_TRUE(w.isVisible());
    // Showing again restarts the task timer.
    EXPECT_EQ(f.task->shown, shownBefore + 1);
    w.pmTrayPopup();
    EXPECT_EQ(f.Child<QAction>("muTrayDisplay")->text(), "Hide to Tray");

    // A close from the window system hides as well; the program goes on.
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.isVisible());
    w.TrayIcon1Click();
    EXPECT_TRUE(w.isVisible());
}

// With no tray to go to, closing minimises; Minimised() agrees with Qt's state, and command 1
// restores the window.
TEST(MainWindow, WithoutATrayHidingMinimises) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow(false);
    f.Child<QToolButton>("btnClose")->click();
    Pump(20);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(w.Minimised());
    w.HandleCommand(1, 0);
    Pump(20);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(w.Minimised());
}

// After the exit item, destroying the window writes the settings file, which is read back with
// byte checks. The left edge of -20 is stored as 0, the state as "0" for normal, and music page
// code 4 as start page "3".
TEST(MainWindow, ExitSavesPlacementAndPage) {
    MainFixture f;
    f.UseRecordingPages();
    TfrmMain& w = f.CreateAndShow();
    w.move(-20, 60);
    w.resize(800, 600);
    f.Child<QTabWidget>("pgMain")->setCurrentIndex(1);
    EXPECT_EQ(w.CurrentPageCode(), 4);
    Pump(20);
    f.Child<QAction>("muClose")->trigger();
    EXPECT_FALSE(w.isVisible());
    f.w.reset(); // destroying the window saves the state

    TDataTable saved;
    saved.CheckBytes = true;
    saved.LoadFromFile(Global().settingsFile, 0, 0);
    EXPECT_EQ(saved.Header(stWindowState).Text(), "0");
    EXPECT_EQ(saved.Header(stLeft).Text(), "0"); // negative left stored as 0
    EXPECT_EQ(saved.Header(stTop).Text(), "60");
    EXPECT_EQ(saved.Header(stWidth).Text(), "800");
    EXPECT_EQ(saved.Header(stHeight).Text(), "600");
    EXPECT_EQ(saved.Header(stStartPage).Text(), "3");
}

// dynamic_cast makes sure the child named frmTimer really is the task page before its list is
// used. The widths set on the list must appear in cell 8 of the task settings row after the exit's
// save.
TEST(MainWindow, TaskListColumnWidthsReachTheSettingsFile) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    auto* page = dynamic_cast<TfrmTimer*>(w.findChild<QWidget*>(QStringLiteral("frmTimer")));
    ASSERT_TRUE(page);
    page->List()->SetWidths(QStringLiteral("20.20.10.30.0"));
    f.w.reset(); // the exit's save

    TDataTable saved;
    saved.CheckBytes = true;
    saved.LoadFromFile(Global().settingsFile, 0, 0);
    ASSERT_GT(saved.RowCount(), kTaskSettingsRow);
    EXPECT_EQ(saved.Rows(kTaskSettingsRow)->Cells(8).Text(), "20.20.10.30.0");
}

// SetTypeWidth must accept 260. The category width and column widths land in the music settings
// row.
TEST(MainWindow, MusicPaneAndColumnWidthsReachTheSettingsFile) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    auto* page = w.findChild<TfrmMusic*>(QStringLiteral("frmMusic"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->SetTypeWidth(260));
    page->List()->SetWidths(QStringLiteral("45.35.0"));
    f.w.reset(); // the exit's save; the page goes after the file was written

    TDataTable saved;
    saved.CheckBytes = true;
    saved.LoadFromFile(Global().settingsFile, 0, 0);
    ASSERT_GT(saved.RowCount(), kMusicSettingsRow);
    EXPECT_EQ(saved.Rows(kMusicSettingsRow)->Cells(msCategoryWidth).Text(), "260");
    EXPECT_EQ(saved.Rows(kMusicSettingsRow)->Cells(msColumnWidths).Text(), "45.35.0");
}

// SaveState asks both pages to save and writes the file right away. The task page shown is code 3,
// so the start page is stored as "2".
TEST(MainWindow, SaveStateAsksBothPagesAndWritesTheFile) {
    MainFixture f;
    f.UseRecordingPages();
    TfrmMain& w = f.CreateAndShow();
    w.move(100, 80);
    w.SaveState();
    EXPECT_EQ(f.music->saved, 1);
    // The task table too: a power action may end the session before the
    // window is destroyed.
    EXPECT_EQ(f.task->saved, 1);
    TDataTable saved;
    saved.CheckBytes = true;
    saved.LoadFromFile(Global().settingsFile, 0, 0);
    EXPECT_EQ(saved.Header(stLeft).Text(), "100");
    EXPECT_EQ(saved.Header(stTop).Text(), "80");
    EXPECT_EQ(saved.Header(stStartPage).Text(), "2");
}

// While maximised the state is stored as "2" and the size as the default 720 by 550, not the
// maximised size. The maximise button's tip switches between Restore and Maximize.
TEST(MainWindow, MaximisedExitStoresTheDefaultSize) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    f.Child<QToolButton>("btnMaximize")->click();
    Pump(50);
    ASSERT_TRUE(w.isMaximized());
    EXPECT_EQ(f.Child<QToolButton>("btnMaximize")->toolTip(), "Restore");
    w.SaveState();
    EXPECT_EQ(f.Setting(stWindowState), "2");
    EXPECT_EQ(f.Setting(stWidth), "720");
    EXPECT_EQ(f.Setting(stHeight), "550");
    f.Child<QToolButton>("btnMaximize")->click();
    Pump(50);
    EXPECT_FALSE(w.isMaximized());
    EXPECT_EQ(f.Child<QToolButton>("btnMaximize")->toolTip(), "Maximize");
}

// Without a player set, only Play and Close are offered, with Pause hidden. With the fake, Play
// shows one text when stopped and another when paused, and each press calls PlayPause. While
// playing, Pause replaces Play, Stop and Previous are enabled, and Next follows the fake's false.
TEST(MainWindow, TrayMenuFollowsPlayback) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    auto item = [&](const char* name) { return f.Child<QAction>(name); };
    // No music page playback: stop, previous and next off, pause hidden,
    // Play there to start the page's list.
    w.pmTrayPopup();
    EXPECT_FALSE(item("muTrayMusicStop")->isEnabled());
    EXPECT_FALSE(item("muTrayMusicPause")->isVisible());
    EXPECT_TRUE(item("muTrayMusicPlay")->isVisible());
    EXPECT_FALSE(item("muTrayPreviousSong")->isEnabled());
    EXPECT_FALSE(item("muTrayNextSong")->isEnabled());
    EXPECT_TRUE(item("muTrayClose")->isEnabled());

    TFakeTrayMusic music;
    w.SetTrayMusic(&music);
    // Stopped: Play starts the music page's list.
    w.pmTrayPopup();
    EXPECT_TRUE(item("muTrayMusicPlay")->isVisible());
    EXPECT_TRUE(item("muTrayMusicPlay")->isEnabled());
    EXPECT_EQ(item("muTrayMusicPlay")->text(), MsgText(5, 15));
    item("muTrayMusicPlay")->trigger();
    EXPECT_EQ(music.presses, 1);
    // The count is reset so the later press of Pause is counted alone.
    music.presses = 0;

    music.inPlayback = music.playing = true;
    w.pmTrayPopup();
    EXPECT_TRUE(item("muTrayMusicStop")->isEnabled());
    EXPECT_TRUE(item("muTrayMusicPause")->isVisible());
    EXPECT_FALSE(item("muTrayMusicPlay")->isVisible());
    EXPECT_TRUE(item("muTrayPreviousSong")->isEnabled());
    EXPECT_FALSE(item("muTrayNextSong")->isEnabled());
    item("muTrayMusicPause")->trigger();
    EXPECT_EQ(music.presses, 1);

    music.playing = false;
    w.pmTrayPopup();
    EXPECT_FALSE(item("muTrayMusicPause")->isVisible());
    EXPECT_TRUE(item("muTrayMusicPlay")->isVisible());
    EXPECT_EQ(item("muTrayMusicPlay")->text(), MsgText(1, 34)) << "paused: Resume";
    item("muTrayMusicStop")->trigger();
    EXPECT_EQ(music.stops, 1);
    // The fake is a local that goes before the fixture destroys the window, so the window must not
    // keep pointing to it.
    w.SetTrayMusic(nullptr);
}

// Always on top switches from both menus without moving the window and without hiding it. Opacity
// comes from the alpha byte over 255: 204 gives 0.8 and 153 gives 0.6; with transparency off the
// stored alpha is ignored and opacity is 1.0.
TEST(MainWindow, AlwaysOnTopAndTransparencyApplyLive) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    const QRect before = w.geometry();
    f.Child<QAction>("muAlwaysTop")->trigger();
    EXPECT_EQ(f.Setting(stStayOnTop), "-1");
    EXPECT_TRUE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w.geometry(), before);
    w.pmTrayPopup();
    EXPECT_TRUE(f.Child<QAction>("muTrayAlwaysTop")->isChecked());
    f.Child<QAction>("muTrayAlwaysTop")->trigger();
    EXPECT_EQ(f.Setting(stStayOnTop), "0");
    EXPECT_FALSE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.isVisible());

    EXPECT_DOUBLE_EQ(w.windowOpacity(), 1.0);
    f.Set(stTransparent, "-1");
    f.Set(stAlpha, "204");
    w.ApplyTransparency();
    EXPECT_NEAR(w.windowOpacity(), 0.8, 0.01);
    f.Set(stTransparent, "0");
    w.ApplyTransparency();
    EXPECT_DOUBLE_EQ(w.windowOpacity(), 1.0);
    // ApplyAlphaBlend takes its values directly, not from the settings, which still have
    // transparency off.
    w.ApplyAlphaBlend(true, 153); // as the options dialog does while it is open
    EXPECT_NEAR(w.windowOpacity(), 0.6, 0.01);
}

// What goes wrong with the data files reaches the status line and one
// message window that never blocks; a shutdown whose state cannot be saved
// is refused with the reason.
TEST(MainWindow, FailuresReachTheStatusLineAndRefuseAShutdown) {
    // A posted notice fills the status line and shows the non-modal box named boxFailure; a later
    // failure goes into that same box, which keeps both texts. While the last save of the task
    // file failed, command 14 does nothing but tell why in the status line. After a good save the
    // same command powers off, and ShowStatus replaces the text.
    MainFixture f;
    TFakePowerActions power;
    TfrmMain& w = f.CreateAndShow();
    w.SetPowerActions(&power);
    TDataNotices& notices = TDataNotices::Instance();
    notices.Post("first failure");
    EXPECT_EQ(w.StatusText(), "first failure");
    auto* box = w.findChild<QMessageBox*>("boxFailure");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());

    notices.SaveAttempted("/data/Timers.dat", false, "No space left on device");
    EXPECT_TRUE(w.StatusText().contains("/data/Timers.dat"));
    EXPECT_TRUE(box->text().contains("first failure"));
    EXPECT_TRUE(box->text().contains("No space left on device"));

    w.HandleCommand(14, 0);
    EXPECT_TRUE(power.actions.isEmpty());
    EXPECT_TRUE(w.StatusText().contains("Shut Down")) << w.StatusText().toStdString();
    EXPECT_TRUE(w.StatusText().contains("No space left on device"));

    // The file written again: the shutdown goes ahead.
    notices.SaveAttempted("/data/Timers.dat", true, QString());
    w.HandleCommand(14, 0);
    EXPECT_EQ(power.actions, QStringList{"PowerOff"});
    w.ShowStatus("ready");
    EXPECT_EQ(w.StatusText(), "ready");
}

// Command 88 moves the window to the left edge and keeps its top; 1 shows a hidden window. Codes
// 13, 0, -1 and 99 change nothing visible and start no power action. Command 14 saves the
// placement before powering off, as an exit would.
TEST(MainWindow, CommandMessage) {
    MainFixture f;
    TFakePowerActions power;
    TfrmMain& w = f.CreateAndShow();
    w.SetPowerActions(&power);
    w.move(60, 40);
    w.HandleCommand(88, 0);
    EXPECT_EQ(w.pos(), QPoint(0, 40));

    w.hide();
    w.HandleCommand(1, 0);
    EXPECT_TRUE(w.isVisible());
    for (int code : {13, 0, -1, 99}) w.HandleCommand(code, 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(power.actions.isEmpty());

    // Before a shut down the state is saved, as on exit.
    w.move(70, 80);
    w.HandleCommand(14, 0);
    EXPECT_EQ(power.actions, QStringList{"PowerOff"});
    TDataTable saved;
    saved.CheckBytes = true;
    saved.LoadFromFile(Global().settingsFile, 0, 0);
    EXPECT_EQ(saved.Header(stLeft).Text(), "70");
    EXPECT_EQ(saved.Header(stTop).Text(), "80");

    // Through the command port, as another process sends it.
    ASSERT_NE(w.CommandPort()->Handle(), 0u);
    w.hide();
    bool delivered = false;
    std::thread sender(
        [&] { delivered = SendCommandPortCommand(w.CommandPort()->Handle(), 1, 0); });
    // The command is handled in this thread, so events are pumped for up to three seconds while
    // the sender thread waits; delivered is read only after join().
    QElapsedTimer timer;
    timer.start();
    while (!w.isVisible() && timer.elapsed() < 3000) Pump(10);
    sender.join();
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(w.isVisible());
}

// A key with no text, such as Up, is routed to the page shown; a letter carrying text is not. A
// key the page leaves is not routed to it a second time. A page change moves both routing and
// focus to the new page.
TEST(MainWindow, KeysWheelFocusAndIdleGoToThePageShown) {
    MainFixture f;
    f.UseRecordingPages();
    TfrmMain& w = f.CreateAndShow();
    ASSERT_NE(f.task, nullptr);
    ASSERT_EQ(w.CurrentPage(), f.task);

    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(f.task, &up);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(f.task, &letter);
    EXPECT_EQ(f.task->keys, (std::vector<int>{Qt::Key_Up}));

    // A key the page leaves goes on, and the page sees it only once.
    f.task->consumeKeys = false;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(f.task, &down);
    EXPECT_EQ(f.task->keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Down}));

    // Position (5, 5) and a global point over the window; the pixel delta is zero and the angle
    // delta is -120 vertically, one notch down, which the page records as true.
    QWheelEvent wheel(QPointF(5, 5), QPointF(w.mapToGlobal(QPoint(100, 100))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.task, &wheel);
    EXPECT_EQ(f.task->wheels, (std::vector<bool>{true}));

    // Page change moves the routing and the focus.
    const int musicFocus = f.music->focusCalls;
    f.Child<QTabWidget>("pgMain")->setCurrentIndex(1);
    EXPECT_EQ(w.CurrentPageCode(), 4);
    EXPECT_GT(f.music->focusCalls, musicFocus);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(f.music, &enter);
    EXPECT_EQ(f.music->keys, (std::vector<int>{Qt::Key_Return}));

    // Idle time goes to the page shown, once per batch of events: an idle
    // window does not keep calling it.
    const auto runLoop = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const int taskIdle = f.task->idleCalls;
    // One timer gives the loop a batch of work; after it the loop is idle, and the music page gets
    // idle calls while the hidden task page gets none.
    QTimer::singleShot(10, [] {}); // some work, then the loop waits
    runLoop(60);
    EXPECT_GT(f.music->idleCalls, 0);
    EXPECT_EQ(f.task->idleCalls, taskIdle);
    const int before = f.music->idleCalls;
    QTimer::singleShot(200, [] {});
    runLoop(400);
    // During a 400 ms loop with one timer, six calls at most prove an idle window does not call
    // the page again and again.
    EXPECT_LE(f.music->idleCalls - before, 6);

    // Keys of other windows are theirs.
    QLineEdit elsewhere;
    elsewhere.show();
    QKeyEvent otherUp(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(&elsewhere, &otherUp);
    EXPECT_EQ(f.music->keys.size(), 1u);
}

// A typed character sent to the page while a dialog named frmPassword is shown goes to that dialog
// instead. The filter counts the press and returns false, and the dialog lets the key go: it
// neither reaches the page nor lands in the edit. Once the dialog is hidden, a key without text
// reaches the page again.
TEST(MainWindow, TypedCharactersGoToAShownPasswordDialog) {
    MainFixture f;
    f.UseRecordingPages();
    TfrmMain& w = f.CreateAndShow();
    QDialog password;
    password.setObjectName(QStringLiteral("frmPassword"));
    auto* edit = new QLineEdit(&password);
    password.show();
    edit->setFocus();
    Pump(20);
    // The character goes to the dialog, which lets it go: it neither reaches
    // the page nor ends up in the password.
    int seenByDialog = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++*count;
            return false;
        }
    } counter(&seenByDialog);
    password.installEventFilter(&counter);
    f.task->consumeKeys = false;
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(f.task, &typed);
    EXPECT_EQ(seenByDialog, 1);
    EXPECT_TRUE(f.task->keys.empty());
    EXPECT_EQ(edit->text(), "");
    password.hide();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(f.task, &again);
    EXPECT_EQ(seenByDialog, 1);
    EXPECT_EQ(f.task->keys.size(), 1u);
    Q_UNUSED(w);
}

// The two menu items start programs through the fake runner with the site address and their own
// page names. The About box registers itself as the modal dialog while it is open, its donate
// button starts a third program, and closing it clears the registration.
TEST(MainWindow, WebPagesAndAboutBox) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    Q_UNUSED(w);
    f.Child<QAction>("muForum")->trigger();
    f.Child<QAction>("muDonate")->trigger();
    ASSERT_EQ(f.runner.starts.size(), 2u);
    const QString site = QStringLiteral("https://www.quintor-soft.example/index.php?hl=2&nm=");
    EXPECT_TRUE(f.runner.starts[0].Command().join(u' ').contains(site + "Orbalume"));
    EXPECT_TRUE(f.runner.starts[1].Command().join(u' ').contains(site + "donate"));

    TfrmAbout about(f.w.get());
    EXPECT_EQ(Global().modalDialog, &about);
    EXPECT_EQ(about.lblWebSite->Url(), site + "Orbalume");
    EXPECT_EQ(about.lblWebSite->text(), "https://www.quintor-soft.example");
    EXPECT_TRUE(about.lblSupport->text().contains(u'@'));
    EXPECT_TRUE(about.findChild<QLabel*>("lblVersion")
                    ->text()
                    .contains(QCoreApplication::applicationVersion()));
    about.btnDonate->click();
    EXPECT_EQ(f.runner.starts.size(), 3u);
    about.btnClose->click();
    EXPECT_EQ(Global().modalDialog, nullptr);
}

// Dragging the grip from (5, 5) to (35, 25) adds 30 by 20, so 720 by 550 becomes 750 by 570; the
// grip follows to (736, 556) and the close button to 750 - 45. A width of 50 is raised to the
// minimum of 160.
TEST(MainWindow, CornerGripResizesAndTheMinimumWidthHolds) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    auto* grip = f.Child<QLabel>("lblCorner");
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(grip->mapToGlobal(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(35, 25), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(35, 25), Qt::NoButton);
    EXPECT_EQ(w.size(), QSize(750, 570));
    EXPECT_EQ(w.NormalHeight(), 570);
    EXPECT_EQ(f.Geometry("lblCorner"), QRect(736, 556, 12, 12));
    EXPECT_EQ(f.Geometry("btnClose").left(), 750 - 45);

    w.resize(50, 300);
    EXPECT_EQ(w.width(), 160);
}

// A click, a move after release and a wobble under the drag distance start no move on the title
// strip or the footer. A drag past the distance goes to the window manager once with no edges,
// however many moves follow. When the window manager refuses, the window follows the drag itself:
// pressing at (200, 10) and moving to (230, 20) moves it by (30, 10).
TEST(MainWindow, AClickOnTheTitleStripOrStatusBarStartsNoMove) {
    MainFixture f;
    TfrmMain& w = f.CreateAndShow();
    std::vector<Qt::Edges> systemDrags;
    bool systemAnswers = true;
    w.SetSystemDrag([&](Qt::Edges edges) {
        systemDrags.push_back(edges);
        return systemAnswers;
    });
    auto send = [&](QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    };
    const int distance = QApplication::startDragDistance();
    for (const char* band : {"pnlTitle", "pnlFooter"}) {
        SCOPED_TRACE(band);
        auto* strip = f.Child<QWidget>(band);
        const QPoint at(200, strip->height() / 2);
        systemDrags.clear();
        // A click, and a press that wobbles less than the drag distance.
        send(strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(strip, QEvent::MouseButtonRelease, at, Qt::NoButton);
        send(strip, QEvent::MouseMove, at + QPoint(40, 0), Qt::NoButton);
        send(strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(strip, QEvent::MouseMove, at + QPoint(distance / 2, 0), Qt::LeftButton);
        send(strip, QEvent::MouseButtonRelease, at, Qt::NoButton);
        EXPECT_TRUE(systemDrags.empty());
        // A real drag goes to the window manager once.
        send(strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(strip, QEvent::MouseMove, at + QPoint(distance + 2, 0), Qt::LeftButton);
        send(strip, QEvent::MouseMove, at + QPoint(distance + 9, 0), Qt::LeftButton);
        send(strip, QEvent::MouseButtonRelease, at, Qt::NoButton);
        ASSERT_EQ(systemDrags.size(), 1u);
        EXPECT_EQ(systemDrags[0], Qt::Edges());
    }
    // Without the window manager the window follows a drag, not a click.
    systemAnswers = false;
    auto* title = f.Child<QWidget>("pnlTitle");
    const QPoint start = w.pos();
    send(title, QEvent::MouseButtonPress, QPoint(200, 10), Qt::LeftButton);
    send(title, QEvent::MouseButtonRelease, QPoint(200, 10), Qt::NoButton);
    send(title, QEvent::MouseMove, QPoint(260, 10), Qt::NoButton);
    EXPECT_EQ(w.pos(), start);
    send(title, QEvent::MouseButtonPress, QPoint(200, 10), Qt::LeftButton);
    send(title, QEvent::MouseMove, QPoint(230, 20), Qt::LeftButton);
    send(title, QEvent::MouseButtonRelease, QPoint(230, 20), Qt::NoButton);
    EXPECT_EQ(w.pos(), start + QPoint(30, 10));
}

// The task page's edits take what the user types while inside the main window.
TEST(MainWindow, TypingReachesTheTaskEditor) {
    // A click at the left of the time edit gives it focus, Home goes to its start, and the six
    // digits fill its fields in order with the separators kept, giving "10:24:52".
    MainFixture f;
    f.CreateAndShow();
    auto* time = f.Child<QLineEdit>("timeStartTime");
    ASSERT_NE(time, nullptr);
    QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(4, 5));
    Pump(30);
    EXPECT_EQ(QApplication::focusWidget(), time);
    QTest::keyClick(time, Qt::Key_Home);
    QTest::keyClicks(time, QStringLiteral("102452"));
    Pump(30);
    EXPECT_EQ(time->text(), QStringLiteral("10:24:52"));
}
