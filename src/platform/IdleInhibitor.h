#pragma once
// Keeps the desktop from going idle (and suspending for it) while a song
// plays. TLogindIdleInhibitor takes a logind "idle" inhibitor lock; without a
// system bus or logind it silently does nothing. Explicit suspend requests,
// such as the program's own standby tasks, are not blocked by it.

#include <QString>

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
    // `who` and `why` are shown by tools that list inhibitors.
    TLogindIdleInhibitor(QString who, QString why);
    ~TLogindIdleInhibitor() override;
    void Hold() override;
    void Release() override;
    bool Held() const override { return m_fd >= 0; }

private:
    QString m_who;
    QString m_why;
    int m_fd = -1;
};
