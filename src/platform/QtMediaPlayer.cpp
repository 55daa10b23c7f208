/*
 * Adapts QMediaPlayer to the play-state model. Every Qt signal and every public call funnels into
 * Update, which derives a play state from the media status and the playback state. SetState
 * reports that state through OnStateChanged only when it changes. m_failed and m_playRequested
 * carry what Qt's states cannot: a song known not to play, and a play asked for while Qt still
 * reads stopped. SetUrl must come before Play, and Close returns everything to undefined.
 */
#include "QtMediaPlayer.h"

#include <QAudio>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include <cmath>

TQtMediaPlayer::TQtMediaPlayer()
    : m_output(std::make_unique<QAudioOutput>()), m_player(std::make_unique<QMediaPlayer>()),
      m_context(std::make_unique<QObject>()) {
    m_player->setAudioOutput(m_output.get());
    // m_context is the receiver of every connection, so destroying it disconnects the lambdas that
    // capture this.
    QObject* ctx = m_context.get();
    QObject::connect(m_player.get(), &QMediaPlayer::playbackStateChanged, ctx,
                     [this] { Update(); });
    QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, ctx, [this] { Update(); });
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, ctx,
                     [this](QMediaPlayer::Error error, const QString&) {
                         // Errors arriving while no song is set are ignored, so they never mark
                         // anything failed.
                         if (error == QMediaPlayer::NoError || m_url.isEmpty()) return;
                         // Missing, unreadable or undecodable: the song is over.
                         m_failed = true;
                         m_playRequested = false;
                         m_player->stop();
                         SetState(psStopped);
                     });
}

TQtMediaPlayer::~TQtMediaPlayer() {
    // Resetting the context first breaks the connections, so the stop() below cannot call Update
    // on an object being destroyed.
    m_context.reset(); // no state reports while tearing down
    m_player->stop();
    m_player->setAudioOutput(nullptr);
}

void TQtMediaPlayer::SetUrl(const QString& path) {
    m_failed = false;
    m_playRequested = false;
    m_url = path;
    // A new song: its first state is reported even when it is the last
    // song's (one missing file after another each reads stopped).
    if (!path.isEmpty()) m_state = psUndefined;
    // Always load anew, so that the same song played again starts over
    // rather than resuming an ended stream.
    m_player->setSource(QUrl());
    if (path.isEmpty()) {
        SetState(psUndefined);
        return;
    }
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        // Known to fail: no need to wait for the backend to say so.
        m_failed = true;
        SetState(psStopped);
        return;
    }
    m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    Update();
}

void TQtMediaPlayer::Play() {
    // Ignored without a song or after a failure, so a failed song keeps reading stopped until
    // SetUrl or Close.
    if (m_url.isEmpty() || m_failed) return;
    m_playRequested = true;
    m_player->play();
    Update();
}

void TQtMediaPlayer::Pause() {
    if (m_failed) return;
    m_playRequested = false;
    m_player->pause();
    Update();
}

void TQtMediaPlayer::Close() {
    m_playRequested = false;
    m_player->stop();
    m_player->setSource(QUrl());
    m_url.clear();
    m_failed = false;
    SetState(psUndefined);
}

double TQtMediaPlayer::Position() const {
    // QMediaPlayer counts milliseconds; 83500 ms reads as 83.5 seconds.
    return double(m_player->position()) / 1000.0;
}

QString TQtMediaPlayer::PositionString() const {
    return PositionText(Position());
}

void TQtMediaPlayer::SetPosition(double seconds) {
    // Negative seconds clamp to 0, and the rest rounds to whole milliseconds, e.g. 12.3456 s
    // becomes 12346 ms.
    m_player->setPosition(qint64(std::llround(std::max(0.0, seconds) * 1000.0)));
}

double TQtMediaPlayer::Duration() const {
    // A negative duration from Qt clamps to 0.
    return double(std::max<qint64>(0, m_player->duration())) / 1000.0;
}

void TQtMediaPlayer::SetVolume(int volume) {
    // The 0..100 volume is clamped (-5 becomes 0, 150 becomes 100) and read as a logarithmic
    // scale, then converted to the linear gain QAudioOutput takes.
    const double linear =
        QAudio::convertVolume(std::clamp(volume, 0, 100) / 100.0, QAudio::LogarithmicVolumeScale,
                              QAudio::LinearVolumeScale);
    m_output->setVolume(float(linear));
}

int TQtMediaPlayer::BufferingProgress() const {
    // bufferProgress runs from 0 to 1, so 0.456 becomes 46.
    return int(std::lround(m_player->bufferProgress() * 100.0f));
}

void TQtMediaPlayer::Update() {
    // Checks run in priority order: no song, then a failure already known, then the media status,
    // and the playback state only for loaded or buffered media.
    if (m_url.isEmpty()) {
        SetState(psUndefined);
        return;
    }
    if (m_failed) {
        SetState(psStopped);
        return;
    }
    const QMediaPlayer::PlaybackState playback = m_player->playbackState();
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::InvalidMedia:
        // Invalid media is treated like errorOccurred, so the failure sticks until the next
        // SetUrl.
        m_failed = true;
        m_playRequested = false;
        SetState(psStopped);
        return;
    case QMediaPlayer::EndOfMedia:
        // Several updates can see EndOfMedia; the guard reports media ended and then stopped only
        // once per song.
        if (m_state != psMediaEnded && m_state != psStopped) {
            m_playRequested = false;
            SetState(psMediaEnded);
            SetState(psStopped);
        }
        return;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
        SetState(psTransitioning);
        return;
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia:
        // A stall while paused reads as paused, otherwise as buffering.
        SetState(playback == QMediaPlayer::PausedState ? psPaused : psBuffering);
        return;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        break;
    }
    switch (playback) {
    case QMediaPlayer::PlayingState:
        SetState(psPlaying);
        break;
    case QMediaPlayer::PausedState:
        SetState(psPaused);
        break;
    case QMediaPlayer::StoppedState:
        // Right after play() Qt can still read stopped; with a play requested this shows as
        // transitioning rather than as a false stop.
        SetState(m_playRequested ? psTransitioning : psStopped);
        break;
    }
}

void TQtMediaPlayer::SetState(int state) {
    // Only changes are reported, which is why SetUrl resets m_state for each new song.
    if (state == m_state) return;
    m_state = state;
    if (OnStateChanged) OnStateChanged(state);
}
