#include "AlarmPlayerForm.h"

#include <QApplication>
#include <QFileInfo>

TAlarmSoundPlayer::TAlarmSoundPlayer() {
    m_player.OnStateChanged = [this](int) {
        // The file exists but does not play: the alarm must still be heard.
        if (m_player.Failed()) Beep();
    };
}

bool TAlarmSoundPlayer::Play(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) return false;
    // Loaded anew each time: a file replaced since (the sound dialog's add)
    // plays as it is now.
    m_player.SetUrl(info.absoluteFilePath());
    m_player.Play();
    return true;
}

void TAlarmSoundPlayer::Stop() {
    m_player.Close();
}

void TAlarmSoundPlayer::Beep() {
    QApplication::beep();
}
