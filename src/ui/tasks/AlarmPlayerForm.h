#pragma once
// The sound player of the alarm and of the sound dialog's preview: the
// GStreamer player (which loads GStreamer on its worker thread at the first
// sound), the desktop's alert sound through QApplication::beep(). It lives
// with the forms because it needs the widget application for the alert sound.

#include "AlarmSound.h"
#include "GstMediaPlayer.h"

class TAlarmSoundPlayer : public ISoundPlayer {
public:
    TAlarmSoundPlayer();
    TAlarmSoundPlayer(const TAlarmSoundPlayer&) = delete;
    TAlarmSoundPlayer& operator=(const TAlarmSoundPlayer&) = delete;

    // Plays from the start, cutting short the sound that plays. A file the
    // player cannot decode gives the alert sound when its failure is reported.
    bool Play(const QString& fileName) override;
    void Stop() override;
    void Beep() override;

private:
    TGstMediaPlayer m_player;
};
