#pragma once
// Test double of IIdleInhibitor: counts the holds and releases that changed it.

#include "IdleInhibitor.h"

class TFakeIdleInhibitor : public IIdleInhibitor {
public:
    void Hold() override {
        if (!held) ++holds;
        held = true;
    }
    void Release() override {
        if (held) ++releases;
        held = false;
    }
    bool Held() const override { return held; }

    bool held = false;
    int holds = 0;
    int releases = 0;
};
