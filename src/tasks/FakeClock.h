#pragma once
// A clock for tests: shows whatever moment it is set to.

#include "Clock.h"

class TFakeClock : public IClock {
public:
    explicit TFakeClock(TDateTime now = 0) : m_now(now) {}
    TDateTime Now() const override { return m_now; }
    void Set(TDateTime now) { m_now = now; }
    void Advance(qint64 msecs) { m_now = IncMilliseconds(m_now, msecs); }

private:
    TDateTime m_now;
};
