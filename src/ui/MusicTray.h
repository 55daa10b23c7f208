#pragma once
// The music rows of the tray menu over the playback engine: the queries
// that enable stop, pause / continue, previous and next and the buttons they
// press, the tray hint that names the playing song, and the submenu "Stop
// music after" (end of this song, 15 to 90 minutes, off) that sets the
// engine's sleep timer, always enabled, its title showing the minutes left.

#include "TrayMusic.h"

#include <QObject>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class TMusicPlayback;

class TMusicTray : public QObject, public ITrayMusic {
    Q_OBJECT
public:
    // Minutes offered by the sleep submenu, after "End of this song".
    static constexpr int kSleepMinutes[] = {15, 30, 45, 60, 90};

    // Adds the sleep submenu to `trayMenu` before `before` (null: at the
    // end) and sends every tray hint the engine sets to `setHint` (empty:
    // the product title).
    TMusicTray(TMusicPlayback& playback, QMenu* trayMenu, QAction* before,
               std::function<void(const QString&)> setHint, QObject* parent = nullptr);
    ~TMusicTray() override;

    bool InPlayback() const override;
    bool Playing() const override;
    bool PreviousEnabled() const override;
    bool NextEnabled() const override;
    void Stop() override;
    void PlayPause() override;
    void Previous() override;
    void Next() override;

    // Captions in the current language.
    void SetTexts();
    // Checks the engine's choice and shows the time left in the title.
    void Update();

    QMenu* SleepMenu() const { return muTrayMusicSleep; }
    // The item of a choice (minutes, slEndOfSong or slOff); null when none.
    QAction* SleepItem(int choice) const;

private:
    TMusicPlayback& m_playback;
    QMenu* muTrayMusicSleep = nullptr;
    QActionGroup* m_group = nullptr;
};
