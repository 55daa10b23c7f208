#include "TaskCheck.h"

#include "Clock.h"
#include "HyDataTable.h"
#include "Schedule.h"
#include "TaskRowView.h"

#include <algorithm>
#include <climits>

namespace {

// "Reads 0": an empty state cell counts as active; any other value, also one
// that is not a number, is left alone.
bool IsActive(const TTaskRowView& row) {
    return row.IsEmpty(TaskCol::State) || row.Equals(TaskCol::State, "0");
}

template <class T> T Clamped(qint64 value, qint64 low, qint64 high) {
    return T(std::clamp(value, low, high));
}

} // namespace

TTaskCheck::TTaskCheck(TDataTable& tasks, IClock& clock, ITaskActions& actions,
                       TTaskCheckConfig config, TRow* taskSettings)
    : m_tasks(tasks), m_clock(clock), m_actions(actions), m_config(std::move(config)),
      m_settingsRow(taskSettings) {}

TTaskPassResult TTaskCheck::RunPass() {
    TTaskPassResult result;
    // An action that runs the event loop (a window shown, a dialog) may let
    // the timer tick again before this pass has moved its row on: a nested
    // pass would run the same task twice.
    if (m_running) return result;
    m_running = true;
    const struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_running};
    const TDateTime now = m_clock.Now();
    const TTaskSettings settings = ReadTaskSettings(m_settingsRow);
    const int count = m_tasks.RowCount();
    for (int index = 0; index < count; ++index) {
        TRow& tableRow = *m_tasks.Rows(index);
        // A row that could not be read is skipped until it changes (the
        // user modifies it); it never stops the other tasks.
        if (const auto known = m_damaged.find(tableRow.ID()); known != m_damaged.end()) {
            if (known->second == tableRow.StoredUtf8()) continue;
            m_damaged.erase(known);
        }
        try {
            const TTaskRowView row(tableRow);
            if (!IsActive(row)) continue;
            bool ran = false;
            if (CheckRow(row, index, now, settings, ran)) ++result.finished;
            if (ran) ++result.ran;
        } catch (const std::exception& e) {
            m_damaged[tableRow.ID()] = tableRow.StoredUtf8();
            result.ok = false;
            if (result.failedRow < 0) {
                result.failedRow = index;
                result.error = QString::fromStdString(e.what());
            }
            result.damagedRows.push_back({index, QString::fromStdString(e.what())});
            m_actions.RedrawRow(index);
        }
    }
    if (m_tasks.Modified() && !m_tasks.FileName().isEmpty())
        result.written = SaveTaskTable(m_tasks, &result.writeError);
    return result;
}

bool TTaskCheck::IsDamaged(const TRow& row) const {
    const auto known = m_damaged.find(row.ID());
    return known != m_damaged.end() && known->second == row.StoredUtf8();
}

bool TTaskCheck::CheckRow(const TTaskRowView& view, int index, TDateTime now,
                          const TTaskSettings& settings, bool& ran) {
    const TDueState due = TaskDueState(view, now, m_config.format);
    TRow& row = view.Row();
    if (due == TDueState::Idle) return false;

    bool finished = true;
    if (due == TDueState::Due) {
        // Every cell the run needs is read, and the row moved on, before
        // anything is carried out: a cell that cannot be read then stops
        // this row before its action, never after it (which would repeat
        // the action at every pass).
        const int code = row.Cells(TaskCol::Action).AsInteger();
        const int effects = IsWindowAction(code) ? row.Cells(TaskCol::Effects).AsInteger() : 0;
        const QString content = row.Cells(TaskCol::Content).Text();
        const TContentAction action = ReadContentAction(row, code);
        finished = AdvanceTask(row, now, m_config.format);
        ran = true;
        if (IsWindowAction(code)) {
            if (effects & EffectWindow)
                ShowReminder(code, content, settings);
            else if (code != TaskAction::Remind)
                m_actions.PostCommand(code, 0); // at once, without a countdown
            if (effects & EffectSound) StartAlarm(settings);
        }
        RunContentAction(action);
    }
    if (!finished) return false;
    row.Cells(TaskCol::State).SetAsInteger(TaskState::Finished);
    m_actions.RedrawRow(index);
    return true;
}

TTaskCheck::TContentAction TTaskCheck::ReadContentAction(TRow& row, int code) const {
    TContentAction a;
    a.code = code;
    switch (code) {
    case TaskAction::PlayMusic:
        a.target = row.Cells(TaskCol::Content).StoredText();
        if (a.target.isEmpty()) break;
        a.category = row.Cells(TaskCol::Parameters).AsInteger();
        a.songRow = row.Cells(TaskCol::SongRow).AsInteger();
        a.onlyOne = row.Cells(TaskCol::PlayOnlyOne).AsBoolean();
        a.minutes = row.Cells(TaskCol::PlayMinutes).AsInteger();
        break;
    case TaskAction::RunProgram:
        a.target = row.Cells(TaskCol::Content).Text();
        a.parameters = row.Cells(TaskCol::Parameters).Text();
        break;
    case TaskAction::OpenDocument:
    case TaskAction::OpenWebPage:
        a.target = row.Cells(TaskCol::Content).Text();
        break;
    default:
        break;
    }
    return a;
}

void TTaskCheck::RunContentAction(const TContentAction& a) {
    switch (a.code) {
    case TaskAction::PlayMusic:
        if (!a.target.isEmpty())
            m_actions.PlayTaskSong(a.category, a.songRow, a.onlyOne, a.minutes);
        return;
    case TaskAction::RunProgram:
        if (m_actions.FileExists(a.target)) m_actions.RunProgram(a.target, a.parameters);
        return;
    case TaskAction::OpenDocument:
        if (m_actions.FileExists(a.target)) m_actions.OpenDocument(a.target);
        return;
    case TaskAction::OpenWebPage:
        m_actions.OpenWebPage(a.target);
        return;
    default:
        return;
    }
}

void TTaskCheck::StartAlarm(const TTaskSettings& settings) {
    const qint64 length = m_actions.SoundLength(m_config.alarmFolder + settings.alarmFile);
    m_actions.StartAlarm(settings.alarmRepeats, Clamped<int>(length + 150, 0, INT_MAX));
}

void TTaskCheck::ShowReminder(int code, const QString& content, const TTaskSettings& settings) {
    int slot = -1;
    for (int i = 0; i < ReminderSlots; ++i) {
        if (!m_actions.ReminderShowing(i)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return; // ten windows are showing: this reminder is not shown
    const QSize size = m_actions.ReminderSize(slot);
    const QPoint place = ReminderPlace(slot, size, m_actions.Screen(), settings.windowPosition);
    m_actions.ShowReminder(slot, place, ReminderRecord(code, content, settings));
}

QPoint TTaskCheck::ReminderPlace(int slot, const QSize& window, const TScreenInfo& screen,
                                 int positionSetting) {
    const int shift = 50 * slot;
    const int w = window.width();
    const int h = window.height();
    if (positionSetting & 1) return {10 + shift, screen.workAreaHeight - h - 10 - shift};
    if (positionSetting & 2)
        return {screen.width - w - 10 - shift, screen.workAreaHeight - h - 10 - shift};
    return {(screen.width - w) / 2 + shift, (screen.height - h) / 2 + shift};
}

TMsgInfo TTaskCheck::ReminderRecord(int code, const QString& content,
                                    const TTaskSettings& settings) const {
    TMsgInfo info;
    info.msgNumber = TMsgInfo::TaskMessage;
    const QString title =
        m_config.programKey == QLatin1String("Orbalume") && m_config.languageIndex == 0
            ? QStringLiteral("时序管家")
            : m_config.texts.productTitle;
    info.SetCaption(title + m_config.texts.reminderCaption);
    info.contentLayout = TMsgInfo::LayoutCentre;
    info.contentFontSize = Clamped<quint8>(settings.fontSize, 0, 255);
    info.contentColour = settings.textColour;
    info.countdownTick = 1000;
    if (IsPowerAction(code)) {
        info.buttons = TMsgInfo::ButtonsCancel;
        info.countdown = PowerCountdownSeconds;
        info.notifyWindow = m_config.mainWindowHandle;
        info.notifyCode = code;
        info.cancelled = false;
        info.SetCancelCaption(m_config.texts.cancelCaption);
        const int position = TaskActionPosition(code);
        const QString name = position >= 0 && position < m_config.texts.actionBox.size()
                                 ? m_config.texts.actionBox[position]
                                 : QString();
        info.SetContent(
            CountdownSentence(m_config.texts, m_config.languageIndex, name, PowerCountdownSeconds));
    } else {
        info.buttons = TMsgInfo::ButtonsNone;
        info.SetContent(content);
        if (settings.autoCloseSeconds > 0) {
            info.countdown = Clamped<quint16>(settings.autoCloseSeconds, 1, 65535);
            info.notifyWindow = m_config.mainWindowHandle;
            info.notifyCode = -1; // the main window ignores it
        }
    }
    return info;
}
