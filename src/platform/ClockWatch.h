#pragma once
// Tells the scheduler when its idea of "now" may have jumped: the wall clock
// was set (by hand or by NTP stepping it), the local time zone changed, or
// the computer went to sleep or woke up. Monotonic timers stand still while
// the computer sleeps and do not follow a clock that is set, so a scheduler
// that arms them for a wall-clock moment must re-arm on these signals.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class TClockWatch : public QObject {
    Q_OBJECT
public:
    using TBus = std::function<QDBusConnection()>;
    // `bus` gives the connection to logind's bus (empty: the system bus).
    // Without a system bus or logind, sleep and wake are simply not told.
    explicit TClockWatch(QObject* parent = nullptr, TBus bus = {});
    // As above, with the time zone read from `zoneFile` in place of
    // /etc/localtime (tests watch a file of their own).
    TClockWatch(QObject* parent, TBus bus, const QString& zoneFile);
    ~TClockWatch() override;

    // The clock-set watch is armed (timerfd with TFD_TIMER_CANCEL_ON_SET).
    bool ClockWatchActive() const;
    // Subscribed to logind's PrepareForSleep signal.
    bool SleepWatchActive() const;
    // The folder of the time zone file is watched for changes of that file.
    bool ZoneWatchActive() const;

signals:
    // The wall clock was set or the local time zone changed.
    void clockChanged();
    // logind's PrepareForSleep(true): the computer is about to sleep.
    void aboutToSleep();
    // logind's PrepareForSleep(false): the computer woke up.
    void resumed();

private slots:
    void OnPrepareForSleep(bool start);

private:
    bool ArmClockTimer();
    void ReadClockTimer();
    void ReadZoneEvents();
    void CheckZone();

    struct TPrivate;
    TPrivate* d;
};
