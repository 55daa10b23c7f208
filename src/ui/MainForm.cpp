// The main window: construction, pages, texts, skin and fonts, the operations
// the rest of the program asks of it, and its events. Its title strip and
// menus are in MainFormMenus.cpp, its frame (moving, resizing) in
// MainFormFrame.cpp.

#include "MainForm.h"

#include "AboutForm.h"
#include "CommandDispatcher.h"
#include "CommandPort.h"
#include "CornerGrip.h"
#include "DataBackupForm.h"
#include "DataSafety.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "MainPage.h"
#include "MainWindowRules.h"
#include "MprisService.h"
#include "TaskService.h"
#include "TaskSongs.h"
#include "MusicForm.h"
#include "MusicLibrary.h"
#include "MusicPlayback.h"
#include "MusicTray.h"
#include "OptionForm.h"
#include "Placement.h"
#include "PlatformUi.h"
#include "PowerActions.h"
#include "ProgramIcon.h"
#include "Settings.h"
#include "Skins.h"
#include "TimerForm.h"
#include "TitleButton.h"
#include "TitleLayout.h"
#include "TrayMusic.h"
#include "UiFonts.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// From the first show to the work that follows the first paint, should no
// paint come.
constexpr int kAfterShowFallbackMs = 2000;

// Captions of the skin items by row of the skins table: entries of group 1.
constexpr int kSkinEntryForRow[] = {37, 38, 39, 40};

// The password dialog's window while it is shown.
QWidget* VisiblePasswordDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("frmPassword")) return w;
    return nullptr;
}

TfrmMain::TPageFactory& PageFactory() {
    static TfrmMain::TPageFactory factory;
    return factory;
}

// The main window as the command dispatcher sees it.
class TMainCommandTarget : public ICommandTarget {
public:
    explicit TMainCommandTarget(TfrmMain& w) : m_w(w) {}
    bool IsHiddenOrMinimised() override { return m_w.HiddenOrMinimised(); }
    void ShowMainWindow() override { m_w.ShowMainWindow(); }
    void BringToFront() override { m_w.BringToFront(); }
    bool SaveState() override { return m_w.SaveState(); }
    void PowerActionRefused(int code) override { m_w.PowerActionRefused(code); }
    int WindowLeft() override { return m_w.x(); }
    void SetWindowLeft(int left) override { m_w.move(left, m_w.y()); }
    void Pause(int msecs) override {
        if (msecs > 0) QThread::msleep(static_cast<unsigned long>(msecs));
    }

private:
    TfrmMain& m_w;
};

} // namespace

void TfrmMain::SetPageFactory(TPageFactory factory) {
    PageFactory() = std::move(factory);
}

TfrmMain::TfrmMain(const TSystemFacts& facts, QWidget* parent, TMainFormOptions options)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_options(options) {
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_StyledBackground, true);
    setMouseTracking(true);
    setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
    TGlobal& g = Global();

    // 1. Shared values; the command port's number is this window's handle
    // for other processes.
    m_port = new TCommandPort(this);
    m_commandTarget = std::make_unique<TMainCommandTarget>(*this);
    auto host = std::make_unique<TOptionHostFunctions>();
    host->alphaBlend = [this](bool on, int alpha) { ApplyAlphaBlend(on, alpha); };
    host->fontsAndColours = [this] { ApplyFontsAndColours(); };
    host->skinRow = [this] { return m_skinRow; };
    m_optionHost = std::move(host);
    // Forms and reminder windows get the skin of this window.
    SetSkinSheetProvider([window = QPointer<TfrmMain>(this)] {
        return window ? window->styleSheet() : QString();
    });
    m_sessionPower = std::make_unique<TLogindPowerActions>();
    SetPowerActions(nullptr);
    const quint32 handle = m_port->Listen();
    PrepareSharedValues(g, handle, facts);
    // 2. First-run defaults.
    ApplyFirstRunDefaults(g);
    // 3. A skin whose file is gone falls back to the built-in one.
    if (!SkinAvailable(g.programFolder, SkinKey())) SetSetting(g, stSkin, kBuiltInSkin);

    m_arguments = QCoreApplication::arguments();
    CreateControls();
    CreateMenus();
    // 4. The icon of the title strip. The window and the tray get theirs once
    // the window is on the screen (AfterFirstPaint).
    Image1->setPixmap(ProgramPixmap(16, devicePixelRatioF()));
    // 5. Transparency.
    ApplyTransparency();
    // 6. Placement.
    PlaceAtStartUp();
    // 7. Texts.
    SetMsgLanguage(g.languageIndex);
    LoadMsgText();
    SetTexts();
    // 8. The skin, which this window and so every later dialog uses.
    // A damaged skin file shows the built-in skin for this session but keeps
    // the user's choice, which works again once the file is mended.
    if (!LoadSkin(SkinKey()) && !LoadSkin(kBuiltInSkin, false)) m_skinRow = -1;
    LayoutTitleStrip();
    // 9. The pages.
    CreatePages();
    // 10. Fonts and colours.
    ApplyFontsAndColours();
    // 11. The page shown at the last exit.
    pgMain->setCurrentIndex(PageIndexForSetting(SettingInteger(Global(), stStartPage, 2)));
    m_pageCode = PageCodeForIndex(pgMain->currentIndex());
    connect(pgMain, &QTabWidget::currentChanged, this, &TfrmMain::pgMainChange);
    // 12. Keyboard, wheel and idle routing for the whole application.
    qApp->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this,
                [this] { m_idlePending = true; });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { ApplicationIdle(); });
    }
    // 13. Dragging by the client area: the mouse handlers below.
    // 14. Publish the handle where a second start finds it.
    m_port->captionProvider = [this] { return windowTitle(); };
    connect(m_port, &TCommandPort::activationReceived, this,
            [this](const QByteArray& token, const QByteArray& startupId) {
                m_activation = {token, startupId};
            });
    connect(m_port, &TCommandPort::commandReceived, this, &TfrmMain::HandleCommand);
    m_handleToPublish = handle;
    if (!m_options.announceLater) PublishHandle();
    // 15.
    m_created = true;
    // Notices about the data files (damaged files set aside, failed writes)
    // go to the status line and a message window from now on; those of the
    // start-up are shown now.
    TDataNotices::Instance().SetSink([this](const QString& text) { ShowFailure(text); });
}

TfrmMain::~TfrmMain() {
    TDataNotices::Instance().SetSink(nullptr);
    qApp->removeEventFilter(this);
    if (m_created) {
        m_created = false;
        // Ending (also at the session's end) never waits for a click: a save
        // that fails now is told on the standard error by the data notices
        // rather than in a box.
        if (auto* music = dynamic_cast<TfrmMusic*>(m_musicPage)) music->ShowInformation = nullptr;
        SaveState();
    }
    if (TrayIcon1) TrayIcon1->hide();
}

// ---------------------------------------------------------------- creation

void TfrmMain::CreateControls() {
    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setAttribute(Qt::WA_StyledBackground, true);
    pnlFooter = new QWidget(this);
    pnlFooter->setObjectName(QStringLiteral("pnlFooter"));
    pnlFooter->setAttribute(Qt::WA_StyledBackground, true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblWelcome = new QLabel(pnlFooter);
    lblWelcome->setObjectName(QStringLiteral("lblWelcome"));
    lblWelcome->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Pointer moves over the bands reach the window, which shows the sizing
    // cursors along its edges.
    for (QWidget* band : {static_cast<QWidget*>(pnlTitle), static_cast<QWidget*>(pnlFooter),
                          static_cast<QWidget*>(lblCaption), static_cast<QWidget*>(lblWelcome)})
        band->setMouseTracking(true);
    auto* footer = new QHBoxLayout(pnlFooter);
    footer->setContentsMargins(8, 0, 20, 0);
    footer->addWidget(lblWelcome);

    btnMenu = new TTitleButton(QStringLiteral("menubutton2"), this);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnMinimize = new TTitleButton(QStringLiteral("minimizebutton2"), this);
    btnMinimize->setObjectName(QStringLiteral("btnMinimize"));
    btnMaximize = new TTitleButton(QStringLiteral("maximizebutton2"), this);
    btnMaximize->setObjectName(QStringLiteral("btnMaximize"));
    btnClose = new TTitleButton(QStringLiteral("closebutton2"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnMenu, &QToolButton::clicked, this, &TfrmMain::btnMenuClick);
    connect(btnMinimize, &QToolButton::clicked, this, &TfrmMain::btnMinimizeClick);
    connect(btnMaximize, &QToolButton::clicked, this, &TfrmMain::btnMaximizeClick);
    connect(btnClose, &QToolButton::clicked, this, &TfrmMain::btnCloseClick);

    pgMain = new QTabWidget(this);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    pgMain->setDocumentMode(false);
    pgMain->tabBar()->setDrawBase(false);
    pgMain->setFocusPolicy(Qt::NoFocus);
    pgMain->tabBar()->setFocusPolicy(Qt::NoFocus);
    tabTimer = new QWidget;
    tabTimer->setObjectName(QStringLiteral("tabTimer"));
    tabMusic = new QWidget;
    tabMusic->setObjectName(QStringLiteral("tabMusic"));
    pgMain->addTab(tabTimer, QString());
    pgMain->addTab(tabMusic, QString());

    lblCorner = new TCornerGrip(this);
    lblCorner->raise();

    // Keys of the window: the pages switch with Ctrl+Tab and Ctrl+PgDown
    // (next) or Ctrl+Shift+Tab and Ctrl+PgUp (previous), wherever the focus
    // is; F10 opens the main menu, whose button the keyboard cannot reach.
    const auto pageKey = [this](QKeySequence keys, int step) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] {
            const int count = pgMain->count();
            if (count > 0) pgMain->setCurrentIndex((pgMain->currentIndex() + step + count) % count);
        });
    };
    pageKey(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    pageKey(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    pageKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    pageKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
    pageKey(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, &TfrmMain::btnMenuClick);

    TimerPrompt = new QTimer(this);
    TimerPrompt->setObjectName(QStringLiteral("TimerPrompt"));
    TimerPrompt->setSingleShot(true);
    TimerPrompt->setInterval(600);
    connect(TimerPrompt, &QTimer::timeout, this, &TfrmMain::TimerPromptTimer);
}

void TfrmMain::CreateMenus() {
    pmMenu = new QMenu(this);
    pmMenu->setObjectName(QStringLiteral("pmMenu"));
    pmMenu->setSeparatorsCollapsible(true);
    muAlwaysTop = pmMenu->addAction(QString());
    muAlwaysTop->setObjectName(QStringLiteral("muAlwaysTop"));
    muAlwaysTop->setCheckable(true);
    pmMenu->addSeparator();
    muOption = pmMenu->addAction(QString());
    muOption->setObjectName(QStringLiteral("muOption"));
    muData = pmMenu->addAction(QString());
    muData->setObjectName(QStringLiteral("muData"));
    pmMenu->addSeparator();
    muSkin = pmMenu->addMenu(QString());
    muSkin->setObjectName(QStringLiteral("muSkin"));
    for (int row = 0; row < 4; ++row) {
        QAction* item = muSkin->addAction(QString());
        item->setObjectName(QStringLiteral("muSkin%1").arg(row));
        item->setData(row);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, row] { muSkin0Click(row); });
        muSkinItems[row] = item;
    }
    pmMenu->addSeparator();
    muForum = pmMenu->addAction(QString());
    muForum->setObjectName(QStringLiteral("muForum"));
    muDonate = pmMenu->addAction(QString());
    muDonate->setObjectName(QStringLiteral("muDonate"));
    muAbout = pmMenu->addAction(QString());
    muAbout->setObjectName(QStringLiteral("muAbout"));
    pmMenu->addSeparator();
    muClose = pmMenu->addAction(QString());
    muClose->setObjectName(QStringLiteral("muClose"));

    connect(pmMenu, &QMenu::aboutToShow, this, &TfrmMain::pmMenuPopup);
    connect(pmMenu, &QMenu::aboutToHide, this, &TfrmMain::pmMenuMenuClose);
    connect(muSkin, &QMenu::aboutToShow, this, &TfrmMain::muSkinClick);
    connect(muAlwaysTop, &QAction::triggered, this, &TfrmMain::muAlwaysTopClick);
    connect(muOption, &QAction::triggered, this, &TfrmMain::muOptionClick);
    connect(muData, &QAction::triggered, this, &TfrmMain::muDataClick);
    connect(muForum, &QAction::triggered, this, &TfrmMain::muForumClick);
    connect(muDonate, &QAction::triggered, this, &TfrmMain::muDonateClick);
    connect(muAbout, &QAction::triggered, this, &TfrmMain::muAboutClick);
    connect(muClose, &QAction::triggered, this, &TfrmMain::Exit);

    pmTray = new QMenu(this);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    pmTray->setSeparatorsCollapsible(true);
    muTrayDisplay = pmTray->addAction(QString());
    muTrayDisplay->setObjectName(QStringLiteral("muTrayDisplay"));
    pmTray->addSeparator();
    muTrayMusicStop = pmTray->addAction(QString());
    muTrayMusicStop->setObjectName(QStringLiteral("muTrayMusicStop"));
    muTrayMusicPause = pmTray->addAction(QString());
    muTrayMusicPause->setObjectName(QStringLiteral("muTrayMusicPause"));
    muTrayMusicPlay = pmTray->addAction(QString());
    muTrayMusicPlay->setObjectName(QStringLiteral("muTrayMusicPlay"));
    muTrayPreviousSong = pmTray->addAction(QString());
    muTrayPreviousSong->setObjectName(QStringLiteral("muTrayPreviousSong"));
    muTrayNextSong = pmTray->addAction(QString());
    muTrayNextSong->setObjectName(QStringLiteral("muTrayNextSong"));
    pmTray->addSeparator();
    muTrayAlwaysTop = pmTray->addAction(QString());
    muTrayAlwaysTop->setObjectName(QStringLiteral("muTrayAlwaysTop"));
    muTrayAlwaysTop->setCheckable(true);
    pmTray->addSeparator();
    muTrayClose = pmTray->addAction(QString());
    muTrayClose->setObjectName(QStringLiteral("muTrayClose"));

    connect(pmTray, &QMenu::aboutToShow, this, &TfrmMain::pmTrayPopup);
    connect(muTrayDisplay, &QAction::triggered, this, &TfrmMain::muTrayDisplayClick);
    connect(muTrayMusicStop, &QAction::triggered, this, &TfrmMain::muTrayMusicStopClick);
    connect(muTrayMusicPause, &QAction::triggered, this, &TfrmMain::muTrayMusicPauseClick);
    connect(muTrayMusicPlay, &QAction::triggered, this, &TfrmMain::muTrayMusicPlayClick);
    connect(muTrayPreviousSong, &QAction::triggered, this, &TfrmMain::muTrayPreviousSongClick);
    connect(muTrayNextSong, &QAction::triggered, this, &TfrmMain::muTrayNextSongClick);
    connect(muTrayAlwaysTop, &QAction::triggered, this, &TfrmMain::muAlwaysTopClick);
    connect(muTrayClose, &QAction::triggered, this, &TfrmMain::Exit);

    if (!m_options.announceLater) CreateTrayIcon();
}

void TfrmMain::CreateTrayIcon() {
    if (TrayIcon1) return;
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setContextMenu(pmTray);
    // A song may have begun before the icon was made.
    const QString hint = m_playback ? m_playback->TrayHint() : QString();
    TrayIcon1->setToolTip(hint.isEmpty() ? windowTitle() : hint);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    TrayIcon1Click();
            });
}

void TfrmMain::CreatePages() {
    if (const TPageFactory& factory = PageFactory()) m_taskPage = factory(3, tabTimer);
    if (!m_taskPage) {
        auto* task = new TfrmTimer(tabTimer);
        // Power actions of reminders and of the task check reach the system
        // through the command message, handled once the current event is done.
        task->OnPostCommand = [this](qint64, int code, qint64 argument) {
            QMetaObject::invokeMethod(
                this, [this, code, argument] { HandleCommand(code, argument); },
                Qt::QueuedConnection);
        };
        // Due music tasks play through the music page's engine.
        task->OnPlayTaskSong = [this](int category, int row, bool onlyOne, int minutes) {
            EnsureMusicPage();
            if (m_playback) m_playback->PlayTaskSong(category, row, onlyOne, minutes);
        };
        // A due music task whose file is gone says so instead of playing nothing.
        task->IsTaskSongMissing = [this](int category, int songRow) {
            auto* music = dynamic_cast<TfrmMusic*>(EnsureMusicPage());
            const TDataTable* songs = music ? music->Library().EnsureSongs(category) : nullptr;
            if (!songs || songRow < 0 || songRow >= songs->RowCount()) return false;
            return !QFileInfo(songs->Rows(songRow)->Cells(scPath).Text()).isFile();
        };
        // A due task whose file is missing says so in the status line.
        task->OnStatusText = [this](const QString& text) { ShowStatus(text); };
        m_taskPage = task;
        // The task page seeds the alarm-sound folder: private whatever the
        // umask it was made with.
        TightenDataFolder(Global().dataFolder + QStringLiteral("Media"));
    }
    // The music page is built now when the window opens on it; otherwise
    // once the window has been painted.
    const bool opensOnMusic =
        PageCodeForIndex(PageIndexForSetting(SettingInteger(Global(), stStartPage, 2))) == 4;
    if (!m_options.musicPageLater || opensOnMusic) EnsureMusicPage();
    if (auto* task = dynamic_cast<TfrmTimer*>(m_taskPage)) {
        // Tasks from the command line and other programs of the user come in
        // on the session bus and go through the page, which shows them at once.
        TTaskService::THost host;
        host.table = &task->Table();
        host.clock = &task->ClockSource();
        host.formats = &Global().formats;
        host.dataFolder = Global().dataFolder;
        host.languageIndex = Global().languageIndex;
        host.changed = [task] { task->TasksChangedOutside(); };
        host.findSong = [this](const QString& text) -> std::optional<TSongRef> {
            auto* music = dynamic_cast<TfrmMusic*>(EnsureMusicPage());
            if (!music) return std::nullopt;
            return FindLibrarySong(music->Library(), text);
        };
        // Published once the window is on the screen: a task command meanwhile
        // waits for it to appear.
        m_taskService = new TTaskService(std::move(host), task);
    }
    // The page form fills its sheet, also after every resize.
    auto* layout = new QVBoxLayout(tabTimer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_taskPage->PageWidget());
}

IMainPage* TfrmMain::EnsureMusicPage() {
    if (m_musicPage) return m_musicPage;
    if (const TPageFactory& factory = PageFactory()) m_musicPage = factory(4, tabMusic);
    if (!m_musicPage) {
        // The songs of the category last shown are read once the window is
        // on the screen; what needs them before waits for them.
        TMusicPageOptions options;
        options.readSongsLater = true;
        auto* music = new TfrmMusic(tabMusic, std::move(options));
        // "Set to task" hands the song to the task being edited.
        auto* task = dynamic_cast<TfrmTimer*>(m_taskPage);
        music->TaskEditorIsMusic = [task]() { return task && task->CurrentAction() == 4; };
        music->SetToTimer = [task](int category, int row, const QString& title) {
            return task && task->MusicSelection(category, row, title);
        };
        m_musicPage = music;
        AttachPlayback(music->Playback());
    }
    // The page form fills its sheet, also after every resize.
    auto* layout = new QVBoxLayout(tabMusic);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_musicPage->PageWidget());
    // Built after the window: it takes the window's fonts and colours and
    // shows with the window (its songs are read in AfterFirstPaint, which
    // builds the page before it is done).
    if (m_created) {
        m_musicPage->ApplyFontsAndColours();
        if (isVisible()) m_musicPage->PageWidget()->show();
    }
    return m_musicPage;
}

void TfrmMain::SetTexts() {
    TGlobal& g = Global();
    // The caption is the product title; a second start finds this instance
    // by the instance title inside it.
    QString title = MsgText(1, 125);
    if (!g.instanceTitle.isEmpty() && !title.contains(g.instanceTitle)) title = g.instanceTitle;
    // Not the application's display name: the window system would append
    // that to every dialog's title. Message boxes without a caption read it
    // from here.
    qApp->setProperty("productTitle", title);
    setWindowTitle(title);
    lblCaption->setText(title);
    if (TrayIcon1) TrayIcon1->setToolTip(title);
    lblWelcome->setText(MsgText(1, 1));
    pgMain->setTabText(0, MsgText(1, 126));
    pgMain->setTabText(1, MsgText(1, 127));

    btnClose->setToolTip(MsgText(1, 8));
    btnMinimize->setToolTip(MsgText(1, 10));
    btnMenu->setToolTip(MsgText(1, 11));
    // The title buttons show glyphs only: readers name them by their hints,
    // which stay even while the menu button's hint is hidden.
    btnClose->setAccessibleName(MsgText(1, 8));
    btnMinimize->setAccessibleName(MsgText(1, 10));
    btnMenu->setAccessibleName(MsgText(1, 11));
    pgMain->setAccessibleName(title);
    UpdateMaximizeButton();

    muAlwaysTop->setText(MsgText(1, 15));
    muOption->setText(MsgText(1, 14));
    muData->setText(MsgText(1, 16));
    muSkin->setTitle(MsgText(1, 36));
    for (int row = 0; row < 4; ++row) muSkinItems[row]->setText(MsgText(1, kSkinEntryForRow[row]));
    muForum->setText(MsgText(1, 20));
    muDonate->setText(MsgText(1, 30));
    muAbout->setText(MsgText(1, 22));
    muClose->setText(MsgText(1, 23));

    muTrayMusicStop->setText(MsgText(1, 27));
    muTrayMusicPause->setText(MsgText(1, 33));
    muTrayMusicPlay->setText(MsgText(1, 34));
    muTrayPreviousSong->setText(MsgText(1, 31));
    muTrayNextSong->setText(MsgText(1, 32));
    muTrayAlwaysTop->setText(MsgText(1, 15));
    muTrayClose->setText(MsgText(1, 23));
    pmTrayPopup();
}

void TfrmMain::PlaceAtStartUp() {
    TGlobal& g = Global();
    QSize screen = g.defaultWindowSize;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
    TPlacementValues values = g.settings ? ReadPlacement(*g.settings) : TPlacementValues{};
    const TStartPlacement place = PlaceAtStart(values, screen, g.defaultWindowSize);
    if (g.settings) WritePlacement(*g.settings, values);
    setGeometry(place.geometry);
    m_normalHeight = place.geometry.height();
    if (place.maximise) setWindowState(windowState() | Qt::WindowMaximized);
}

// ------------------------------------------------------------ operations

void TfrmMain::ShowMainWindow() {
    if (!isVisible()) {
        show();
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        // A dialog that was open when the window went away comes back on top.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
    } else if (isEnabled()) {
        if (isMinimized())
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        raise();
        activateWindow();
    }
    m_minimised = isMinimized();
}

void TfrmMain::HideToTray() {
    if (!isVisible()) return;
    if (!TrayAvailable()) {
        // Without a tray the window would be lost: minimise it instead.
        showMinimized();
        return;
    }
    hide();
    m_minimised = false;
}

bool TfrmMain::TrayAvailable() const {
    return m_trayProbe ? m_trayProbe() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TfrmMain::BringToFront() {
    raise();
    activateWindow();
}

bool TfrmMain::HiddenOrMinimised() const {
    return !isVisible() || isMinimized() || m_minimised;
}

void TfrmMain::ApplyAlwaysOnTop() {
    const bool onTop = SettingBoolean(Global(), stStayOnTop);
    if (QWindow* handle = windowHandle()) {
        // Through the window itself, so that the widget is not re-created,
        // moved or activated.
        if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
            handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
        if (onTop && isVisible()) raise();
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
}

void TfrmMain::ApplyTransparency() {
    ApplyAlphaBlend(SettingBoolean(Global(), stTransparent), SettingInteger(Global(), stAlpha, 255));
}

void TfrmMain::ApplyAlphaBlend(bool on, int alpha) {
    setWindowOpacity(on ? std::clamp(alpha, 0, 255) / 255.0 : 1.0);
}

QString TfrmMain::SkinKey() const {
    const QString key = SettingText(Global(), stSkin);
    return key.isEmpty() ? kBuiltInSkin : key;
}

QAction* TfrmMain::SkinItem(int row) const {
    return row >= 0 && row < 4 ? muSkinItems[row] : nullptr;
}

bool TfrmMain::LoadSkin(const QString& key, bool remember) {
    TGlobal& g = Global();
    if (!g.skins) return false;
    const int row = SkinRowIndex(*g.skins, key);
    if (row < 0) return false;
    const std::optional<QString> sheet = ReadSkinSheet(g.programFolder, key);
    if (!sheet) return false;
    m_skinSheet = *sheet;
    m_skinRow = row;
    if (remember) SetSetting(Global(), stSkin, key);
    ApplySkinSheet();
    return true;
}

void TfrmMain::ApplySkinSheet() {
    const TGlobal& g = Global();
    if (m_skinRow < 0 || !g.skins || m_skinRow >= g.skins->RowCount()) return;
    const QString sheet = ExpandSkinColours(m_skinSheet, *g.skins->Rows(m_skinRow));
    const QString previous = styleSheet();
    // Setting the same sheet again would restyle every widget for nothing.
    if (sheet == previous) return;
    // The sheet goes on this window rather than on the application: its
    // pages, menus and the dialogs it owns inherit it, and windows of their
    // own (reminders) take it from the skin provider when they are made, so
    // nothing outside this window is styled before it is shown.
    setStyleSheet(sheet);
    if (previous.isEmpty()) return;
    // A new skin or new colours reach the windows already given the old sheet.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != this && top->styleSheet() == previous) top->setStyleSheet(sheet);
}

void TfrmMain::ApplyFontsAndColours() {
    RegisterFontSubstitutions();
    const QFont font = WindowFont(Global().languageIndex);
    QApplication::setFont(font);
    setFont(font);
    // The colours of the skin row may have changed (colour editor).
    ApplySkinSheet();
    if (m_taskPage) m_taskPage->ApplyFontsAndColours();
    if (m_musicPage) m_musicPage->ApplyFontsAndColours();
}

bool TfrmMain::SaveState() {
    TGlobal& g = Global();
    if (m_taskPage) m_taskPage->SaveState();
    if (m_musicPage) m_musicPage->SaveState();
    if (!g.settings) return TDataNotices::Instance().FailingWrites().empty();
    SetSetting(g, stStartPage, QString::number(SettingForPageIndex(pgMain->currentIndex())));
    TPlacementValues values = ReadPlacement(*g.settings);
    PlaceAtSave(values, isMaximized(), pos(), width(), m_normalHeight, g.defaultWindowSize,
                WindowPositionsKnown());
    WritePlacement(*g.settings, values);
    try {
        SaveSettings(g);
    } catch (const EFileError&) {
        // Told through the data notices; the previous file stays intact and
        // the change is written at the next save.
    }
    return TDataNotices::Instance().FailingWrites().empty();
}

void TfrmMain::ShowStatus(const QString& text) {
    lblWelcome->setProperty("failure", false);
    lblWelcome->setStyleSheet(QString());
    lblWelcome->setText(text);
    lblWelcome->setToolTip(QString());
}

void TfrmMain::ShowFailure(const QString& text) {
    QString line = text;
    line.replace(u'\n', u' ');
    lblWelcome->setProperty("failure", true);
    lblWelcome->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblWelcome->setText(line);
    lblWelcome->setToolTip(text);
    lblWelcome->setAccessibleDescription(text);
    if (m_failureBox) {
        // One window collects what goes wrong until the user closes it.
        m_failureBox->setText(m_failureBox->text() + QStringLiteral("\n\n") + text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("boxFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setAccessibleName(windowTitle());
    m_failureBox = box;
    // Notices of the start-up arrive while the window is being created: the
    // box follows once the window is up, so that it is not lost behind it.
    if (isVisible())
        box->show();
    else
        QTimer::singleShot(0, box, [box] { box->show(); });
}

QString TfrmMain::StatusText() const {
    return lblWelcome->text();
}

void TfrmMain::PowerActionRefused(int code) {
    const QStringList names = MsgList(4, 40);
    const QString name = code >= 0 && code < names.size() ? names[code] : QString::number(code);
    TDataNotices::Instance().Post(
        MsgText(11, 7).arg(name, TDataNotices::Instance().FailingWritesText()));
}

void TfrmMain::Exit() {
    m_exiting = true;
    if (close()) {
        if (TrayIcon1) TrayIcon1->hide();
        // Leave the event loop at once (quit() would first ask every window
        // to close again). Without a running loop there is nothing to leave.
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
    } else {
        m_exiting = false;
    }
}

void TfrmMain::SetPowerActions(IPowerActions* power) {
    m_commands =
        std::make_unique<TCommandDispatcher>(*m_commandTarget, power ? *power : *m_sessionPower);
}

void TfrmMain::SetTrayHint(const QString& hint) {
    if (TrayIcon1) TrayIcon1->setToolTip(hint.isEmpty() ? windowTitle() : hint);
}

void TfrmMain::AttachPlayback(TMusicPlayback* playback) {
    if (m_trayMusic == m_musicTray.get()) m_trayMusic = nullptr;
    m_mpris.reset();
    m_musicTray.reset();
    m_playback = playback;
    if (!playback) {
        SetTrayHint(QString());
        return;
    }
    // The sleep submenu follows the song items, before their separator.
    const QList<QAction*> items = pmTray->actions();
    const qsizetype next = items.indexOf(muTrayNextSong) + 1;
    QAction* before = next > 0 && next < items.size() ? items.at(next) : nullptr;
    m_musicTray = std::make_unique<TMusicTray>(*playback, pmTray, before,
                                               [this](const QString& hint) { SetTrayHint(hint); });
    m_trayMusic = m_musicTray.get();
    SetTrayHint(playback->TrayHint());
    // Media keys and desktop players: published on the session bus when
    // there is one; a second instance never gets this far.
    TMprisHooks hooks;
    hooks.raise = [this] { TrayIcon1Click(); };
    hooks.quit = [this] { Exit(); };
    hooks.identity = windowTitle();
    m_mpris = std::make_unique<TMprisService>(*playback, std::move(hooks));
    // At start the service goes on the bus once the window is on the screen.
    if (m_onScreen) m_mpris->PublishOnSessionBus();
}

IMainPage* TfrmMain::CurrentPage() const {
    switch (m_pageCode) {
    case 3:
        return m_taskPage;
    case 4:
        return m_musicPage;
    default:
        return nullptr;
    }
}

void TfrmMain::RouteWheel(const QPoint& globalPos, bool down) {
    if (IMainPage* page = CurrentPage()) page->Wheel(globalPos, down);
}

void TfrmMain::HandleCommand(int code, qint64 param) {
    // Commands may reach for the music page (playing, the page itself).
    EnsureMusicPage();
    // Codes that are no command are dropped. A window that comes to the
    // front does so with the activation the command came with (on Wayland
    // the only way back from being minimised).
    const TActivation activation = std::exchange(m_activation, TActivation{});
    WithActivation(activation, QGuiApplication::platformName(),
                   [&] { m_commands->Dispatch(code, param); });
}

// ----------------------------------------------------------------- events

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a show by the program counts, not the window system's restore.
    if (event->spontaneous()) return;
    if (m_musicPage) m_musicPage->PageWidget()->show();
    if (m_taskPage) {
        m_taskPage->PageWidget()->show();
        m_taskPage->WindowShown();
    }
    // The first time once the window is on the screen (the tray speaks
    // over the session bus).
    if (m_onScreen && TrayIcon1) TrayIcon1->show();
    ApplyAlwaysOnTop();
    // The start prompt belongs to the first show only: a window brought back
    // from the tray must stay, and a skin change shows it again without it.
    if (!m_skinSwitching && !m_promptDone) {
        m_promptDone = true;
        TimerPrompt->start();
        // Should no paint come (a window system that never exposes it).
        QTimer::singleShot(kAfterShowFallbackMs, this, &TfrmMain::AfterFirstPaint);
    }
}

void TfrmMain::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_onScreen || m_afterPaintQueued) return;
    // After the painted picture has gone out to the window system.
    m_afterPaintQueued = true;
    QTimer::singleShot(0, this, &TfrmMain::AfterFirstPaint);
}

void TfrmMain::PublishHandle() {
    const quint32 handle = std::exchange(m_handleToPublish, 0);
    if (handle == 0) return;
    try {
        UpdateSharedCells(Global().sharedTableFile, Global().programKey, 1,
                          QString::number(handle));
    } catch (const EFileError&) {
        // Without the shared table a second start cannot find this one;
        // the program itself works on.
    }
}

void TfrmMain::AfterFirstPaint() {
    if (m_onScreen) return;
    // A music page left for later is built now, before its songs are read
    // and the media keys' service goes on the bus.
    EnsureMusicPage();
    m_onScreen = true;
    if (std::exchange(m_options.settingsCopyLater, false)) KeepSettingsCopy(Global());
    PublishHandle();
    // One icon for the application, its windows and the tray, so that each
    // size is drawn once for all of them. The window system's copy of it
    // (every size of the picture) is drawn here rather than before the
    // window first shows.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ProgramIcon());
    // The tray icon asks the session bus for a status notifier host when it
    // is made: after the first picture too.
    CreateTrayIcon();
    TrayIcon1->setIcon(QApplication::windowIcon());
    if (auto* music = dynamic_cast<TfrmMusic*>(m_musicPage)) music->ReadShownSongs();
    if (m_mpris) m_mpris->PublishOnSessionBus();
    if (m_taskService) m_taskService->PublishOnSessionBus();
    TrayIcon1->show();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_created) return;
    LayoutTitleStrip();
    m_normalHeight = height();
    FocusCurrentList();
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::ActivationChange:
        // Coming back to the window gives the current list the focus, unless
        // the click that activated it put the focus into another control.
        if (m_created && isActiveWindow()) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus == this || !isAncestorOf(focus)) FocusCurrentList();
        }
        break;
    case QEvent::WindowStateChange:
        m_minimised = isMinimized();
        if (btnMaximize) {
            UpdateMaximizeButton();
            LayoutTitleStrip();
        }
        break;
    default:
        break;
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!m_exiting) {
        // Closing from the window system (a close shortcut, the task bar)
        // hides to the tray like the close button: only the exit items end
        // the program.
        event->ignore();
        HideToTray();
        return;
    }
    // No update dialog runs in this build, so nothing holds the close up.
    event->accept();
}

bool TfrmMain::RouteKey(QObject* watched, QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Typed characters that reach this window while the password dialog is
    // shown belong to that dialog (which lets them go), not to this window.
    if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
        if (QWidget* dialog = VisiblePasswordDialog()) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), static_cast<ushort>(key->count()));
            QCoreApplication::sendEvent(dialog, &copy);
            return true;
        }
    }
    Q_UNUSED(watched);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (IMainPage* page = CurrentPage()) return page->KeyDown(key->key());
        return false;
    default:
        return false;
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    // Qt offers an event the receiver ignored to each of its parents in
    // turn; the page sees it once.
    const auto* input = static_cast<const QInputEvent*>(event);
    if (event == m_lastRouted && input->timestamp() == m_lastRoutedTime) return false;
    m_lastRouted = event;
    m_lastRoutedTime = input->timestamp();
    if (type == QEvent::KeyPress) return RouteKey(watched, event);
    const auto* wheel = static_cast<const QWheelEvent*>(event);
    const int dy = wheel->angleDelta().y();
    if (dy != 0) RouteWheel(wheel->globalPosition().toPoint(), dy < 0);
    // The wheel over the window is the page's, whether or not it moved a bar.
    return true;
}

void TfrmMain::ApplicationIdle() {
    // Called when the event loop is about to wait; only once per batch of
    // events, so that an idle handler never keeps the loop busy.
    if (!m_idlePending || !m_created) return;
    m_idlePending = false;
    if (IMainPage* page = CurrentPage()) page->IdleUpdate();
}
