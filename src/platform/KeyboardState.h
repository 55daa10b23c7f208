#pragma once
// Which modifier keys the user holds down right now. The widget layer
// provides the real one; engines and tests use this interface.

class IKeyboardState {
public:
    virtual ~IKeyboardState() = default;
    // True while the left or the right Ctrl key is held.
    virtual bool CtrlDown() const = 0;
    // True while the left or the right Shift key is held.
    virtual bool ShiftDown() const = 0;
};
