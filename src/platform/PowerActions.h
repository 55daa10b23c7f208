#pragma once
// Power actions of the desktop session: suspend, power off, reboot, log off
// and lock. Failures (no system bus, a refused request) are silent: the
// request simply has no effect.

#include <QDBusMessage>
#include <QString>

#include <functional>

class IPowerActions {
public:
    virtual ~IPowerActions() = default;
    virtual void Suspend() = 0;
    virtual void PowerOff() = 0;
    virtual void Reboot() = 0;
    // Ends the user's session.
    virtual void LogOff() = 0;
    // Locks the user's session.
    virtual void Lock() = 0;
};

// The environment variable that turns every action into a line naming it
// ("Suspend", "PowerOff", "Reboot", "LogOff", "Lock") appended to the file
// it names, for tests and demonstrations.
inline constexpr char PowerDryRunVariable[] = "ORBALUME_POWER_DRYRUN";

// Asks systemd-logind over the system bus: the manager's Suspend, PowerOff
// and Reboot without interactive authorisation, the session's Terminate and
// Lock for the caller's session.
class TLogindPowerActions : public IPowerActions {
public:
    // Delivers one call; with `waitForReply` returns the reply (an error
    // message on failure), otherwise sends it without waiting.
    using TBusCall = std::function<QDBusMessage(const QDBusMessage& call, bool waitForReply)>;

    // An empty `bus` uses the system bus.
    explicit TLogindPowerActions(TBusCall bus = {});

    void Suspend() override;
    void PowerOff() override;
    void Reboot() override;
    void LogOff() override;
    void Lock() override;

private:
    // True when the dry-run variable is set; the action's name is then
    // appended to its file instead of acting.
    static bool DryRun(const char* action);
    void CallManager(const QString& method);
    void CallSession(const QString& method);
    QString SessionPath();

    TBusCall m_bus;
};
