/*
 * Bridges the playback engine to the tray menu. The ITrayMusic queries and commands are passed to
 * the engine unchanged. The class also builds an exclusive, checkable sleep submenu whose items
 * each store their choice in the action data and call SetSleepTimer with it. Engine signals and
 * the tray menu's aboutToShow all lead to Update, which re-checks the engine's current choice and
 * rewrites the submenu title with the minutes left, so the submenu follows changes made elsewhere.
 */
#include "MusicTray.h"

#include "HyMsgText.h"
#include "MusicPlayback.h"

#include <QActionGroup>
#include <QMenu>

TMusicTray::TMusicTray(TMusicPlayback& playback, QMenu* trayMenu, QAction* before,
                       std::function<void(const QString&)> setHint, QObject* parent)
    : QObject(parent), m_playback(playback) {
    muTrayMusicSleep = new QMenu(trayMenu);
    muTrayMusicSleep->setObjectName(QStringLiteral("muTrayMusicSleep"));
    m_group = new QActionGroup(muTrayMusicSleep);
    m_group->setExclusive(true);
    auto add = [this](int choice) {
        QAction* a = muTrayMusicSleep->addAction(QString());
        a->setCheckable(true);
        a->setData(choice);
        // A negative choice gets the name suffix 0 rather than a minus sign.
        a->setObjectName(QStringLiteral("muTrayMusicSleep%1").arg(choice < 0 ? 0 : choice));
        m_group->addAction(a);
        // Each lambda captures its own choice by value, so every item sets its own timer. The
        // exclusive group unchecks the other items.
        connect(a, &QAction::triggered, this, [this, choice] { m_playback.SetSleepTimer(choice); });
    };
    add(slEndOfSong);
    for (int minutes : kSleepMinutes) add(minutes);
    muTrayMusicSleep->addSeparator();
    add(slOff);
    muTrayMusicSleep->menuAction()->setObjectName(QStringLiteral("muTrayMusicSleepItem"));
    if (trayMenu) trayMenu->insertMenu(before, muTrayMusicSleep);

    if (setHint)
        connect(&m_playback, &TMusicPlayback::TrayHintChanged, this,
                [setHint](const QString& hint) { setHint(hint); });
    connect(&m_playback, &TMusicPlayback::SleepChoiceChanged, this, &TMusicTray::Update);
    connect(&m_playback, &TMusicPlayback::StatusChanged, this, &TMusicTray::Update);
    connect(&m_playback, &TMusicPlayback::TrackChanged, this, &TMusicTray::Update);
    // Refreshing just before the menu opens keeps the minutes current at each opening, whatever
    // the engine signalled in the meantime.
    if (trayMenu) connect(trayMenu, &QMenu::aboutToShow, this, &TMusicTray::Update);
    SetTexts();
    Update();
}

TMusicTray::~TMusicTray() {
    // Deleted explicitly. With a null tray menu the submenu has no parent to free it; with a tray
    // menu it would otherwise live as long as that menu.
    delete muTrayMusicSleep;
}

bool TMusicTray::InPlayback() const {
    return m_playback.InPlayback();
}

bool TMusicTray::Playing() const {
    return m_playback.Playing();
}

bool TMusicTray::PreviousEnabled() const {
    return m_playback.PreviousEnabled();
}

bool TMusicTray::NextEnabled() const {
    return m_playback.NextEnabled();
}

void TMusicTray::Stop() {
    m_playback.Stop();
}

void TMusicTray::PlayPause() {
    m_playback.PlayButton();
}

void TMusicTray::Previous() {
    m_playback.Previous();
}

void TMusicTray::Next() {
    m_playback.Next();
}

QAction* TMusicTray::SleepItem(int choice) const {
    for (QAction* a : m_group->actions())
        if (a->data().toInt() == choice) return a;
    return nullptr;
}

void TMusicTray::SetTexts() {
    for (QAction* a : m_group->actions()) {
        const int choice = a->data().toInt();
        if (choice == slEndOfSong)
            a->setText(MsgText(13, 1));
        else if (choice == slOff)
            a->setText(MsgText(13, 3));
        else
            a->setText(MsgText(13, 2).arg(choice));
    }
    Update();
}

void TMusicTray::Update() {
    // Always reachable: a timer set while nothing plays can be cancelled,
    // and the title tells how long the music has left.
    const qint64 left = m_playback.SleepLeftMs();
    const QString title =
        left < 0 ? MsgText(13, 0) : MsgText(13, 4).arg(MsgText(13, 0)).arg((left + 59999) / 60000);
    // Comparing first avoids setting an unchanged title every time the menu opens.
    if (muTrayMusicSleep->title() != title) muTrayMusicSleep->setTitle(title);
    if (QAction* item = SleepItem(m_playback.SleepChoice())) item->setChecked(true);
}
