// The main window's title strip (its buttons and tab change), its menu
// (skins, always on top, options, data, web pages, about) and the tray icon's
// menu, which also steers the music.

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

// The rectangles of every part come from the free layout function, which uses the skin key and the
// current size, so this must run again after each skin change or resize.
void TfrmMain::LayoutTitleStrip() {
    const TTitleLayout l = ::LayoutTitleStrip(SkinKey(), size());
    pnlTitle->setGeometry(l.pnlTitle);
    Image1->setGeometry(l.image1);
    lblCaption->setGeometry(l.lblCaption);
    btnMenu->setGeometry(l.btnMenu);
    btnMinimize->setGeometry(l.btnMinimize);
    btnMaximize->setGeometry(l.btnMaximize);
    btnClose->setGeometry(l.btnClose);
    pgMain->setGeometry(l.pgMain);
    pnlFooter->setGeometry(l.pnlFooter);
    lblCorner->setGeometry(l.lblCorner);
    // Stacking: the band at the bottom, buttons over it (each overlapping
    // its right neighbour), the grip on top.
    pnlTitle->lower();
    pnlFooter->lower();
    btnMinimize->raise();
    btnMaximize->raise();
    btnClose->raise();
    lblCorner->raise();
    // The grip is hidden while maximised, matching EdgesAt, which gives no edges then.
    lblCorner->setVisible(!isMaximized());
}

void TfrmMain::UpdateMaximizeButton() {
    if (isMaximized()) {
        btnMaximize->SetSkinElement(QStringLiteral("restorebutton2"));
        btnMaximize->setToolTip(MsgText(1, 12));
    } else {
        btnMaximize->SetSkinElement(QStringLiteral("maximizebutton2"));
        btnMaximize->setToolTip(MsgText(1, 9));
    }
    // The accessible name copies the tooltip, so it must be set after the tooltip has been chosen.
    btnMaximize->setAccessibleName(btnMaximize->toolTip());
}

void TfrmMain::pgMainChange(int index) {
    // When the index maps to code 4, the music page is built before the code changes, so the focus
    // call below finds a page to focus.
    if (PageCodeForIndex(index) == 4) EnsureMusicPage();
    m_pageCode = PageCodeForIndex(index);
    FocusCurrentList();
}

void TfrmMain::FocusCurrentList() {
    if (IMainPage* page = CurrentPage()) page->FocusList();
}

void TfrmMain::btnMenuClick() {
    FocusCurrentList();
    // The menu opens at the button's bottom-left corner.
    pmMenu->popup(btnMenu->mapToGlobal(QPoint(0, btnMenu->height())));
}

void TfrmMain::btnMinimizeClick() {
    showMinimized();
}

void TfrmMain::btnMaximizeClick() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// Close hides to the tray, or minimises where there is no tray; only the Exit items end the
// program.
void TfrmMain::btnCloseClick() {
    HideToTray();
}

void TfrmMain::pmMenuPopup() {
    muAlwaysTop->setChecked(SettingBoolean(Global(), stStayOnTop));
    // The tooltip is cleared while the menu is open so it does not cover the menu; pmMenuMenuClose
    // puts it back.
    btnMenu->setToolTip(QString());
}

void TfrmMain::pmMenuMenuClose() {
    btnMenu->setToolTip(MsgText(1, 11));
}

// Refreshes the four skin items. A row beyond the skins table, or a missing table, gives an empty
// key, which leaves the item disabled and unchecked. An item is enabled only when its skin's files
// are available.
void TfrmMain::muSkinClick() {
    const TGlobal& g = Global();
    const QString current = SkinKey();
    for (int row = 0; row < 4; ++row) {
        const QString key = g.skins && row < g.skins->RowCount()
                                ? g.skins->Rows(row)->GetText(true, u',', 0, 1)
                                : QString();
        muSkinItems[row]->setEnabled(!key.isEmpty() && SkinAvailable(g.programFolder, key));
        muSkinItems[row]->setChecked(!key.isEmpty() && key == current);
    }
}

void TfrmMain::muSkin0Click(int row) {
    const TGlobal& g = Global();
    // A row outside the skins table is ignored.
    if (!g.skins || row < 0 || row >= g.skins->RowCount()) return;
    const QString key = g.skins->Rows(row)->GetText(true, u',', 0, 1);
    if (key != SkinKey()) {
        // The window is hidden while the skin, fonts, colours and layout change, and shown again
        // only if it was visible before. If the load fails, the old skin and layout stay.
        m_skinSwitching = true;
        const bool wasVisible = isVisible();
        hide();
        if (LoadSkin(key)) {
            ApplyFontsAndColours();
            LayoutTitleStrip();
        }
        if (wasVisible) show();
        m_skinSwitching = false;
    }
    // A click toggles the item: the checks follow the skin in use instead.
    muSkinClick();
}

// The setting is stored first, both menus' check items are set to match, and then the window
// applies it.
void TfrmMain::muAlwaysTopClick(bool checked) {
    SetSettingBoolean(Global(), stStayOnTop, checked);
    muAlwaysTop->setChecked(checked);
    muTrayAlwaysTop->setChecked(checked);
    ApplyAlwaysOnTop();
}

void TfrmMain::muOptionClick() {
    // With Shift held and the editor unlocked, the skin colour editor.
    ShowOptionsDialog(*m_optionHost, this);
}

void TfrmMain::muDataClick() {
    TfrmDataBackup dialog(this);
    // The dialog gets this hook so it can save the window's state before it copies the data files.
    dialog.SaveMainState = [this] { SaveState(); };
    // A restore was handed over: the program ends so that it can run.
    if (dialog.exec() == QDialog::Accepted) Exit();
}

QString TfrmMain::SiteAddress() const {
    const QString site = SettingText(Global(), stSiteAddress);
    // An empty site setting falls back to the maker's default address.
    return site.isEmpty() ? MakerDefaults().siteAddress : site;
}

void TfrmMain::muForumClick() {
    const TGlobal& g = Global();
    OpenWithAssociatedProgram(SitePageAddress(SiteAddress(), g.languageIndex, g.programKey), true);
}

void TfrmMain::muDonateClick() {
    OpenWithAssociatedProgram(
        SitePageAddress(SiteAddress(), Global().languageIndex, QStringLiteral("donate")), true);
}

void TfrmMain::muAboutClick() {
    TfrmAbout about(this);
    about.exec();
}

// The tray icon restores a hidden or minimised window and only raises a visible one.
void TfrmMain::TrayIcon1Click() {
    if (HiddenOrMinimised())
        ShowMainWindow();
    else
        BringToFront();
}

void TfrmMain::pmTrayPopup() {
    // The whole tray menu is derived from three inputs: whether the window is hidden, the music's
    // state and the stay-on-top setting. playStarts chooses which of two texts the play item
    // shows.
    const TTrayMenuState s = TrayMenuStateFor(HiddenOrMinimised(), ReadTrayMusic(m_trayMusic),
                                              SettingBoolean(Global(), stStayOnTop));
    muTrayDisplay->setText(MsgText(1, s.displayEntry));
    muTrayMusicStop->setEnabled(s.stopEnabled);
    muTrayMusicPause->setVisible(s.pauseVisible);
    muTrayMusicPause->setEnabled(s.pauseEnabled);
    muTrayMusicPlay->setText(s.playStarts ? MsgText(5, 15) : MsgText(1, 34));
    muTrayMusicPlay->setVisible(s.playVisible);
    muTrayMusicPlay->setEnabled(s.playEnabled);
    muTrayPreviousSong->setEnabled(s.previousEnabled);
    muTrayNextSong->setEnabled(s.nextEnabled);
    muTrayAlwaysTop->setChecked(s.alwaysOnTopChecked);
}

// The display item toggles: it restores a hidden window and hides a visible one.
void TfrmMain::muTrayDisplayClick() {
    if (HiddenOrMinimised())
        ShowMainWindow();
    else
        HideToTray();
}

// With no tray music attached, each music item does nothing. The pause and play items both call
// PlayPause.
void TfrmMain::muTrayMusicStopClick() {
    if (m_trayMusic) m_trayMusic->Stop();
}

void TfrmMain::muTrayMusicPauseClick() {
    if (m_trayMusic) m_trayMusic->PlayPause();
}

void TfrmMain::muTrayMusicPlayClick() {
    if (m_trayMusic) m_trayMusic->PlayPause();
}

void TfrmMain::muTrayPreviousSongClick() {
    if (m_trayMusic) m_trayMusic->Previous();
}

void TfrmMain::muTrayNextSongClick() {
    if (m_trayMusic) m_trayMusic->Next();
}

void TfrmMain::TimerPromptTimer() {
    // The timer is stopped first so the start prompt runs once. The window hides only when the
    // command line and the autostart setting call for it.
    TimerPrompt->stop();
    if (HidesAtStart(m_arguments, SettingBoolean(Global(), stHideAtAutostart))) HideToTray();
}
