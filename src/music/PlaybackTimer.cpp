/*
 * Routes each QTimer timeout to OnTimeout, skipping it while OnTimeout is empty, and Start chooses
 * the timer's precision from the interval before starting or restarting it.
 */
#include "PlaybackTimer.h"

#include <QTimer>

TQtPlaybackTimer::TQtPlaybackTimer() : m_timer(std::make_unique<QTimer>()) {
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        if (OnTimeout) OnTimeout();
    });
}

TQtPlaybackTimer::~TQtPlaybackTimer() = default;

void TQtPlaybackTimer::Start(int intervalMs) {
    // Long intervals (the auto-close minutes) keep their length exactly.
    m_timer->setTimerType(intervalMs >= 60000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    m_timer->start(intervalMs);
}

void TQtPlaybackTimer::Stop() {
    m_timer->stop();
}

bool TQtPlaybackTimer::Active() const {
    return m_timer->isActive();
}

int TQtPlaybackTimer::Interval() const {
    return m_timer->interval();
}
