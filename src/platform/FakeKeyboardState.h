#pragma once
// Test double of IKeyboardState: the keys are whatever the test sets.

#include "KeyboardState.h"

class TFakeKeyboardState : public IKeyboardState {
public:
    bool CtrlDown() const override { return ctrl; }
    bool ShiftDown() const override { return shift; }

    bool ctrl = false;
    bool shift = false;
};
