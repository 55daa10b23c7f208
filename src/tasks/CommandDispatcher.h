#pragma once
// The command message of the main window: other parts of the program and
// other processes ask it to come to the front, to carry out a power action
// or to slide to the screen's left edge. The main window owns a dispatcher
// and hands it every command it receives.

#include <QtGlobal>

class IPowerActions;

// Command codes (the message's first parameter).
namespace HyCommand {
enum : int {
    Show = 1,
    Standby = 12,
    ShutDown = 14,
    Restart = 16,
    LogOff = 18,
    Lock = 20,
    SlideLeft = 88, // argument: pause in milliseconds after the slide
    Update = 99,    // the suite's update dialog: not part of this program
};
// The message number on the platform the protocol comes from (WM_USER + 10).
constexpr int Message = 0x040A;
// Longest pause after a slide that a sender can ask for.
constexpr int MaxSlidePauseMs = 10000;
} // namespace HyCommand

// What the dispatcher needs from the main window.
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    virtual bool IsHiddenOrMinimised() = 0;
    // The main window's show operation (from the tray or minimised).
    virtual void ShowMainWindow() = 0;
    virtual void BringToFront() = 0;
    // Saves the program's state as on exit; called before a power action.
    // False when some data could not be written: the action is then not
    // carried out, so a task's new state is never lost with the session.
    virtual bool SaveState() = 0;
    // A power action (code) was not carried out because the state could not
    // be saved: tell the user why.
    virtual void PowerActionRefused(int code) = 0;
    virtual int WindowLeft() = 0;
    virtual void SetWindowLeft(int left) = 0;
    virtual void Pause(int msecs) = 0;
};

class TCommandDispatcher {
public:
    TCommandDispatcher(ICommandTarget& target, IPowerActions& power);

    // Carries out one command. Returns false for a code that is not a
    // command (dropped without effect); code 99 is accepted and ignored.
    bool Dispatch(qint64 code, qint64 argument);

private:
    void SlideLeft(qint64 pauseMs);

    ICommandTarget& m_target;
    IPowerActions& m_power;
};
