#pragma once
// Polls `condition` every `pollMs` until it holds or `ms` have passed; the
// process tests wait on what a program did, never for a fixed time.

#include <QElapsedTimer>
#include <QThread>

#include <functional>

inline bool WaitFor(const std::function<bool()>& condition, int ms, int pollMs = 20) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (condition()) return true;
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return condition();
}
