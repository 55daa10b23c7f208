#pragma once
// Keeps the desktop from going idle (and suspending for it) while a song
// plays. TLogindIdleInhibitor takes a logind "idle" inhibitor lock; without a
// system bus or logind it silently does nothing. Explicit suspend requests,
// such as the program's own standby tasks, are not blocked by it.

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

class IIdleInhibitor {
public:
    virtual ~IIdleInhibitor() = default;
    // Takes the lock; does nothing when it is held already.
    virtual void Hold() = 0;
    // Gives the lock back; does nothing when none is held.
    virtual void Release() = 0;
    virtual bool Held() const = 0;
};

class TLogindIdleInhibitor : public IIdleInhibitor {
public:
    using TBus = std::function<QDBusConnection()>;
    // `who` and `why` are shown by tools that list inhibitors; `bus` gives
    // the connection to logind's bus (empty: the system bus).
    TLogindIdleInhibitor(QString who, QString why, TBus bus = {});
    ~TLogindIdleInhibitor() override;
    void Hold() override;
    void Release() override;
    bool Held() const override { return m_fd >= 0; }

private:
    QString m_who;
    QString m_why;
    TBus m_bus;
    int m_fd = -1;
    bool m_tried = false; // asked since the last release
};
