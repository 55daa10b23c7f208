/*
 * Drives the helper through a line protocol on its standard input and output. Start launches it
 * and waits for READY or an ERR line, and Command sends one line and expects OK. Set turns a time
 * into ARM or DISARM, skipping commands that would not change the armed moment. Every wait is
 * bounded, so a silent helper yields an error rather than a hang. m_tried and m_error decide
 * whether a failed helper is started again.
 */
#include "WakeAlarm.h"

#include <QFileInfo>

namespace {

// Bounds each wait for the helper to start, to take a line or to answer.
constexpr int kAnswerMs = 3000;

} // namespace

TWakeAlarm::TWakeAlarm(QString helper) : m_helperPath(std::move(helper)) {}

TWakeAlarm::~TWakeAlarm() {
    if (m_helper.state() == QProcess::NotRunning) return;
    // Its input closed, the helper ends and its alarm with it.
    m_helper.closeWriteChannel();
    // A helper that ignores its closed input for a second is killed.
    if (!m_helper.waitForFinished(1000)) m_helper.kill();
    m_helper.waitForFinished(1000);
}

qint64 TWakeAlarm::HelperPid() const {
    return m_helper.state() == QProcess::Running ? m_helper.processId() : 0;
}

QString TWakeAlarm::Error() {
    // Starting the helper here is what turns a missing or unprivileged helper into a message.
    if (m_helper.state() != QProcess::Running) Start();
    return m_error;
}

bool TWakeAlarm::Start() {
    if (m_helper.state() == QProcess::Running) return true;
    // A helper that failed once fails again; asked again only when it ended
    // after running.
    if (m_tried && !m_error.isEmpty()) return false;
    m_tried = true;
    m_armedSeconds = 0;
    if (!QFileInfo(m_helperPath).isExecutable()) {
        m_error = QStringLiteral("%1 is not installed").arg(m_helperPath);
        return false;
    }
    m_helper.setProgram(m_helperPath);
    m_helper.setArguments({});
    m_helper.setProcessChannelMode(QProcess::SeparateChannels);
    m_helper.start();
    if (!m_helper.waitForStarted(kAnswerMs)) {
        m_error = QStringLiteral("%1 cannot be started: %2").arg(m_helperPath, m_helper.errorString());
        return false;
    }
    // Waits until a whole line has arrived or a wait times out; on timeout readLine gives what is
    // there, possibly nothing, which reads as "does not answer".
    while (!m_helper.canReadLine() && m_helper.waitForReadyRead(kAnswerMs)) {
    }
    const QByteArray first = m_helper.readLine().trimmed();
    if (first == "READY") {
        m_error.clear();
        return true;
    }
    // The usual reason: the helper lacks CAP_WAKE_ALARM.
    m_error = first.startsWith("ERR ")
                  ? QStringLiteral("%1 (sudo setcap cap_wake_alarm+ep %2)")
                        .arg(QString::fromLocal8Bit(first.mid(4)), m_helperPath)
                  : QStringLiteral("%1 does not answer").arg(m_helperPath);
    m_helper.kill();
    m_helper.waitForFinished(1000);
    return false;
}

bool TWakeAlarm::Command(const QByteArray& line) {
    if (!Start()) return false;
    m_helper.write(line + '\n');
    m_helper.waitForBytesWritten(kAnswerMs);
    while (!m_helper.canReadLine() && m_helper.waitForReadyRead(kAnswerMs)) {
    }
    const QByteArray answer = m_helper.readLine().trimmed();
    if (answer == "OK") return true;
    m_error = answer.isEmpty() ? QStringLiteral("%1 does not answer").arg(m_helperPath)
                               : QString::fromLocal8Bit(answer.mid(4));
    if (m_helper.state() == QProcess::Running && answer.isEmpty()) {
        m_helper.kill();
        m_helper.waitForFinished(1000);
        m_tried = false; // a helper that hung may be started again
    }
    return false;
}

bool TWakeAlarm::Set(qint64 utcMs) {
    // Rounded up to whole seconds: 1700000000001 ms arms 1700000001 s; zero or less means disarm.
    const qint64 seconds = utcMs <= 0 ? 0 : (utcMs + 999) / 1000;
    // Repeating the armed moment sends nothing while the helper runs; a repeated disarm needs no
    // helper at all.
    if (seconds == m_armedSeconds && (seconds == 0 || m_helper.state() == QProcess::Running))
        return true;
    // No helper running means no alarm is held, since the alarm ends with the helper, so disarming
    // is only bookkeeping.
    if (seconds == 0 && m_helper.state() != QProcess::Running) {
        m_armedSeconds = 0;
        return true;
    }
    const bool ok = Command(seconds == 0 ? QByteArray("DISARM")
                                         : QByteArray("ARM ") + QByteArray::number(seconds));
    // m_armedSeconds changes only on OK; Start resets it to 0 whenever it launches a new helper.
    if (ok) m_armedSeconds = seconds;
    return ok;
}
