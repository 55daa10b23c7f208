#pragma once
// The program's main window: a frameless, skinned window with a title strip
// (program icon, caption, menu, minimise, maximise/restore and close
// buttons), the page control with the task page and the music page, the
// corner grip, the main menu, the tray icon and its menu. It listens on the
// command port, routes the keyboard, the wheel, focus and idle time to the
// page shown, remembers its placement and saves the program's state when it
// is destroyed.

#include "CommandPort.h"
#include "Global.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class ICommandTarget;
class IMainPage;
class IOptionHost;
class IPowerActions;
class ITrayMusic;
class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class TCommandDispatcher;
class TCommandPort;
class TCornerGrip;
class TMprisService;
class TMusicPlayback;
class TMusicTray;
class TTaskService;
class TTitleButton;

// How the main window builds itself.
struct TMainFormOptions {
    // The music page, when the window does not open on it, is built once the
    // window has been painted (or as soon as something needs it), so that
    // the window comes up sooner.
    bool musicPageLater = false;
    // The last good copies of the settings are renewed once the window has
    // been painted (LoadSettings left them).
    bool settingsCopyLater = false;
    // What shows this instance to the outside comes once the window has been
    // painted: the tray icon, and the command port's handle in the shared
    // table (where a second start looks for it, and waits until it is there).
    bool announceLater = false;
};

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Creates the page of a code (3 task page, 4 music page) as a child of its
    // tab sheet. The default factory gives each sheet a placeholder page.
    using TPageFactory = std::function<IMainPage*(int pageCode, QWidget* sheet)>;
    // The factory the next windows are created with; an empty one restores
    // the default.
    static void SetPageFactory(TPageFactory factory);

    explicit TfrmMain(const TSystemFacts& facts, QWidget* parent = nullptr,
                      TMainFormOptions options = {});
    ~TfrmMain() override;

    TCommandPort* CommandPort() const { return m_port; }

    // --- Operations the other parts call ---

    // Brings the window back from the tray or from its minimised state.
    void ShowMainWindow();
    // Hides the window to the tray; where no tray exists it minimises instead.
    void HideToTray();
    // Raises and activates the window as it is.
    void BringToFront();
    // Applies setting 8 without moving, resizing or activating the window.
    void ApplyAlwaysOnTop();
    // Applies settings 6 and 7.
    void ApplyTransparency();
    // Translucency `alpha` (0..255) when `on`, opaque otherwise; the options
    // dialog applies its changes through it at once.
    void ApplyAlphaBlend(bool on, int alpha);
    // Loads the skin of `key` and, with `remember`, records it in setting 2;
    // false (and the current skin stays) when the key is not in the skins
    // table or its file is missing or damaged.
    bool LoadSkin(const QString& key, bool remember = true);
    // Applies the language's fonts and the current skin's colours to the
    // window and both pages (the colour editor calls it after every change).
    void ApplyFontsAndColours();
    // Writes the music page's tables, the page shown (setting 61), the
    // placement (settings 20 to 24) and the settings file. Called when the
    // window is destroyed, by the backup dialog before it copies the data
    // files, and before a power action. False when some data file could not
    // be written (the user has been told which and why).
    bool SaveState();
    // The status line at the foot of the window: a plain status text, or a
    // failure (shown in the failure colour until the next status text).
    void ShowStatus(const QString& text);
    // Shows a failure in the status line and in a message window that
    // collects the failures until the user closes it; never blocks.
    void ShowFailure(const QString& text);
    QString StatusText() const;
    // A power action was not carried out because the state could not be saved.
    void PowerActionRefused(int code);
    // Ends the program (the exit items of both menus).
    void Exit();

    // The power actions the command message carries out (default: the
    // session's, through logind); `power` must outlive the window.
    void SetPowerActions(IPowerActions* power);
    // The music page's playback for the tray menu; none disables its items.
    void SetTrayMusic(ITrayMusic* music) { m_trayMusic = music; }
    // The tray icon's hint; empty restores the product title.
    void SetTrayHint(const QString& hint);
    // The music page's playback engine: the tray's music rows, hint and
    // sleep submenu, due music tasks and the desktop's media controls follow
    // it from now on. Null detaches it (before the engine goes).
    void AttachPlayback(TMusicPlayback* playback);
    TMusicPlayback* Playback() const { return m_playback; }
    TMusicTray* MusicTray() const { return m_musicTray.get(); }
    TMprisService* Mpris() const { return m_mpris.get(); }
    // The command line the start prompt reads (default: the application's).
    void SetStartArguments(const QStringList& arguments) { m_arguments = arguments; }
    // Replaces the test whether a tray exists (tests and desktops that
    // report it wrongly); an empty function restores the system's answer.
    void SetTrayProbe(std::function<bool()> probe) { m_trayProbe = std::move(probe); }
    // Replaces the window manager's move (no edges) or resize of the window;
    // false lets the window follow the pointer itself. An empty function
    // restores the window system's.
    void SetSystemDrag(std::function<bool(Qt::Edges edges)> drag) {
        m_systemDrag = std::move(drag);
    }
    // The mouse wheel at a global position, as the pages hand it on.
    void RouteWheel(const QPoint& globalPos, bool down);

    // --- State ---

    // 3 while the task page is shown, 4 while the music page is, else 0.
    int CurrentPageCode() const { return m_pageCode; }
    IMainPage* CurrentPage() const;
    IMainPage* TaskPage() const { return m_taskPage; }
    // The music page, built now if it was left for later.
    IMainPage* MusicPage() { return EnsureMusicPage(); }
    QString SkinKey() const;
    int SkinRow() const { return m_skinRow; }
    bool Minimised() const { return m_minimised; }
    // Hidden to the tray or minimised: what the tray and command 1 restore.
    bool HiddenOrMinimised() const;
    int NormalHeight() const { return m_normalHeight; }
    bool Created() const { return m_created; }
    // The window has been painted on the screen once: what the first
    // picture does not need (the music page's songs, the services on the
    // session bus, the tray icon) has been started.
    bool OnScreen() const { return m_onScreen; }
    // True when hiding goes to a tray icon rather than minimising.
    bool TrayAvailable() const;

    QMenu* MainMenu() const { return pmMenu; }
    QMenu* SkinMenu() const { return muSkin; }
    QMenu* TrayMenu() const { return pmTray; }
    QSystemTrayIcon* TrayIcon() const { return TrayIcon1; }
    QAction* SkinItem(int row) const;

public slots:
    // The command message, carried out by the command dispatcher.
    void HandleCommand(int code, qint64 param);

    void pgMainChange(int index);
    void btnMenuClick();
    void btnMinimizeClick();
    void btnMaximizeClick();
    void btnCloseClick();
    void pmMenuPopup();
    void pmMenuMenuClose();
    void muSkinClick();
    void muSkin0Click(int row);
    void muAlwaysTopClick(bool checked);
    void muOptionClick();
    void muDataClick();
    void muForumClick();
    void muDonateClick();
    void muAboutClick();
    void TrayIcon1Click();
    void pmTrayPopup();
    void muTrayDisplayClick();
    void muTrayMusicStopClick();
    void muTrayMusicPauseClick();
    void muTrayMusicPlayClick();
    void muTrayPreviousSongClick();
    void muTrayNextSongClick();
    void TimerPromptTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void CreatePages();
    // Builds the music page unless it is there; returns it.
    IMainPage* EnsureMusicPage();
    void SetTexts();
    void PlaceAtStartUp();
    void LayoutTitleStrip();
    void UpdateMaximizeButton();
    void FocusCurrentList();
    void ApplySkinSheet();
    void ApplicationIdle();
    // Runs once, after the first paint (or a while after the first show
    // should no paint come): the work that can follow the window's mapping.
    void AfterFirstPaint();
    // Writes the command port's handle into the shared table, once.
    void PublishHandle();
    // Makes the tray icon (hidden), once.
    void CreateTrayIcon();
    bool RouteKey(QObject* watched, QEvent* event);
    Qt::Edges EdgesAt(const QPoint& pos) const;
    // Hands the pending press to the window manager, or follows it itself.
    void BeginDrag();
    QString SiteAddress() const;

    TCommandPort* m_port = nullptr;
    // The activation a second start handed over with its command.
    TActivation m_activation;
    std::unique_ptr<ICommandTarget> m_commandTarget;
    std::unique_ptr<IPowerActions> m_sessionPower;
    std::unique_ptr<TCommandDispatcher> m_commands;
    std::unique_ptr<IOptionHost> m_optionHost;
    ITrayMusic* m_trayMusic = nullptr;
    TMusicPlayback* m_playback = nullptr;
    std::unique_ptr<TMusicTray> m_musicTray;
    std::unique_ptr<TMprisService> m_mpris;
    std::function<bool()> m_trayProbe;
    QStringList m_arguments;

    // Window state.
    bool m_created = false;
    bool m_minimised = false;
    int m_pageCode = 0;
    int m_normalHeight = 0;
    bool m_skinSwitching = false;
    bool m_promptDone = false;
    bool m_exiting = false;
    bool m_onScreen = false;
    // The handle not yet written into the shared table (0: none or done).
    quint32 m_handleToPublish = 0;
    bool m_afterPaintQueued = false;
    QPointer<TTaskService> m_taskService;
    int m_skinRow = -1;
    QString m_skinSheet;

    // Dragging and border resizing of the frameless window.
    enum class TDrag { None, Move, Resize };
    TDrag m_drag = TDrag::None;
    // A press that becomes a move or resize once the pointer has gone the
    // drag distance.
    bool m_pressPending = false;
    std::function<bool(Qt::Edges edges)> m_systemDrag;
    Qt::Edges m_dragEdges;
    QPoint m_dragStart;
    QRect m_dragGeometry;

    // Events routed to the page once, although Qt offers them to each parent.
    const QEvent* m_lastRouted = nullptr;
    quint64 m_lastRoutedTime = 0;
    bool m_idlePending = true;

    // Controls.
    QWidget* pnlTitle = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblCaption = nullptr;
    TTitleButton* btnMenu = nullptr;
    TTitleButton* btnMinimize = nullptr;
    TTitleButton* btnMaximize = nullptr;
    TTitleButton* btnClose = nullptr;
    QTabWidget* pgMain = nullptr;
    QWidget* tabTimer = nullptr;
    QWidget* tabMusic = nullptr;
    QWidget* pnlFooter = nullptr;
    QLabel* lblWelcome = nullptr;
    QPointer<QMessageBox> m_failureBox;
    TCornerGrip* lblCorner = nullptr;
    IMainPage* m_taskPage = nullptr;
    IMainPage* m_musicPage = nullptr;
    TMainFormOptions m_options;
    QTimer* TimerPrompt = nullptr;

    // Menus and tray.
    QMenu* pmMenu = nullptr;
    QAction* muAlwaysTop = nullptr;
    QAction* muOption = nullptr;
    QAction* muData = nullptr;
    QMenu* muSkin = nullptr;
    QAction* muSkinItems[4] = {};
    QAction* muForum = nullptr;
    QAction* muDonate = nullptr;
    QAction* muAbout = nullptr;
    QAction* muClose = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* pmTray = nullptr;
    QAction* muTrayDisplay = nullptr;
    QAction* muTrayMusicStop = nullptr;
    QAction* muTrayMusicPause = nullptr;
    QAction* muTrayMusicPlay = nullptr;
    QAction* muTrayPreviousSong = nullptr;
    QAction* muTrayNextSong = nullptr;
    QAction* muTrayAlwaysTop = nullptr;
    QAction* muTrayClose = nullptr;
};
