// The window side of the task check's actions on the task page: the ten
// reminder windows and their snooze, the screen they are placed on, the
// alarm sound, posted commands, task songs and reports of missing files.

#include "TimerForm.h"

#include "AlarmPlayerForm.h"
#include "AlarmSound.h"
#include "DesktopNotifier.h"
#include "Global.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyFormUtils.h"
#include "HyDateTime.h"
#include "HyMsgText.h"
#include "Settings.h"
#include "TaskRecord.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

// --- ITaskActions ---

THyMsgForm* TfrmTimer::ReminderSlot(int slot) const {
    // Null both for a slot outside the slot list and for a slot whose window has not been created
    // yet.
    return slot >= 0 && slot < int(m_slots.size()) ? m_slots[size_t(slot)].get() : nullptr;
}

bool TfrmTimer::ReminderShowing(int slot) {
    THyMsgForm* form = ReminderSlot(slot);
    return form && form->Showing();
}

QSize TfrmTimer::ReminderSize(int slot) {
    // An empty QSize for a slot out of range.
    if (slot < 0 || slot >= int(m_slots.size())) return {};
    auto& form = m_slots[size_t(slot)];
    // Reminder windows are created on first use, here, and kept for later showings. Their commands
    // and snoozes are routed back through this page.
    if (!form) {
        form = std::make_unique<THyMsgForm>();
        form->SetLanguage(Global().languageIndex);
        form->ApplySkin(CurrentSkinSheet());
        form->OnPostCommand = [this](qint64 window, int code, qint64 argument) {
            if (OnPostCommand) OnPostCommand(window, code, argument);
        };
        form->OnSnooze = [this](const QString& content, int minutes) {
            SnoozeReminder(content, minutes);
        };
    }
    return {form->Width(), form->Height()};
}

void TfrmTimer::ShowReminder(int slot, const QPoint& topLeft, const TMsgInfo& info) {
    // Called for its side effect of creating the window, so the lookup below finds it.
    ReminderSize(slot);
    THyMsgForm* form = ReminderSlot(slot);
    if (!form) return;
    form->Place(topLeft.x(), topLeft.y());
    TRow* settings = TaskSettingsRow();
    // Without a settings row, notifications stay on.
    const bool notify = !(settings && ReadTaskSettings(settings).notificationsOff);
    // An injected desktopNotifier takes precedence over the shared instance.
    form->SetNotifier(!notify ? nullptr
                      : desktopNotifier ? desktopNotifier
                                        : &TDesktopNotifier::Instance());
    form->SetShowing(true);
    form->SendMsgInfo(info);
}

void TfrmTimer::SnoozeReminder(const QString& content, int minutes) {
    // The product is computed in 64 bits. For example, 60 minutes gives 3,600,000 ms.
    const TDateTime at = IncMilliseconds(m_clock->Now(), qint64(minutes) * 60000);
    TRow* settings = TaskSettingsRow();
    const int position = settings ? ReadTaskSettings(settings).windowPosition : 0;
    // If no snooze task was added, the table is not marked and no pass is queued.
    if (!AddSnoozeTask(*m_table, content, at, Global().formats, position)) return;
    MarkTaskTableCreated(*m_table, m_clock->Now(), Global().formats);
    SortAuto();
    QueuePass();
}

TScreenInfo TfrmTimer::Screen() {
    TScreenInfo info;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        info.width = screen->geometry().width();
        info.height = screen->geometry().height();
        // QRect::bottom is top + height − 1. An available area spanning 0 to 1039 has bottom 1039,
        // so the work-area height is 1040.
        info.workAreaHeight = screen->availableGeometry().bottom() + 1;
        info.available = screen->availableGeometry();
    }
    return info;
}

void TfrmTimer::StartAlarm(int repeats, int intervalMs) {
    // A set OnStartAlarm replaces the built-in alarm entirely.
    if (OnStartAlarm) {
        OnStartAlarm(repeats, intervalMs);
        return;
    }
    // The player, the timer and the alarm are built together on the first call and reused. The
    // folder and settings row are bound at that point.
    if (!m_alarm) {
        m_soundPlayer = std::make_unique<TAlarmSoundPlayer>();
        m_alarmTimer = std::make_unique<TQtAlarmTimer>();
        m_alarm = std::make_unique<TAlarmSound>(*m_soundPlayer, *m_alarmTimer, m_alarmFolder,
                                                TaskSettingsRow());
    }
    m_alarm->Start(repeats, intervalMs);
}

void TfrmTimer::PostCommand(int code, qint64 argument) {
    // Handled after the pass, from the event loop.
    QTimer::singleShot(0, this, [this, code, argument]() {
        if (OnPostCommand) OnPostCommand(Global().mainWindowHandle, code, argument);
    });
}

void TfrmTimer::PlayTaskSong(int category, int songRow, bool onlyOne, int minutes) {
    if (OnPlayTaskSong) OnPlayTaskSong(category, songRow, onlyOne, minutes);
}

bool TfrmTimer::TaskSongMissing(int category, int songRow) {
    return IsTaskSongMissing && IsTaskSongMissing(category, songRow);
}

void TfrmTimer::ReportMissingFile(int, const QString& fileName) {
    // The first argument is not used; only the file name reaches the status text.
    if (OnStatusText) OnStatusText(MsgText(12, 0) + fileName);
}

void TfrmTimer::RedrawRow(int row) {
    m_list->RepaintRow(row);
}
