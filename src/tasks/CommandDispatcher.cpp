#include "CommandDispatcher.h"

#include "PowerActions.h"

#include <algorithm>

TCommandDispatcher::TCommandDispatcher(ICommandTarget& target, IPowerActions& power)
    : m_target(target), m_power(power) {}

bool TCommandDispatcher::Dispatch(qint64 code, qint64 argument) {
    switch (code) {
    case HyCommand::Show:
        if (m_target.IsHiddenOrMinimised())
            m_target.ShowMainWindow();
        else
            m_target.BringToFront();
        return true;
    case HyCommand::Standby:
    case HyCommand::ShutDown:
    case HyCommand::Restart:
    case HyCommand::LogOff:
        // The task that asked for the action has its new state on disk
        // first; otherwise a once task would run again at the next start
        // (with autostart, a shutdown loop).
        if (!m_target.SaveState()) {
            m_target.PowerActionRefused(int(code));
            return true;
        }
        if (code == HyCommand::Standby)
            m_power.Suspend();
        else if (code == HyCommand::ShutDown)
            m_power.PowerOff();
        else if (code == HyCommand::Restart)
            m_power.Reboot();
        else
            m_power.LogOff();
        return true;
    case HyCommand::Lock:
        m_power.Lock();
        return true;
    case HyCommand::SlideLeft:
        SlideLeft(argument);
        return true;
    case HyCommand::Update:
        return true;
    default:
        return false;
    }
}

void TCommandDispatcher::SlideLeft(qint64 pauseMs) {
    int left = m_target.WindowLeft();
    if (left == 0) return;
    // Straight to the edge in 25-pixel steps, without pausing between them.
    while (left > 0) {
        left = left - 25 < 0 ? 0 : left - 25;
        m_target.SetWindowLeft(left);
    }
    // Any local process may send this code: bound the pause it can impose.
    if (pauseMs > 0) m_target.Pause(int(std::min<qint64>(pauseMs, HyCommand::MaxSlidePauseMs)));
}
