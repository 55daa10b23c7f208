#pragma once
// A Qt application object for tests that need an event loop, and a way to
// run blocking client code while this thread serves its event loop.

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <future>

// The process's application object, created on first use when the test
// program has none (a QApplication made by a widget test counts).
inline QCoreApplication& TestApp() {
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char name[] = "orbalume_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs `work` on another thread while this thread serves its event loop.
template <class T> T WhileServing(std::function<T()> work) {
    TestApp();
    std::future<T> result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

// Serves the event loop until `condition` holds or `ms` have passed; true
// when it holds. Tests wait on what happened, never for a fixed time.
inline bool ServeUntil(const std::function<bool()>& condition, int ms = 10000) {
    TestApp();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
