#include "TaskCheck.h"

#include "Clock.h"
#include "HyDataTable.h"
#include "Schedule.h"
#include "TaskRowView.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

namespace {

// "Reads 0": an empty state cell counts as active; any other value, also one
// that is not a number, is left alone.
bool IsActive(const TTaskRowView& row) {
    return row.IsEmpty(TaskCol::State) || row.Equals(TaskCol::State, "0");
}

// The task asks to wake the computer (a spare column; earlier rows: no).
bool WakesComputer(const TTaskRowView& row) {
    if (row.Row().CellCount() <= TaskCol::Options) return false;
    try {
        return row.Int64(TaskCol::Options) & TaskOption::Wake;
    } catch (const std::exception&) {
        return false;
    }
}

// Memo flags of a row (TRowMemo::flags).
constexpr quint32 MemoInactive = 1; // not active: the pass skips it
constexpr quint32 MemoWakes = 2;    // idle, and wakes the computer when due

void NoteIdleUntil(TDateTime nextDue, bool wakes, TTaskPassResult& result) {
    if (nextDue == 0) return;
    if (result.nextDue == 0 || nextDue < result.nextDue) result.nextDue = nextDue;
    if (wakes && (result.nextWake == 0 || nextDue < result.nextWake)) result.nextWake = nextDue;
}

// An idle row is noted with the moment it may become due, and keeps that
// with it: until then, or until its text changes, later passes need not
// read it again.
void NoteIdle(const TTaskRowView& row, const TDueCheck& check, TDateTime now, quint64 memoKey,
              TTaskPassResult& result) {
    if (check.state != TDueState::Idle) return;
    const bool wakes = check.nextDue != 0 && WakesComputer(row);
    NoteIdleUntil(check.nextDue, wakes, result);
    row.Row().Memo() = {memoKey, wakes ? MemoWakes : 0, DateTimeToMilliseconds(now),
                        check.nextDue == 0 ? 0 : DateTimeToMilliseconds(check.nextDue)};
}

// Keys of the memos task checks keep with the rows: each check, and each
// date format it reads by, has its own.
quint64 NewMemoKey() {
    static std::atomic<quint64> last{0};
    return ++last;
}

bool SameFormat(const TFormatSettings& a, const TFormatSettings& b) {
    return a.shortDateFormat == b.shortDateFormat && a.dateSeparator == b.dateSeparator &&
           a.longTimeFormat == b.longTimeFormat && a.timeSeparator == b.timeSeparator &&
           a.decimalSeparator == b.decimalSeparator && a.timeAMString == b.timeAMString &&
           a.timePMString == b.timePMString;
}

template <class T> T Clamped(qint64 value, qint64 low, qint64 high) {
    return T(std::clamp(value, low, high));
}

} // namespace

TTaskCheck::TTaskCheck(TDataTable& tasks, IClock& clock, ITaskActions& actions,
                       TTaskCheckConfig config, TRow* taskSettings)
    : m_tasks(tasks), m_clock(clock), m_actions(actions), m_config(std::move(config)),
      m_settingsRow(taskSettings), m_memoKey(NewMemoKey()), m_memoFormat(m_config.format) {
    // Every change of the table is counted, whoever makes it; the handler
    // that was there before still hears every change.
    auto previous = std::make_shared<TDataTableDataChangeEvent>(std::move(m_tasks.OnDataChanged));
    m_tasks.OnDataChanged = [log = m_log, previous](TDataTable* sender, TDataTableChangeMode mode,
                                                    TRow* row, TCell cell, int data1, int data2) {
        ++log->changes;
        const bool rowText = row && row != sender->HeaderRow() &&
                             (mode == cmCellEdit || mode == cmRowInit || mode == cmCellAdd ||
                              mode == cmCellDeleted || mode == cmCellMove || mode == cmSort);
        if (!rowText) {
            if (mode != cmPropChange) log->structure = true;
        } else if (!log->structure) {
            if (log->rows.size() < MaxLoggedRows)
                log->rows.push_back(row);
            else
                log->structure = true;
        }
        if (*previous) (*previous)(sender, mode, row, cell, data1, data2);
    };
}

void TTaskCheck::RenewMemoKey() {
    // Dates read by another format may mean other moments.
    if (SameFormat(m_memoFormat, m_config.format)) return;
    m_memoFormat = m_config.format;
    m_memoKey = NewMemoKey();
}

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
    const qint64 nowMs = DateTimeToMilliseconds(now);
    RenewMemoKey();
    if (m_quiet.valid && m_quiet.changes == m_log->changes && m_quiet.memoKey == m_memoKey &&
        m_quiet.rowCount == m_tasks.RowCount() && m_quiet.fromMs <= nowMs &&
        (m_quiet.untilMs == 0 || nowMs < m_quiet.untilMs)) {
        result.nextDue = m_quiet.nextDue;
        result.nextWake = m_quiet.nextWake;
        return result;
    }
    m_quiet.valid = false;
    const TTaskSettings settings = ReadTaskSettings(m_settingsRow);
    const int count = m_tasks.RowCount();
    std::vector<TRow*> snoozesDone;
    std::vector<TExternal> external;
    // The rows as the last pass left them, but for those changed since.
    const bool kept = !m_log->structure && m_rowsKey == m_memoKey && int(m_rows.size()) == count;
    if (kept) {
        for (TRow* changed : m_log->rows)
            if (const int at = changed->Index(); at >= 0 && at < count) m_rows[size_t(at)].known = false;
    } else {
        m_rows.assign(size_t(count), TRowState());
        m_rowsKey = m_memoKey;
    }
    m_log->rows.clear();
    m_log->structure = false;
    for (int index = 0; index < count; ++index) {
        TRowState& state = m_rows[size_t(index)];
        TRow* const rowPointer = m_tasks.Rows(index);
        if (state.known && state.row == rowPointer && state.fromMs <= nowMs &&
            (state.untilMs == 0 || nowMs < state.untilMs)) {
            if (!(state.flags & MemoInactive))
                NoteIdleUntil(state.untilMs == 0 ? 0 : MillisecondsToDateTime(state.untilMs),
                              state.flags & MemoWakes, result);
            continue;
        }
        state.known = false;
        state.row = rowPointer;
        TRow& tableRow = *rowPointer;
        // Whatever this pass finds out of the row, the next one knows.
        const struct Keep {
            TRowState& state;
            const TRow& row;
            quint64 key;
            ~Keep() {
                const TRowMemo& memo = row.Memo();
                if (memo.owner != key) return;
                state = {&const_cast<TRow&>(row), true, memo.flags, memo.from, memo.until};
            }
        } keep{state, tableRow, m_memoKey};
        // A row that could not be read is skipped until it changes (the
        // user modifies it); it never stops the other tasks.
        if (!m_damaged.empty()) {
            if (const auto known = m_damaged.find(tableRow.ID()); known != m_damaged.end()) {
                if (known->second == tableRow.StoredUtf8()) continue;
                m_damaged.erase(known);
            }
        }
        // What an earlier pass found out about the row, while its text is
        // unchanged: not active, or idle until a known moment.
        const TRowMemo& memo = tableRow.Memo();
        if (memo.owner == m_memoKey) {
            if (memo.flags & MemoInactive) continue;
            if (memo.from <= nowMs && (memo.until == 0 || nowMs < memo.until)) {
                NoteIdleUntil(memo.until == 0 ? 0 : MillisecondsToDateTime(memo.until),
                              memo.flags & MemoWakes, result);
                continue;
            }
        }
        try {
            const TTaskRowView row(tableRow);
            if (!IsActive(row)) {
                tableRow.Memo() = {m_memoKey, MemoInactive, 0, 0};
                continue;
            }
            bool ran = false;
            if (CheckRow(row, index, now, settings, ran, result, external)) {
                ++result.finished;
                if (ran && IsSnoozeTask(&row.Row())) snoozesDone.push_back(&row.Row());
            }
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
    RemoveRows(snoozesDone, result);
    bool onDisk = true;
    if (m_tasks.Modified()) {
        if (!m_tasks.FileName().isEmpty()) {
            result.written = SaveTaskTable(m_tasks, &result.writeError);
            onDisk = result.written;
        } else if (m_config.mustSave) {
            onDisk = false;
        }
    }
    const auto indexOf = [this](const TRow* row) {
        for (int i = 0; i < m_tasks.RowCount(); ++i)
            if (m_tasks.Rows(i) == row) return i;
        return -1;
    };
    for (const TExternal& held : external) {
        if (onDisk) {
            RunActions(held.run, now, settings);
            continue;
        }
        // Not on disk: acting now could repeat the action at the next start.
        // The row stays due and the next pass tries again.
        held.row->Cells(TaskCol::State).SetText(held.oldState);
        held.row->Cells(TaskCol::NextCheck).SetText(held.oldNext);
        ++result.refused;
        --result.ran;
        try {
            result.refusedTasks.emplace_back(held.row->Cells(TaskCol::Number).AsInteger(),
                                             held.run.code);
        } catch (const std::exception&) {
            result.refusedTasks.emplace_back(0, held.run.code);
        }
        if (held.finished) --result.finished;
        if (const int at = indexOf(held.row); at >= 0) m_actions.RedrawRow(at);
    }
    // Nothing ran, nothing changed, nothing waits to be written: the same
    // holds until the earliest next moment or a change of the table.
    if (result.ran == 0 && result.finished == 0 && result.removed == 0 && result.refused == 0 &&
        result.missed.empty() && result.damagedRows.empty() && result.writeError.isEmpty()) {
        m_quiet.valid = true;
        m_quiet.changes = m_log->changes;
        m_quiet.memoKey = m_memoKey;
        m_quiet.rowCount = m_tasks.RowCount();
        m_quiet.fromMs = nowMs;
        m_quiet.untilMs = result.nextDue == 0 ? 0 : DateTimeToMilliseconds(result.nextDue);
        m_quiet.nextDue = result.nextDue;
        m_quiet.nextWake = result.nextWake;
    }
    return result;
}

bool TTaskCheck::IsDamaged(const TRow& row) const {
    const auto known = m_damaged.find(row.ID());
    return known != m_damaged.end() && known->second == row.StoredUtf8();
}

bool TTaskCheck::RunTaskNow(int taskNumber) {
    for (int i = 0; i < m_tasks.RowCount(); ++i) {
        TRow& row = *m_tasks.Rows(i);
        try {
            if (row.Cells(TaskCol::Number).AsInteger() != taskNumber) continue;
            TRun run;
            run.code = row.Cells(TaskCol::Action).AsInteger();
            run.effects = IsWindowAction(run.code) ? row.Cells(TaskCol::Effects).AsInteger() : 0;
            run.content = row.Cells(TaskCol::Content).Text();
            run.action = ReadContentAction(row, run.code);
            RunActions(run, m_clock.Now(), ReadTaskSettings(m_settingsRow));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

void TTaskCheck::RemoveRows(const std::vector<TRow*>& rows, TTaskPassResult& result) {
    // A snoozed reminder is a task of its own only until it has shown.
    for (TRow* row : rows)
        if (m_tasks.DeleteRow(row) >= 0) ++result.removed;
}

bool TTaskCheck::HasExternalEffect(int code) {
    return IsPowerAction(code) || code == TaskAction::OpenDocument ||
           code == TaskAction::OpenWebPage || code == TaskAction::RunProgram;
}

void TTaskCheck::NoteNextDue(const TTaskRowView& row, TDateTime now,
                             TTaskPassResult& result) const {
    NoteIdle(row, CheckTaskDue(row, now, m_config.format), now, m_memoKey, result);
}

bool TTaskCheck::CheckRow(const TTaskRowView& view, int index, TDateTime now,
                          const TTaskSettings& settings, bool& ran, TTaskPassResult& result,
                          std::vector<TExternal>& external) {
    const TDueCheck due = CheckTaskDue(view, now, m_config.format);
    TRow& row = view.Row();
    if (due.state == TDueState::Idle) {
        NoteIdle(view, due, now, m_memoKey, result);
        return false;
    }

    const auto missed = [&](TDateTime at, int earlier) {
        TMissedTask m;
        m.taskNumber = row.Cells(TaskCol::Number).AsInteger();
        m.action = row.Cells(TaskCol::Action).AsInteger();
        m.content = row.Cells(TaskCol::Content).Text();
        m.due = at;
        m.earlier = earlier;
        return m;
    };

    bool finished = true;
    if (due.state == TDueState::Missed) {
        // Past its lateness limit: skipped and told, never carried out.
        TMissedTask m = missed(due.occurrence, due.missedBefore);
        finished = SkipOccurrence(row, due.occurrence, m_config.format);
        result.missed.push_back(std::move(m));
    } else if (due.state == TDueState::Due) {
        if (due.missedBefore > 0)
            result.missed.push_back(missed(due.lastMissedBefore, due.missedBefore - 1));
        // Every cell the run needs is read, and the row moved on, before
        // anything is carried out: a cell that cannot be read then stops
        // this row before its action, never after it (which would repeat
        // the action at every pass).
        TRun run;
        run.code = row.Cells(TaskCol::Action).AsInteger();
        run.effects = IsWindowAction(run.code) ? row.Cells(TaskCol::Effects).AsInteger() : 0;
        run.content = row.Cells(TaskCol::Content).Text();
        run.occurrence = due.occurrence;
        run.action = ReadContentAction(row, run.code);
        TExternal held;
        if (HasExternalEffect(run.code)) {
            held.row = &row;
            held.index = index;
            held.oldState = row.Cells(TaskCol::State).Text();
            held.oldNext = row.Cells(TaskCol::NextCheck).Text();
        }
        finished = AdvanceTask(row, now, due.occurrence, m_config.format);
        ran = true;
        if (held.row) {
            held.finished = finished;
            held.run = std::move(run);
            external.push_back(std::move(held));
        } else {
            RunActions(run, now, settings);
        }
    }
    if (!finished) {
        NoteNextDue(view, now, result);
        return false;
    }
    row.Cells(TaskCol::State).SetAsInteger(TaskState::Finished);
    m_actions.RedrawRow(index);
    return true;
}

void TTaskCheck::RunActions(const TRun& run, TDateTime now, const TTaskSettings& settings) {
    if (IsWindowAction(run.code)) {
        QString dueAt;
        if (run.code == TaskAction::Remind && run.occurrence != 0 &&
            SecondsBetween(now, run.occurrence) >= LateMarkSeconds && now > run.occurrence) {
            const bool sameDay = DateOfDateTime(now) == DateOfDateTime(run.occurrence);
            const QString when =
                sameDay ? FormatDateTime(QStringLiteral("hh:nn"), run.occurrence, m_config.format)
                        : FormatDateTime(m_config.format.shortDateFormat + QStringLiteral(" hh:nn"),
                                         run.occurrence, m_config.format);
            dueAt = m_config.texts.dueAt.isEmpty() ? when : m_config.texts.dueAt.arg(when);
        }
        if (run.effects & EffectWindow)
            ShowReminder(run.code, run.content, settings, dueAt);
        else if (run.code != TaskAction::Remind)
            m_actions.PostCommand(run.code, 0); // at once, without a countdown
        if (run.effects & EffectSound) StartAlarm(settings);
    }
    RunContentAction(run.action);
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
        a.onlyOne = StoredBoolean(&row, TaskCol::PlayOnlyOne);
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
        if (a.target.isEmpty()) return;
        if (m_actions.TaskSongMissing(a.category, a.songRow))
            m_actions.ReportMissingFile(a.code, a.target);
        else
            m_actions.PlayTaskSong(a.category, a.songRow, a.onlyOne, a.minutes);
        return;
    case TaskAction::RunProgram:
        if (m_actions.FileExists(a.target))
            m_actions.RunProgram(a.target, a.parameters);
        else
            m_actions.ReportMissingFile(a.code, a.target);
        return;
    case TaskAction::OpenDocument:
        if (m_actions.FileExists(a.target))
            m_actions.OpenDocument(a.target);
        else
            m_actions.ReportMissingFile(a.code, a.target);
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

void TTaskCheck::ShowReminder(int code, const QString& content, const TTaskSettings& settings,
                              const QString& dueAt) {
    const bool power = IsPowerAction(code);
    int slot = -1;
    for (int i = 0; i < ReminderSlots; ++i) {
        if (!m_actions.ReminderShowing(i)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) slot = SlotGivingWay(power);
    if (slot < 0) return;
    m_slotShownAt[size_t(slot)] = ++m_reminderCount;
    m_slotPower[size_t(slot)] = power;
    const QSize size = m_actions.ReminderSize(slot);
    const QPoint place = ReminderPlace(slot, size, m_actions.Screen(), settings.windowPosition);
    m_actions.ShowReminder(slot, place, ReminderRecord(code, content, settings, dueAt));
}

int TTaskCheck::SlotGivingWay(bool power) const {
    // All ten windows are showing. The oldest plain reminder gives its window
    // to the new one (it has been on the screen longest, and its desktop
    // notification stays). A power countdown is never pushed aside by a
    // reminder; only when all ten are countdowns does the oldest give way to
    // a newer power task, which then still counts down and acts.
    const auto oldestOf = [this](bool countdowns) {
        int oldest = -1;
        for (int i = 0; i < ReminderSlots; ++i) {
            if (m_slotPower[size_t(i)] != countdowns) continue;
            if (oldest < 0 || m_slotShownAt[size_t(i)] < m_slotShownAt[size_t(oldest)])
                oldest = i;
        }
        return oldest;
    };
    int oldest = oldestOf(false);
    if (oldest < 0 && power) oldest = oldestOf(true);
    return oldest;
}

QPoint TTaskCheck::ReminderPlace(int slot, const QSize& window, const TScreenInfo& screen,
                                 int positionSetting) {
    constexpr int step = 50;
    const int w = window.width();
    const int h = window.height();
    const QRect area = screen.Available();
    // The first window of the cascade, and the direction the next ones go:
    // from a bottom corner up and inwards, from the centre down and right.
    QPoint first;
    int dx = step;
    int dy = step;
    if (positionSetting & 1) {
        first = {10, screen.workAreaHeight - h - 10};
        dy = -step;
    } else if (positionSetting & 2) {
        first = {screen.width - w - 10, screen.workAreaHeight - h - 10};
        dx = -step;
        dy = -step;
    } else {
        first = {(screen.width - w) / 2, (screen.height - h) / 2};
    }
    // A cascade that would leave the work area goes on in a new column
    // beside the first: to the left of a bottom-right column, to the right
    // of the others (a column left of a bottom-left one would be off the
    // screen).
    const int lowestTop = area.top();
    const int highestTop = area.bottom() + 1 - h;
    const int room = dy < 0 ? first.y() - lowestTop : highestTop - first.y();
    const int perColumn = std::max(1, room / step + 1);
    const int column = slot / perColumn;
    const int row = slot % perColumn;
    const int columnShift = (dx < 0 ? -1 : 1) * column * (w + 10);
    QPoint place(first.x() + dx * row + columnShift, first.y() + dy * row);
    // Every window lies wholly inside the work area (at its top-left corner
    // when it is larger than the area).
    place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - w)));
    place.setY(std::max(area.top(), std::min(place.y(), highestTop)));
    return place;
}

TMsgInfo TTaskCheck::ReminderRecord(int code, const QString& content,
                                    const TTaskSettings& settings, const QString& dueAt) const {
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
        info.SetTitle(dueAt);
        if (settings.autoCloseSeconds > 0) {
            info.countdown = Clamped<quint16>(settings.autoCloseSeconds, 1, 65535);
            info.notifyWindow = m_config.mainWindowHandle;
            info.notifyCode = -1; // the main window ignores it
        }
    }
    return info;
}
