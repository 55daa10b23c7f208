#pragma once
// Test double of IMediaPlayer: the test sets the play state, position and
// failure; every call is recorded in `calls` ("url:<path>", "play", "pause",
// "close", "seek:<s>", "volume:<v>").

#include "MediaPlayer.h"

#include <QStringList>

class TFakeMediaPlayer : public IMediaPlayer {
public:
    void SetUrl(const QString& path) override {
        url = path;
        failed = false;
        position = 0;
        calls << QStringLiteral("url:") + path;
    }
    QString Url() const override { return url; }
    void Play() override { calls << QStringLiteral("play"); }
    void Pause() override { calls << QStringLiteral("pause"); }
    void Close() override {
        calls << QStringLiteral("close");
        state = psUndefined;
    }
    int PlayState() const override { return state; }
    bool Failed() const override { return failed; }
    double Position() const override { return position; }
    QString PositionString() const override {
        const int s = int(position);
        return QStringLiteral("%1:%2")
            .arg(s / 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    void SetPosition(double seconds) override {
        position = seconds;
        calls << QStringLiteral("seek:%1").arg(seconds);
    }
    double Duration() const override { return duration; }
    void SetVolume(int v) override {
        volume = v;
        calls << QStringLiteral("volume:%1").arg(v);
    }
    int BufferingProgress() const override { return buffering; }

    // Sets the state and tells the listener, as a real player does.
    void Report(int newState) {
        state = newState;
        if (OnStateChanged) OnStateChanged(newState);
    }

    QString url;
    int state = psUndefined;
    bool failed = false;
    double position = 0;
    double duration = 0;
    int volume = -1;
    int buffering = 0;
    QStringList calls;
};
