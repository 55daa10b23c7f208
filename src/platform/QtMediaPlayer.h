#pragma once
// IMediaPlayer over QMediaPlayer and QAudioOutput (GStreamer underneath).
// Qt's playback and media states become play states: loading is
// transitioning, stalled or buffering media is buffering (with the buffer's
// percentage), playing and paused stay, the end of the media reports media
// ended and then stopped, and a missing or undecodable file reports stopped
// with Failed() set.

#include "MediaPlayer.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QObject;

class TQtMediaPlayer : public IMediaPlayer {
public:
    TQtMediaPlayer();
    ~TQtMediaPlayer() override;
    TQtMediaPlayer(const TQtMediaPlayer&) = delete;
    TQtMediaPlayer& operator=(const TQtMediaPlayer&) = delete;

    void SetUrl(const QString& path) override;
    QString Url() const override { return m_url; }
    void Play() override;
    void Pause() override;
    void Close() override;
    int PlayState() const override { return m_state; }
    bool Failed() const override { return m_failed; }
    double Position() const override;
    QString PositionString() const override;
    void SetPosition(double seconds) override;
    double Duration() const override;
    void SetVolume(int volume) override;
    int BufferingProgress() const override;

    QMediaPlayer* Player() const { return m_player.get(); }

private:
    void Update();
    void SetState(int state);

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QObject> m_context; // owns the signal connections
    QString m_url;
    int m_state = psUndefined;
    bool m_failed = false;
    bool m_playRequested = false;
};
