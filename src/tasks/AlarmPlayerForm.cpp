#include "AlarmPlayerForm.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>

TQtSoundPlayer::TQtSoundPlayer()
    : m_player(std::make_unique<QMediaPlayer>()), m_output(std::make_unique<QAudioOutput>()) {
    m_player->setAudioOutput(m_output.get());
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
                     [this](QMediaPlayer::Error error, const QString&) {
                         // The file exists but does not play: the alarm must still be heard.
                         if (error != QMediaPlayer::NoError) Beep();
                     });
}

TQtSoundPlayer::~TQtSoundPlayer() {
    m_player->stop();
    m_player->setAudioOutput(nullptr);
}

bool TQtSoundPlayer::Play(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) return false;
    const QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
    m_player->stop();
    // A file replaced since it was loaded (the sound dialog's add) is loaded
    // again, since the player still holds the old one open.
    const QDateTime modified = info.lastModified();
    if (source != m_source || modified != m_modified) {
        m_source = source;
        m_modified = modified;
        m_player->setSource(QUrl());
        m_player->setSource(source);
    } else {
        m_player->setPosition(0);
    }
    m_player->play();
    return true;
}

void TQtSoundPlayer::Stop() {
    m_player->stop();
}

void TQtSoundPlayer::Beep() {
    QApplication::beep();
}
