#pragma once
// A periodic timer for the playback engine: after Start, OnTimeout runs every
// interval until Stop. TQtPlaybackTimer serves it with a QTimer of the
// calling thread; tests use TFakePlaybackTimer and fire it by hand.

#include <functional>
#include <memory>

class QTimer;

class IPlaybackTimer {
public:
    virtual ~IPlaybackTimer() = default;
    // Starts the timer; a running timer starts over.
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    virtual int Interval() const = 0;
    std::function<void()> OnTimeout;
};

class TQtPlaybackTimer : public IPlaybackTimer {
public:
    TQtPlaybackTimer();
    ~TQtPlaybackTimer() override;
    void Start(int intervalMs) override;
    void Stop() override;
    bool Active() const override;
    int Interval() const override;

private:
    std::unique_ptr<QTimer> m_timer;
};
