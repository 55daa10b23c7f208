#pragma once
// The sound player of the alarm and of the sound dialog's preview: Qt
// Multimedia (QMediaPlayer with its own audio output), the desktop's alert
// sound through QApplication::beep(). It lives with the forms because it
// needs the widget application for the alert sound.

#include "AlarmSound.h"

#include <QDateTime>
#include <QUrl>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

class TQtSoundPlayer : public ISoundPlayer {
public:
    TQtSoundPlayer();
    ~TQtSoundPlayer() override;
    TQtSoundPlayer(const TQtSoundPlayer&) = delete;
    TQtSoundPlayer& operator=(const TQtSoundPlayer&) = delete;

    // Plays from the start; the same file again reuses the loaded media, so
    // repeated plays start without delay. A file the player cannot decode
    // gives the alert sound when its error is reported.
    bool Play(const QString& fileName) override;
    void Stop() override;
    void Beep() override;

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    QUrl m_source;
    QDateTime m_modified;
};
