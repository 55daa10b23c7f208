/*
 * Turns a task request from outside, a map of text fields and flags, into a task row, and finds,
 * adds, switches and removes tasks by their task number. RequestFromMap reads the map into a
 * TTaskRequest. BuildRequestRow checks it field by field with ParseWhen, ParseRepeat and the song
 * lookup, fills a TTaskDraft and lets BuildTaskRow build the row. AddRequestedTask then appends
 * the row so that nothing runs at once. In the other direction, DescribeTask reads a row back into
 * a TTaskInfo, which TaskListJson, TaskInfoMap and TaskColumnsText render. Each failure is a
 * TTaskError code with one argument, turned into text from message group 19.
 */
#include "TaskRequest.h"

#include "HyDataTable.h"
#include "HyMsgText.h"
#include "Schedule.h"
#include "TableCells.h"
#include "TaskRecord.h"
#include "TaskRowView.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

// Message group of these texts.
constexpr int kGroup = 19;
constexpr int kListTitleEntry = 30;  // column titles, "." separated
constexpr int kStateWordsEntry = 31; // active.finished.stopped.damaged

// Each word's position is the bit it stands for in the weekdays column, so "mon" is bit 0 and
// "sun" is bit 6.
const std::array<const char*, 7> kDayWords = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

struct TActionWord {
    int code;
    const char* word;
};
// Read in both directions, from word to code and from code to word. It covers the ten codes of the
// action box and not the obsolete action, so that action has no word.
const std::array<TActionWord, 10> kActionWords = {{{TaskAction::Remind, "remind"},
                                                   {TaskAction::OpenDocument, "open"},
                                                   {TaskAction::OpenWebPage, "web"},
                                                   {TaskAction::RunProgram, "run"},
                                                   {TaskAction::PlayMusic, "music"},
                                                   {TaskAction::Standby, "standby"},
                                                   {TaskAction::ShutDown, "shutdown"},
                                                   {TaskAction::Restart, "restart"},
                                                   {TaskAction::LogOff, "logoff"},
                                                   {TaskAction::Lock, "lock"}}};

// The error is written only when a pointer is given. Fail always returns false, so `return
// Fail(...)` both reports and fails. A later call overwrites an earlier error.
bool Fail(TTaskError* error, int code, const QString& argument) {
    if (error) *error = {code, argument};
    return false;
}

// A missing column or a cell that fails to read gives 0. 0 is also the Remind action, the Once
// kind and the Active state, so such a row reads as those.
qint64 CellNumber(TRow& row, int column) {
    if (column >= row.CellCount()) return 0;
    try {
        return row.Cells(column).AsInt64();
    } catch (const std::exception&) {
        return 0;
    }
}

QString IsoText(TDateTime value) {
    return DateTimeToQDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Whether a content is needed and what the action takes.
bool NeedsContent(int code) {
    // These five actions carry a text, path, address or song in their content; power actions and
    // lock take none.
    return code == TaskAction::Remind || code == TaskAction::OpenDocument ||
           code == TaskAction::OpenWebPage || code == TaskAction::RunProgram ||
           code == TaskAction::PlayMusic;
}

} // namespace

// Only a text with a "%1" placeholder gets the argument, so a text without one is returned as it
// stands.
QString TaskErrorText(const TTaskError& error, int languageIndex) {
    const QString text = LookupMsgText(MsgTable(), languageIndex, kGroup, error.code);
    return text.contains(QLatin1String("%1")) ? text.arg(error.argument) : text;
}

// Three forms are accepted. "+N" with s, m, h or d, where no unit means minutes, counts from
// `now`. "Y-M-D H:MM[:SS]" takes a blank or "T" between date and time. "H:MM[:SS]" means the next
// time that clock time comes. The first pattern that matches decides the form.
std::optional<QDateTime> ParseWhen(const QString& input, const QDateTime& now, TTaskError* error) {
    const QString text = input.trimmed();
    static const QRegularExpression relative(QStringLiteral("^\\+(\\d{1,9})([smhd]?)$"));
    static const QRegularExpression full(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const auto timeOf = [](const QRegularExpressionMatch& m, int first) {
        const int h = m.captured(first).toInt();
        const int mi = m.captured(first + 1).toInt();
        const int s = m.captured(first + 2).isEmpty() ? 0 : m.captured(first + 2).toInt();
        return QTime(h, mi, s);
    };
    if (const QRegularExpressionMatch m = relative.match(text); m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        const QString unit = m.captured(2);
        // With at most nine digits, n*factor stays below 999,999,999 × 86,400 ≈ 8.6e13, so the
        // product cannot overflow before the limit test. For example "+2h" gives 7,200 seconds and
        // "+90" gives 5,400.
        const qint64 factor = unit == u's' ? 1 : unit == u'h' ? 3600 : unit == u'd' ? 86400 : 60;
        // Within the calendar's reach (about 30,000 years of days).
        if (n * factor > qint64(3650000) * 86400) {
            Fail(error, TaskError::BadWhen, input);
            return std::nullopt;
        }
        return now.addSecs(n * factor);
    }
    if (const QRegularExpressionMatch m = full.match(text); m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid()) {
            // A date that matches the form but does not exist, such as month 13, is reported as
            // NoDate with only the date part, the text before the first blank or "T".
            Fail(error, TaskError::NoDate,
                 text.section(QRegularExpression(QStringLiteral("[ T]")), 0, 0));
            return std::nullopt;
        }
        const QTime time = timeOf(m, 4);
        // The patterns let through hours up to 99 and minutes from 60 to 99; QTime rejects those,
        // and the input counts as a bad moment.
        if (!time.isValid()) {
            Fail(error, TaskError::BadWhen, input);
            return std::nullopt;
        }
        return QDateTime(date, time);
    }
    if (const QRegularExpressionMatch m = clock.match(text); m.hasMatch()) {
        const QTime time = timeOf(m, 1);
        if (!time.isValid()) {
            Fail(error, TaskError::BadWhen, input);
            return std::nullopt;
        }
        // The time is today when it is still ahead, else tomorrow. With now at 14:00, "09:30" and
        // "14:00" both give tomorrow, because equal counts as passed.
        QDateTime at(now.date(), time);
        if (at <= now) at = QDateTime(now.date().addDays(1), time);
        return at;
    }
    // A date alone, to tell a wrong date from a wrong form.
    static const QRegularExpression dateOnly(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})"));
    // A text that begins with a nonexistent date but goes on in an unknown form still gets NoDate,
    // so a wrong date is told apart from a wrong form.
    if (const QRegularExpressionMatch m = dateOnly.match(text);
        m.hasMatch() &&
        !QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid()) {
        Fail(error, TaskError::NoDate, m.captured(0));
        return std::nullopt;
    }
    // Everything else is BadWhen, with the input untrimmed.
    Fail(error, TaskError::BadWhen, input);
    return std::nullopt;
}

// Matching ignores case and surrounding blanks. An empty text or "once" returns the rule as
// default-constructed, which BuildRequestRow treats as Once. "weekdays" is weekly on Monday to
// Friday.
std::optional<TRepeatRule> ParseRepeat(const QString& input, TTaskError* error) {
    const QString text = input.trimmed().toLower();
    TRepeatRule rule;
    if (text.isEmpty() || text == QLatin1String("once")) return rule;
    if (text == QLatin1String("daily")) {
        rule.kind = TaskKind::Daily;
        return rule;
    }
    if (text == QLatin1String("weekly")) {
        rule.kind = TaskKind::Weekly;
        return rule;
    }
    if (text == QLatin1String("monthly")) {
        rule.kind = TaskKind::Monthly;
        return rule;
    }
    if (text == QLatin1String("yearly")) {
        rule.kind = TaskKind::Yearly;
        return rule;
    }
    if (text == QLatin1String("weekdays")) {
        rule.kind = TaskKind::Weekly;
        rule.weekdays = WorkingDays;
        return rule;
    }
    static const QRegularExpression every(
        QStringLiteral("^every\\s+(\\d{1,9})\\s+(minute|hour|day|week|month)s?$"));
    // "every 3 hours" gives a cycle of 3 with unit 1. The trailing "s" is optional, so
    // RepeatWords' output parses back.
    if (const QRegularExpressionMatch m = every.match(text); m.hasMatch()) {
        const qint64 count = m.captured(1).toLongLong();
        if (count < 1) {
            Fail(error, TaskError::ZeroCount, input.trimmed());
            return std::nullopt;
        }
        static const QStringList units = {QStringLiteral("minute"), QStringLiteral("hour"),
                                          QStringLiteral("day"), QStringLiteral("week"),
                                          QStringLiteral("month")};
        rule.kind = TaskKind::Cycle;
        rule.cycleCount = int(std::min<qint64>(count, 999999));
        // The list order matches CycleUnit, Minute 0 to Month 4, so the index is the unit code.
        rule.cycleUnit = int(units.indexOf(m.captured(2)));
        // A count above 999,999 is refused. The capped value already stored in the rule is then
        // never returned.
        if (count > 999999) {
            Fail(error, TaskError::UnknownRule, input.trimmed());
            return std::nullopt;
        }
        return rule;
    }
    // A set of days: "mon,wed,fri".
    int mask = 0;
    // Each comma-separated part must be a day word. One unknown part clears the mask, so the whole
    // text is refused. "mon, wed,fri" sets bits 0, 2 and 4, which gives 21; a repeated day sets
    // the same bit again.
    const QStringList parts = text.split(u',');
    for (const QString& part : parts) {
        const QString day = part.trimmed();
        const auto it = std::find_if(kDayWords.begin(), kDayWords.end(),
                                     [&](const char* w) { return day == QLatin1String(w); });
        if (it == kDayWords.end()) {
            mask = 0;
            break;
        }
        mask |= 1 << int(it - kDayWords.begin());
    }
    if (mask) {
        rule.kind = TaskKind::Weekly;
        rule.weekdays = mask;
        return rule;
    }
    Fail(error, TaskError::UnknownRule, input.trimmed());
    return std::nullopt;
}

// Gives the words of a stored schedule. A cycle unit out of range is clamped to 0..4 and a count
// below 1 shows as 1. An unknown kind gives an empty text.
QString RepeatWords(int kind, qint64 cycleCount, int cycleUnit) {
    switch (kind) {
    case TaskKind::Once:
        return QStringLiteral("once");
    case TaskKind::Daily:
        return QStringLiteral("daily");
    case TaskKind::Weekly:
        return QStringLiteral("weekly");
    case TaskKind::Monthly:
        return QStringLiteral("monthly");
    case TaskKind::Yearly:
        return QStringLiteral("yearly");
    case TaskKind::Cycle: {
        static const char* const units[] = {"minutes", "hours", "days", "weeks", "months"};
        const int unit = std::clamp(cycleUnit, 0, 4);
        return QStringLiteral("every %1 %2")
            .arg(std::max<qint64>(cycleCount, 1))
            .arg(QLatin1String(units[unit]));
    }
    default:
        return QString();
    }
}

// Bits 7 and above are ignored; 21 gives mon, wed, fri.
QStringList WeekdayWords(int mask) {
    QStringList words;
    for (int day = 0; day < 7; ++day)
        if (mask & (1 << day)) words << QLatin1String(kDayWords[size_t(day)]);
    return words;
}

// Matching ignores case and surrounding blanks; an unknown word gives -1.
int ActionCodeOfWord(const QString& word) {
    const QString w = word.trimmed().toLower();
    for (const TActionWord& a : kActionWords)
        if (w == QLatin1String(a.word)) return a.code;
    return -1;
}

// Gives an empty text for a code without a word.
QString ActionWord(int code) {
    for (const TActionWord& a : kActionWords)
        if (a.code == code) return QLatin1String(a.word);
    return QString();
}

// "45" or "45m" is 45 minutes and "2h" is 120. Any other form gives no value and no error. Six
// digits keep 999,999 × 60 within int.
std::optional<int> ParseLateMinutes(const QString& input) {
    static const QRegularExpression late(QStringLiteral("^(\\d{1,6})([mh]?)$"));
    const QRegularExpressionMatch m = late.match(input.trimmed().toLower());
    if (!m.hasMatch()) return std::nullopt;
    const int n = m.captured(1).toInt();
    return m.captured(2) == u'h' ? n * 60 : n;
}

// The "start" key fills `at`. A request is returned even when an error was set, so the caller must
// test the error. A map built by TaskInfoMap passes the key test; its number, state and next keys
// are accepted but not read.
TTaskRequest RequestFromMap(const QVariantMap& map, TTaskError* error) {
    TTaskRequest r;
    r.action = map.value(QStringLiteral("action")).toString();
    r.text = map.value(QStringLiteral("text")).toString();
    r.at = map.value(QStringLiteral("start")).toString();
    r.repeat = map.value(QStringLiteral("repeat")).toString();
    r.days = map.value(QStringLiteral("days")).toStringList();
    r.until = map.value(QStringLiteral("until")).toString();
    // A request shows the reminder window unless told not to; sound, wake and lastDay are off
    // unless given.
    r.window = map.value(QStringLiteral("window"), true).toBool();
    r.sound = map.value(QStringLiteral("sound"), false).toBool();
    r.wake = map.value(QStringLiteral("wake"), false).toBool();
    r.lastDay = map.value(QStringLiteral("lastDay"), false).toBool();
    r.uid = map.value(QStringLiteral("uid")).toString();
    if (map.contains(QStringLiteral("lateMinutes"))) {
        bool ok = false;
        const int late = map.value(QStringLiteral("lateMinutes")).toInt(&ok);
        // A value that is not a number, or is negative, reports BadLate and leaves the request's
        // late minutes as they were.
        if (!ok || late < 0)
            Fail(error, TaskError::BadLate, map.value(QStringLiteral("lateMinutes")).toString());
        else
            r.lateMinutes = late;
    }
    // Fields this version does not know are refused rather than ignored.
    static const QStringList known = {
        QStringLiteral("action"),  QStringLiteral("text"),        QStringLiteral("start"),
        QStringLiteral("repeat"),  QStringLiteral("days"),        QStringLiteral("until"),
        QStringLiteral("window"),  QStringLiteral("sound"),       QStringLiteral("wake"),
        QStringLiteral("lastDay"), QStringLiteral("lateMinutes"), QStringLiteral("uid"),
        QStringLiteral("number"),  QStringLiteral("state"),       QStringLiteral("next")};
    // Every unknown key reports UnknownOption, so only the last one stays in the error.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (!known.contains(it.key())) Fail(error, TaskError::UnknownOption, it.key());
    return r;
}

// "2/15" is category 2, song row 15; the trimmed text itself becomes the title.
std::optional<TSongRef> SongByPosition(const QString& text) {
    static const QRegularExpression position(QStringLiteral("^(\\d{1,6})/(\\d{1,9})$"));
    const QRegularExpressionMatch m = position.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return TSongRef{m.captured(1).toInt(), m.captured(2).toInt(), text.trimmed()};
}

// The checks run in a fixed order, and the first that fails decides the error: action word,
// content, song, start, repeat and days, a past once task, lastDay, until, late minutes. Only then
// is a draft filled and built.
std::unique_ptr<TRow> BuildRequestRow(const TTaskRequest& request, const QDateTime& now,
                                      const TFormatSettings& fs, TTaskError* error,
                                      const TSongFinder& findSong) {
    const int code = ActionCodeOfWord(request.action);
    if (code < 0) {
        Fail(error, TaskError::UnknownAction, request.action);
        return nullptr;
    }
    // The argument is the normalised action word, so the message names the action, not the missing
    // text.
    if (NeedsContent(code) && request.text.trimmed().isEmpty()) {
        Fail(error, TaskError::MissingContent, request.action.trimmed().toLower());
        return nullptr;
    }
    if (!NeedsContent(code) && !request.text.trimmed().isEmpty()) {
        Fail(error, TaskError::UnexpectedArgument, request.text);
        return nullptr;
    }
    std::optional<TSongRef> song;
    if (code == TaskAction::PlayMusic) {
        // A song finder, when given, resolves the text; without one the text must be a
        // "category/row" position.
        song = findSong ? findSong(request.text.trimmed()) : SongByPosition(request.text);
        if (!song) {
            Fail(error, TaskError::BadSong, request.text);
            return nullptr;
        }
    }
    TTaskError whenError;
    const std::optional<QDateTime> at = ParseWhen(request.at, now, &whenError);
    if (!at) {
        if (error) *error = whenError;
        return nullptr;
    }
    std::optional<TRepeatRule> rule = ParseRepeat(request.repeat, error);
    if (!rule) return nullptr;
    // Days are parsed as a day set and replace the rule. Days are allowed only with "weekly" or no
    // repeat at all, so "once" together with days is refused with both texts as the argument.
    if (!request.days.isEmpty()) {
        const std::optional<TRepeatRule> days = ParseRepeat(request.days.join(u','), error);
        if (!days) return nullptr;
        if (rule->kind != TaskKind::Weekly &&
            !(rule->kind == TaskKind::Once && request.repeat.trimmed().isEmpty())) {
            Fail(error, TaskError::UnknownRule,
                 request.repeat + QStringLiteral(" / ") + request.days.join(u','));
            return nullptr;
        }
        rule = days;
    }
    // Only a once task is refused for a past start; a repeating task may start in the past.
    if (rule->kind == TaskKind::Once && *at <= now) {
        Fail(error, TaskError::Passed, at->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return nullptr;
    }
    if (request.lastDay && rule->kind != TaskKind::Monthly) {
        Fail(error, TaskError::LastDayNotMonthly, QString());
        return nullptr;
    }
    std::optional<QDateTime> until;
    if (!request.until.trimmed().isEmpty()) {
        // The end is read with the same `now`, so "+2h" here counts from now, not from the start.
        // It must be strictly after the start.
        until = ParseWhen(request.until, now, error);
        if (!until) return nullptr;
        if (*until <= *at) {
            Fail(error, TaskError::UntilNotAfter,
                 until->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            return nullptr;
        }
    }
    if (request.lateMinutes < 0) {
        Fail(error, TaskError::BadLate, QString::number(request.lateMinutes));
        return nullptr;
    }

    TTaskDraft draft;
    draft.actionPosition = TaskActionPosition(code);
    draft.startDate = at->date();
    draft.startTime = at->time().toString(QStringLiteral("hh:mm:ss"));
    if (until) {
        draft.endDate = until->date();
        draft.endTime = until->time().toString(QStringLiteral("hh:mm:ss"));
    }
    draft.kind = rule->kind;
    // Other kinds keep the editor's untouched cycle values.
    if (rule->kind == TaskKind::Cycle) {
        draft.cycleCount = rule->cycleCount;
        draft.cycleUnit = rule->cycleUnit;
    }
    draft.weekdays = rule->weekdays;
    // Only reminder and power actions keep window and sound; every other action gets no effects.
    draft.effects = IsWindowAction(code)
                        ? (request.window ? EffectWindow : 0) | (request.sound ? EffectSound : 0)
                        : 0;
    // For music the content stays empty in the draft; the song's title is written in after the
    // build.
    draft.content = code == TaskAction::PlayMusic ? QString() : request.text;
    draft.options =
        (request.lastDay ? TaskOption::LastDay : 0) | (request.wake ? TaskOption::Wake : 0);
    draft.lateMinutes = request.lateMinutes;
    QString reason;
    std::unique_ptr<TRow> row = BuildTaskRow(draft, fs, nullptr, &reason);
    // BuildTaskRow's own reason is dropped; the start text is reported as a bad moment.
    if (!row) {
        Fail(error, TaskError::BadWhen, request.at);
        return nullptr;
    }
    if (song) {
        // As the music page's "set to task" assigns a song.
        row->Cells(TaskCol::Parameters).SetAsInteger(song->category);
        row->Cells(TaskCol::SongRow).SetAsInteger(song->row);
        row->Cells(TaskCol::Content).SetText(song->title);
    }
    // The UID is what AddRequestedTask tests to refuse importing one calendar entry twice.
    if (!request.uid.isEmpty()) row->Cells(TaskCol::Uid).SetText(request.uid);
    return row;
}

// Returns the new task's number, or 0 when the task is refused. TaskIndexOfNumber never treats 0
// as a task number.
int AddRequestedTask(TDataTable& table, const TRow& built, TDateTime now, const TFormatSettings& fs,
                     TTaskError* error) {
    const QString uid = CellText(const_cast<TRow&>(built), TaskCol::Uid);
    // Besides the equal-task test, any task with the same non-empty UID counts as a duplicate,
    // even when its other cells differ.
    if (IsDuplicateTask(table, built) || (!uid.isEmpty() && TaskIndexOfUid(table, uid) >= 0)) {
        Fail(error, TaskError::Duplicate, QString());
        return 0;
    }
    TRow* added = AddTask(table, built);
    // The next-check time must be set before the due test. The due test then finds an occurrence
    // already within its lateness limit, and that occurrence is skipped, so a new task waits for
    // its next occurrence.
    SetFirstCheck(*added, now, fs);
    // An occurrence inside its lateness limit would run at the next pass:
    // a task from outside never runs anything at once.
    const TDueCheck due = CheckTaskDue(TTaskRowView(*added), now, fs);
    if (due.state == TDueState::Due) SkipOccurrence(*added, due.occurrence, fs);
    MarkTaskTableCreated(table, now, fs);
    // Read back from the row, since AddTask gives the number.
    return int(added->Cells(TaskCol::Number).AsInteger());
}

// The comparison is exact and case-sensitive. Called with an empty UID it would find the first row
// without one, which is why AddRequestedTask tests only non-empty UIDs.
int TaskIndexOfUid(const TDataTable& table, const QString& uid) {
    for (int i = 0; i < table.RowCount(); ++i)
        if (CellText(*table.Rows(i), TaskCol::Uid) == uid) return i;
    return -1;
}

int TaskIndexOfNumber(const TDataTable& table, int number) {
    // Unreadable number cells read as 0, so numbers of 0 or less are refused, not matched against
    // them.
    if (number <= 0) return -1;
    for (int i = 0; i < table.RowCount(); ++i)
        if (CellNumber(*table.Rows(i), TaskCol::Number) == number) return i;
    return -1;
}

// Only the row in memory is removed; writing the file is left to SaveTaskTable.
bool RemoveTaskNumber(TDataTable& table, int number, TTaskError* error) {
    const int index = TaskIndexOfNumber(table, number);
    if (index < 0) return Fail(error, TaskError::NoSuchTask, QString::number(number));
    table.Delete(index);
    return true;
}

// Switching off sets state 2 whatever the state was. Switching on an active task changes nothing.
// A stopped task is switched on the same way a task is added: first check set, and an occurrence
// already due skipped.
bool SetTaskNumberEnabled(TDataTable& table, int number, bool enabled, TDateTime now,
                          const TFormatSettings& fs, TTaskError* error) {
    const int index = TaskIndexOfNumber(table, number);
    if (index < 0) return Fail(error, TaskError::NoSuchTask, QString::number(number));
    TRow& row = *table.Rows(index);
    if (!enabled) {
        row.Cells(TaskCol::State).SetAsInteger(TaskState::Finished);
        return true;
    }
    if (CellNumber(row, TaskCol::State) == TaskState::Active) return true;
    try {
        // A once task whose start has passed could only run late at once, so it stays stopped and
        // the start is reported.
        if (CellNumber(row, TaskCol::Kind) == TaskKind::Once &&
            StrToDateTime(CellText(row, TaskCol::Start), fs) <= now)
            return Fail(error, TaskError::Passed,
                        IsoText(StrToDateTime(CellText(row, TaskCol::Start), fs)));
        row.Cells(TaskCol::State).SetAsInteger(TaskState::Active);
        SetFirstCheck(row, now, fs);
        const TDueCheck due = CheckTaskDue(TTaskRowView(row), now, fs);
        if (due.state == TDueState::Due) SkipOccurrence(row, due.occurrence, fs);
    } catch (const std::exception&) {
        // An unreadable row is switched on and shows as damaged, as the
        // list's Enable leaves it.
        row.Cells(TaskCol::State).SetAsInteger(TaskState::Active);
    }
    return true;
}

// The state is the first that applies: damaged when the start is missing or unreadable, or the end
// is given but unreadable, or the due test throws; then active, then finished, then stopped.
// "next" is filled only for an active, undamaged task.
TTaskInfo DescribeTask(TRow& row, TDateTime now, const TFormatSettings& fs) {
    TTaskInfo info;
    info.number = int(CellNumber(row, TaskCol::Number));
    const int code = int(CellNumber(row, TaskCol::Action));
    info.action = ActionWord(code);
    info.text = CellText(row, TaskCol::Content);
    if (code == TaskAction::RunProgram) {
        const QString parameters = CellText(row, TaskCol::Parameters);
        QString program = info.text;
        // A program name with a blank is quoted when parameters follow, as SplitProgramContent
        // expects, so "my tool.exe" with "-q" shows as "\"my tool.exe\" -q".
        if (program.contains(u' ') && !parameters.isEmpty()) program = u'"' + program + u'"';
        info.text = parameters.isEmpty() ? program : program + u' ' + parameters;
    }
    const int kind = int(CellNumber(row, TaskCol::Kind));
    info.repeat = RepeatWords(kind, CellNumber(row, TaskCol::CycleCount),
                              int(CellNumber(row, TaskCol::CycleUnit)));
    if (kind == TaskKind::Weekly) info.days = WeekdayWords(int(CellNumber(row, TaskCol::Weekdays)));
    info.uid = CellText(row, TaskCol::Uid);
    info.lastDay =
        kind == TaskKind::Monthly && (CellNumber(row, TaskCol::Options) & TaskOption::LastDay);
    const auto readMoment = [&](int column) -> std::optional<TDateTime> {
        const QString text = CellText(row, column).trimmed();
        if (text.isEmpty()) return std::nullopt;
        return TryStrToDateTime(text, fs);
    };
    const std::optional<TDateTime> start = readMoment(TaskCol::Start);
    const std::optional<TDateTime> end = readMoment(TaskCol::End);
    if (start) info.start = IsoText(*start);
    if (end) info.until = IsoText(*end);
    const bool active = CellNumber(row, TaskCol::State) == TaskState::Active;
    // An empty end means no end, so only an end text that fails to read marks the row damaged.
    bool damaged = !start || (!CellText(row, TaskCol::End).trimmed().isEmpty() && !end);
    if (active && !damaged) {
        try {
            const TDueCheck due = CheckTaskDue(TTaskRowView(row), now, fs);
            // A due or missed task shows the occurrence it is waiting on. An idle task shows its
            // next moment when it has one, and otherwise nothing.
            if (due.state == TDueState::Due || due.state == TDueState::Missed)
                info.next = IsoText(due.occurrence);
            else if (due.state == TDueState::Idle && due.nextDue != 0)
                info.next = IsoText(due.nextDue);
        } catch (const std::exception&) {
            damaged = true;
        }
    }
    // Stopped tasks count as finished once their end has passed, or, for a once task, once its
    // start has passed.
    if (damaged)
        info.state = QStringLiteral("damaged");
    else if (active)
        info.state = QStringLiteral("active");
    else if ((end && *end <= now) || (kind == TaskKind::Once && start && *start <= now))
        info.state = QStringLiteral("finished");
    else
        info.state = QStringLiteral("stopped");
    return info;
}

std::vector<TTaskInfo> DescribeTasks(const TDataTable& table, TDateTime now,
                                     const TFormatSettings& fs) {
    std::vector<TTaskInfo> tasks;
    for (int i = 0; i < table.RowCount(); ++i)
        tasks.push_back(DescribeTask(*table.Rows(i), now, fs));
    // The sort is stable, so rows with equal numbers, such as several unreadable ones read as 0,
    // keep their table order.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const TTaskInfo& a, const TTaskInfo& b) { return a.number < b.number; });
    return tasks;
}

QJsonArray TaskListJson(const std::vector<TTaskInfo>& tasks) {
    QJsonArray list;
    for (const TTaskInfo& t : tasks) {
        QJsonObject o;
        o.insert(QStringLiteral("number"), t.number);
        o.insert(QStringLiteral("action"), t.action);
        o.insert(QStringLiteral("text"), t.text);
        // Empty start, until and next become JSON null, while days is always an array. lastDay is
        // not written here, unlike TaskInfoMap.
        o.insert(QStringLiteral("start"), t.start.isEmpty() ? QJsonValue() : QJsonValue(t.start));
        o.insert(QStringLiteral("until"), t.until.isEmpty() ? QJsonValue() : QJsonValue(t.until));
        o.insert(QStringLiteral("repeat"), t.repeat);
        o.insert(QStringLiteral("days"), QJsonArray::fromStringList(t.days));
        o.insert(QStringLiteral("state"), t.state);
        o.insert(QStringLiteral("next"), t.next.isEmpty() ? QJsonValue() : QJsonValue(t.next));
        if (!t.uid.isEmpty()) o.insert(QStringLiteral("uid"), t.uid);
        list.append(o);
    }
    return list;
}

// Unlike the JSON list, empty texts stay empty strings. A number below 0 is written as 0, and uid
// and lastDay appear only when set.
QVariantMap TaskInfoMap(const TTaskInfo& t) {
    QVariantMap map;
    map.insert(QStringLiteral("number"), uint(std::max(t.number, 0)));
    map.insert(QStringLiteral("action"), t.action);
    map.insert(QStringLiteral("text"), t.text);
    map.insert(QStringLiteral("start"), t.start);
    map.insert(QStringLiteral("until"), t.until);
    map.insert(QStringLiteral("repeat"), t.repeat);
    map.insert(QStringLiteral("days"), t.days);
    map.insert(QStringLiteral("state"), t.state);
    map.insert(QStringLiteral("next"), t.next);
    if (!t.uid.isEmpty()) map.insert(QStringLiteral("uid"), t.uid);
    if (t.lastDay) map.insert(QStringLiteral("lastDay"), true);
    return map;
}

// Columns a text takes on a terminal: two for East Asian wide and full-width
// characters (Chinese titles and texts), none for combining marks and
// zero-width characters, one for the rest.
qsizetype DisplayWidth(const QString& text) {
    qsizetype width = 0;
    // Counted per code point, so a character outside the basic plane counts once. "任务 A" is 2 + 2
    // + 1 + 1 = 6 columns.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            category == QChar::Other_Format || (c >= 0x200B && c <= 0x200F))
            continue;
        const bool wide =
            (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
            (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
            (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
            (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
            (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
            (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
            (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x2FFFD) ||
            (c >= 0x30000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

// Lays out the title line and one line per task in seven columns: number, action, start, repeat
// with its days, state, next (or "-") and text. The titles and the state words are split at "|",
// and anything beyond seven title cells is dropped.
QString TaskColumnsText(const std::vector<TTaskInfo>& tasks, int languageIndex) {
    const QStringList titles =
        LookupMsgText(MsgTable(), languageIndex, kGroup, kListTitleEntry).split(u'|');
    const QStringList stateWords =
        LookupMsgText(MsgTable(), languageIndex, kGroup, kStateWordsEntry).split(u'|');
    static const QStringList states = {QStringLiteral("active"), QStringLiteral("finished"),
                                       QStringLiteral("stopped"), QStringLiteral("damaged")};
    std::vector<QStringList> lines;
    lines.push_back(titles);
    for (const TTaskInfo& t : tasks) {
        // The state's index in this list picks its translated word; an index the message lacks
        // keeps the English word.
        const qsizetype s = states.indexOf(t.state);
        QString repeat = t.repeat;
        if (!t.days.isEmpty()) repeat += QStringLiteral(" (") + t.days.join(u',') + u')';
        QString text = t.text;
        // Line breaks and tabs would break the columns, so each becomes a blank.
        text.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
        lines.push_back({QString::number(t.number), t.action, t.start, repeat,
                         s >= 0 && s < stateWords.size() ? stateWords[s] : t.state,
                         t.next.isEmpty() ? QStringLiteral("-") : t.next, text});
    }
    std::vector<qsizetype> widths(7, 0);
    for (const QStringList& line : lines)
        for (qsizetype i = 0; i < line.size() && i < 7; ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], DisplayWidth(line[i]));
    QString out;
    for (const QStringList& line : lines) {
        QString l;
        for (qsizetype i = 0; i < line.size() && i < 7; ++i) {
            // Each column but the last is padded to its widest cell plus two blanks, so cells of
            // width 1 in a column 3 wide get 4 blanks. The last column is not padded.
            if (i + 1 == line.size() || i == 6)
                l += line[i];
            else
                l += line[i] + QString(widths[size_t(i)] + 2 - DisplayWidth(line[i]), u' ');
        }
        // Trimming drops the trailing blanks left by a short line with empty last cells.
        out += l.trimmed() + u'\n';
    }
    return out;
}
