#pragma once
// Test double of IPlaybackTimer: Fire() runs the timeout when the timer is on.

#include "PlaybackTimer.h"

class TFakePlaybackTimer : public IPlaybackTimer {
public:
    void Start(int intervalMs) override {
        interval = intervalMs;
        active = true;
        ++starts;
    }
    void Stop() override { active = false; }
    bool Active() const override { return active; }
    int Interval() const override { return interval; }
    // Runs one timeout as the running timer would; false when it is off.
    bool Fire() {
        if (!active) return false;
        if (OnTimeout) OnTimeout();
        return true;
    }

    bool active = false;
    int interval = 0;
    int starts = 0;
};
