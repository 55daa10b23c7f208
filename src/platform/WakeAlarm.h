#pragma once
// The alarm that wakes the computer from suspend for a task. Only the small
// helper program orbalume-wake holds the right to set such alarms; this
// class starts it on first use and tells it the moment, or that none is
// needed. Where the helper is missing or lacks the right, Error() says why.

#include <QProcess>
#include <QString>

class TWakeAlarm {
public:
    // `helper`: the path of orbalume-wake.
    explicit TWakeAlarm(QString helper);
    ~TWakeAlarm();
    TWakeAlarm(const TWakeAlarm&) = delete;
    TWakeAlarm& operator=(const TWakeAlarm&) = delete;

    // Arms the alarm for `utcMs` (milliseconds since the Unix epoch; the
    // alarm is set to the whole second at or after it); 0 disarms. False
    // with the reason in Error() when it could not be done.
    bool Set(qint64 utcMs);
    // The moment armed (whole seconds, in milliseconds), 0 for none.
    qint64 Armed() const { return m_armedSeconds * 1000; }
    // Why the computer cannot be woken; empty when it can (starts the
    // helper to find out).
    QString Error();
    // The helper's process id, 0 while it does not run.
    qint64 HelperPid() const;

private:
    bool Start();
    bool Command(const QByteArray& line);

    QString m_helperPath;
    QProcess m_helper;
    QString m_error;
    qint64 m_armedSeconds = 0;
    bool m_tried = false;
};
