// The task timer of the task page: a pass of the task check whenever a task
// comes due, the table changes, the clock is set or the computer wakes up;
// the due timer and the wake alarm armed from each pass, and the missed and
// held-back tasks it reports.

#include "TimerForm.h"

#include "ClockWatch.h"
#include "DataSafety.h"
#include "Global.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyDateTime.h"
#include "HyMsgText.h"
#include "MissedTasksForm.h"
#include "TaskCheck.h"
#include "WakeAlarm.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

void TfrmTimer::StartTaskTimer() {
    m_taskTimerOn = true;
    if (!m_clockWatch && m_ready) {
        // A monotonic timer neither follows a clock that is set nor runs
        // while the computer sleeps: a pass at once re-arms it.
        m_clockWatch = std::make_unique<TClockWatch>();
        connect(m_clockWatch.get(), &TClockWatch::clockChanged, this, [this]() { QueuePass(); });
        connect(m_clockWatch.get(), &TClockWatch::resumed, this, [this]() { QueuePass(); });
    }
    // Tasks missed while the program was closed are told at once, and the
    // due timer is armed without waiting for the first tick.
    QueuePass();
}

bool TfrmTimer::TaskTimerActive() const {
    return m_taskTimerOn;
}

void TfrmTimer::StopTaskTimer() {
    m_taskTimerOn = false;
    m_dueTimer->stop();
    m_dueTarget = 0;
}

void TfrmTimer::QueuePass() {
    if (m_passQueued) return;
    m_passQueued = true;
    QTimer::singleShot(0, this, [this]() {
        m_passQueued = false;
        if (m_taskTimerOn) TimerTaskTimerTimer();
    });
}

void TfrmTimer::TasksChangedOutside() {
    SortAuto();
    m_list->Rebuild();
    UpdateModifyEnabled();
    QueuePass();
}

void TfrmTimer::ArmDueTimer(TDateTime nextDue) {
    m_dueTarget = nextDue;
    if (nextDue == 0 || !m_taskTimerOn) {
        m_dueTimer->stop();
        return;
    }
    ArmDueTimerFor(nextDue);
}

void TfrmTimer::ArmDueTimerFor(TDateTime target) {
    // The real time until the wall-clock moment (across a change of daylight
    // saving time the two differ by an hour). A clock set meanwhile, and a
    // wake from sleep, are told by the clock watch and re-arm the timer.
    const QDateTime to = DateTimeToQDateTime(target);
    const QDateTime from = DateTimeToQDateTime(m_clock->Now());
    const qint64 wait = to.isValid() && from.isValid()
                            ? to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()
                            : DateTimeToMilliseconds(target) - DateTimeToMilliseconds(m_clock->Now());
    m_dueTimer->start(int(std::clamp<qint64>(wait, 0, DueTimerMaxWaitMs)));
}

void TfrmTimer::DueTimerTimeout() {
    if (!m_taskTimerOn) return;
    if (m_dueTarget != 0 && m_clock->Now() < m_dueTarget) {
        ArmDueTimerFor(m_dueTarget);
        return;
    }
    TimerTaskTimerTimer();
}

void TfrmTimer::TimerTaskTimerTimer() {
    // An action that runs the event loop (a reminder window, a dialog) may
    // ask for a pass meanwhile: it follows this one.
    if (m_inPass) {
        m_passAgain = true;
        return;
    }
    m_inPass = true;
    ++m_passCount;
    const TDateTime now = m_clock->Now();
    // A row that cannot be read skips only itself: the timer runs on, the
    // row shows as damaged and the user is told once. A failed write is told
    // by the save observer and retried shortly.
    const TTaskPassResult result = m_check->RunPass();
    m_inPass = false;
    for (const TTaskDamagedRow& damaged : result.damagedRows)
        TDataNotices::Instance().Post(
            MsgText(11, 5).arg(QString::number(damaged.index + 1), damaged.error));
    TDateTime next = result.nextDue;
    if (result.refused > 0 || !result.writeError.isEmpty()) {
        const TDateTime retry = IncMilliseconds(now, RetryIntervalMs);
        if (next == 0 || retry < next) next = retry;
    }
    ArmDueTimer(next);
    if (m_passAgain) {
        m_passAgain = false;
        QueuePass();
    }
    ArmWakeAlarm(result.nextWake);
    ShowMissed(result.missed);
    // An action held back until writing works again is told once.
    std::set<int> refused;
    for (const auto& [number, code] : result.refusedTasks) {
        refused.insert(number);
        if (m_refusedTold.count(number)) continue;
        const QString name = code >= 0 && code < m_names.actionsByCode.size()
                                 ? m_names.actionsByCode[code]
                                 : QString::number(code);
        TDataNotices::Instance().Post(
            MsgText(11, 7).arg(name, TDataNotices::Instance().FailingWritesText()));
    }
    m_refusedTold = std::move(refused);
}

void TfrmTimer::ArmWakeAlarm(TDateTime nextWake) {
    if (!m_wake) {
        if (nextWake == 0) return;
        m_wake = std::make_unique<TWakeAlarm>(wakeHelper);
    }
    const qint64 utcMs = nextWake == 0 ? 0 : DateTimeToQDateTime(nextWake).toMSecsSinceEpoch();
    const bool ok = m_wake->Set(utcMs);
    // Told once for each new reason, not at every pass.
    const QString error = ok ? QString() : m_wake->Error();
    if (!error.isEmpty() && error != m_wakeTold && OnStatusText)
        OnStatusText(MsgText(18, 39).arg(error));
    m_wakeTold = error;
}

void TfrmTimer::ShowMissed(const std::vector<TMissedTask>& missed) {
    if (missed.empty()) return;
    // Also in the session's log, for a missed task behind a locked screen.
    for (const TMissedTask& task : missed) {
        const qsizetype code = task.action;
        QString name = code >= 0 && code < m_names.actionsByCode.size()
                           ? m_names.actionsByCode[code]
                           : QString();
        if (!task.content.isEmpty()) name += QStringLiteral(" \"") + task.content + u'"';
        std::fprintf(stderr, "Orbalume: %s\n",
                     qPrintable(MsgText(18, 23).arg(name, DateTimeToStr(task.due, Global().formats))));
    }
    if (!m_missed) {
        m_missed = std::make_unique<TfrmMissedTasks>(window());
        m_missed->OnRunNow = [this](const TMissedTask& task) {
            if (m_check) m_check->RunTaskNow(task.taskNumber);
        };
    }
    m_missed->AddTasks(missed);
}
