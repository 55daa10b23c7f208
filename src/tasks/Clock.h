#pragma once
// The clock the scheduler reads: the local wall-clock date and time.

#include "HyDateTime.h"

class IClock {
public:
    virtual ~IClock() = default;
    // The current local wall-clock moment.
    virtual TDateTime Now() const = 0;
};

// The system's clock in the local time zone.
class TSystemClock : public IClock {
public:
    TDateTime Now() const override { return CurrentDateTime(); }
};
