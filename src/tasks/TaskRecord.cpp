/*
 * Keeps the task table's rows and header consistent. It builds a row from an editor draft; adds,
 * changes, copies and snoozes tasks; and loads, checks and saves the table file. The header holds
 * the last task number given out, the creation time and the format version. NewTaskNumber raises
 * that number and AddTask stamps each new row with it, while LoadTaskTable numbers an unnumbered
 * table and TaskTableProblem checks the numbers on load. Tolerant helpers turn missing rows, short
 * rows and unreadable values into 0, false or empty text, so one bad cell does not stop a read.
 */
#include "TaskRecord.h"

#include "DataSafety.h"
#include "HyDateTime.h"
#include "Schedule.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// A null row, a column past the row's end, or a cell whose AsInteger throws a standard exception
// reads as 0.
int TolerantInteger(TRow* row, int column) {
    if (!row || column >= row->CellCount()) return 0;
    try {
        return row->Cells(column).AsInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

bool TolerantBoolean(TRow* row, int column) {
    return StoredBoolean(row, column);
}

QString TolerantText(TRow* row, int column) {
    if (!row || column >= row->CellCount()) return QString();
    return row->Cells(column).Text();
}

// A cell of the header that reads as an integer, 0 when empty or not a number.
int HeaderInteger(const TDataTable& table, int index) {
    return TolerantInteger(table.HeaderRow(), index);
}

void EnsureHeaderCells(TDataTable& table, int count) {
    // Pads the header with empty cells until it has `count` of them and keeps the cells already
    // there; the header row must exist.
    TRow* header = table.HeaderRow();
    while (header->CellCount() < count) header->Add(QString());
}

// The date of `date` followed by a blank and the time text, as composed by
// the editor.
// Control characters of a text cell become blanks; a multi-line cell keeps
// its tabs and line breaks. (The row is built outside the table, which would
// otherwise do this itself.)
QString CleanText(QString text, bool multiLine) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Codes 1 to 31 become blanks, except that a multi-line cell keeps tab (9), line feed (10)
        // and carriage return (13); code 0 and codes above 31 are left alone.
        if (u >= 1 && u <= 31 && !(multiLine && (u == 9 || u == 10 || u == 13))) c = u' ';
    }
    return text;
}

QString ComposeDateTime(const QDate& date, const QString& time, const TFormatSettings& fs) {
    // The date goes through a midnight TDateTime so that DateToStr writes it by the format
    // settings; the time text is appended as given and is not checked here.
    const TDateTime day = EncodeDateTime(date.year(), date.month(), date.day());
    return DateToStr(day, fs) + u' ' + time;
}

} // namespace

int TaskActionPosition(int code) {
    const auto it = std::find(TaskActionCodes.begin(), TaskActionCodes.end(), code);
    // The index an editor draft uses for the action; -1 for a code not in TaskActionCodes.
    return it == TaskActionCodes.end() ? -1 : int(it - TaskActionCodes.begin());
}

bool IsWindowAction(int code) {
    return code == TaskAction::Remind || IsPowerAction(code);
}

bool IsPowerAction(int code) {
    return code == TaskAction::Standby || code == TaskAction::ShutDown ||
           code == TaskAction::Restart || code == TaskAction::LogOff || code == TaskAction::Lock;
}

TTaskSettings ReadTaskSettings(TRow* taskRow) {
    // Columns 4, 7 and 9 are not read; a null row reads every integer setting as 0 and every text
    // setting as empty.
    TTaskSettings s;
    s.alarmFile = TolerantText(taskRow, 0);
    s.alarmRepeats = TolerantInteger(taskRow, 1);
    s.sortColumn = TolerantInteger(taskRow, 2);
    s.sortFlags = TolerantInteger(taskRow, 3);
    s.windowPosition = TolerantInteger(taskRow, 5);
    s.musicNoticeOff = TolerantBoolean(taskRow, 6);
    s.notificationsOff = TolerantBoolean(taskRow, 13);
    s.columnWidths = TolerantText(taskRow, 8);
    s.autoCloseSeconds = TolerantInteger(taskRow, 10);
    s.fontSize = TolerantInteger(taskRow, 11);
    s.textColour = TolerantInteger(taskRow, 12);
    return s;
}

std::unique_ptr<TDataTable> CreateTaskTable(const QString& dataFileKey) {
    // Content and Parameters are given as the table's text columns, and only Content may hold
    // several lines.
    auto table = std::make_unique<TDataTable>(dataFileKey,
                                              HyColumns({TaskCol::Content, TaskCol::Parameters}));
    table->SetMultiLineColumns(HyColumns({TaskCol::Content}));
    return table;
}

QString TaskTableProblem(const TDataTable& table) {
    TRow* header = const_cast<TDataTable&>(table).HeaderRow();
    for (int i = 0; i < header->CellCount(); ++i) {
        // Every header cell except the last number, the creation time and the version must be
        // empty.
        if (i == TaskHeader::LastNumber || i == TaskHeader::Created || i == TaskHeader::Version)
            continue;
        if (!header->Cells(i).Text().isEmpty())
            return QStringLiteral("header cell %1 is not empty").arg(i);
    }
    if (FirstNonIntegerCell(header, {TaskHeader::LastNumber, TaskHeader::Version}) >= 0)
        return QStringLiteral("the header holds no numbers");
    const qint64 lastNumber = HeaderInteger(table, TaskHeader::LastNumber);
    QSet<qint64> numbers;
    for (int i = 0; i < table.RowCount(); ++i) {
        TRow* row = const_cast<TDataTable&>(table).Rows(i);
        // A single row with one empty cell is the table of a never-filled file and is accepted
        // without checks.
        if (table.RowCount() == 1 && row->CellCount() == 1 && row->Cells(0).Text().isEmpty())
            break; // the empty row of a table that was never filled
        const QString where = QStringLiteral("task row %1: ").arg(i + 1);
        if (row->CellCount() > TaskColumnCount) return where + QStringLiteral("too many cells");
        if (FirstNonIntegerCell(row, {TaskCol::Action}, false) >= 0 ||
            FirstNonIntegerCell(row, {TaskCol::Kind, TaskCol::Effects, TaskCol::State,
                                      TaskCol::CycleCount, TaskCol::CycleUnit, TaskCol::Period,
                                      TaskCol::Window, TaskCol::Number}) >= 0)
            return where + QStringLiteral("a number cell holds no number");
        if (lastNumber <= 0) continue; // a file from before numbering
        // Each row's number must lie between 1 and the header's last number and appear only once:
        // with a last number of 5, a row numbered 7 or a second row numbered 3 rejects the file.
        const qint64 number = TolerantInteger(row, TaskCol::Number);
        if (number <= 0 || number > lastNumber)
            return where + QStringLiteral("task number %1 out of range").arg(number);
        if (numbers.contains(number))
            return where + QStringLiteral("task number %1 twice").arg(number);
        numbers.insert(number);
    }
    return QString();
}

bool LoadTaskTable(TDataTable& table, const QString& fileName) {
    try {
        // A damaged file is set aside (the user is told); the complete rows
        // before the damage stay.
        LoadDataTable(table, fileName, 0, 0, TaskTableProblem);
    } catch (const EFileError&) {
        // The empty file name keeps the unread file from being written over by this empty table.
        table.Clear();
        table.SetFileName(QString());
        table.SetModified(false);
        return false;
    }
    // Each repair marks the table modified only when it changes a cell, so a
    // file that needs none is not written back unchanged.
    EnsureHeaderCells(table, TaskHeader::Version + 1);
    // The header was just padded, so the version cell exists; a version below TaskFormatVersion,
    // including an empty one read as 0, starts the upgrade.
    if (HeaderInteger(table, TaskHeader::Version) < TaskFormatVersion) {
        // Rows of the obsolete action, removed from the last row to the first.
        for (int i = table.RowCount() - 1; i >= 0; --i) {
            // Going from the last index down keeps the indices still to be visited valid after
            // each Delete.
            if (TolerantInteger(table.Rows(i), TaskCol::Action) == TaskAction::Obsolete)
                table.Delete(i);
        }
        table.Header(TaskHeader::Version).SetAsInteger(TaskFormatVersion);
    }
    for (int i = 0; i < table.RowCount(); ++i) {
        TRow* row = table.Rows(i);
        // The Selected mark is cleared on every row long enough to have it, so no selection
        // survives a load.
        if (row->CellCount() > TaskCol::Selected) row->Cells(TaskCol::Selected).SetAsBoolean(false);
    }
    // A last number of 0 marks an unnumbered file: rows are numbered by position and the header
    // gets the row count, so three rows get 1, 2 and 3 and a last number of 3.
    if (HeaderInteger(table, TaskHeader::LastNumber) == 0) {
        for (int i = 0; i < table.RowCount(); ++i) {
            TRow* row = table.Rows(i);
            if (row->CellCount() > TaskCol::Number) row->Cells(TaskCol::Number).SetAsInteger(i + 1);
        }
        table.Header(TaskHeader::LastNumber).SetAsInteger(table.RowCount());
    }
    return true;
}

bool SaveTaskTable(TDataTable& table, QString* error) {
    try {
        table.Save(false);
        return true;
    } catch (const EFileError& e) {
        if (error) *error = QString::fromStdString(e.what());
        return false;
    }
}

int NewTaskNumber(TDataTable& table) {
    EnsureHeaderCells(table, TaskHeader::Version + 1);
    // The header's last number only grows, so this function never gives out a number again after
    // its row is deleted; an empty header gives 1.
    const int number = HeaderInteger(table, TaskHeader::LastNumber) + 1;
    table.Header(TaskHeader::LastNumber).SetAsInteger(number);
    return number;
}

bool IsDuplicateTask(const TDataTable& table, const TRow& row) {
    return table.RowExists(row, QStringLiteral("0,1,2,3,7,20"));
}

bool ModifyTask(TDataTable& table, const TRow& built) {
    const int index = table.CurrentIndex();
    if (index < 0) return false;
    TRow* row = table.Rows(index);
    // The current row's number is saved before its cells are rewritten and is put back afterwards,
    // so an edited task keeps its number whatever the built row holds.
    const QString number =
        row->CellCount() > TaskCol::Number ? row->Cells(TaskCol::Number).StoredText() : QString();
    auto* source = const_cast<TRow*>(&built);
    const int count = std::max(built.CellCount(), TaskColumnCount);
    row->BeginUpdate();
    // Cell by cell through the plain texts, so that the table gives its text
    // columns their stored form.
    row->SetText(QString(count - 1, u','), u',');
    for (int i = 0; i < count; ++i)
        row->Cells(i).SetText(i < built.CellCount() ? source->Cells(i).Text() : QString());
    row->Cells(TaskCol::Number).SetText(number);
    row->EndUpdate(cmRowInit);
    return true;
}

TRow* AddTask(TDataTable& table, const TRow& built) {
    auto row = std::make_unique<TRow>(nullptr);
    row->CopyFrom(built);
    while (row->CellCount() < TaskColumnCount) row->Add(QString());
    // The new row always gets a fresh number from the header, which replaces any number copied
    // from `built`; the table then takes the row over.
    row->Cells(TaskCol::Number).SetAsInteger(NewTaskNumber(table));
    return table.AddRow(std::move(row));
}

TRow* DuplicateTask(TDataTable& table, const TRow& source, const QString& suffix) {
    auto row = std::make_unique<TRow>(nullptr);
    row->CopyFrom(source);
    while (row->CellCount() < TaskColumnCount) row->Add(QString());
    row->Cells(TaskCol::Selected).SetText(QString());
    const int code = TolerantInteger(row.get(), TaskCol::Action);
    const bool pathContent = code == TaskAction::OpenDocument || code == TaskAction::OpenWebPage ||
                             code == TaskAction::RunProgram;
    // A copy of a task that opens a document, opens a web page or runs a program is stored
    // finished instead of getting the suffix.
    if (pathContent) {
        row->Cells(TaskCol::State).SetAsInteger(TaskState::Finished);
    } else if (!suffix.isEmpty()) {
        // The suffix is appended again while the row still matches an existing task: content "Tea"
        // with suffix " 2" becomes "Tea 2", then "Tea 2 2" if that exists too. An empty suffix
        // leaves the content as it is, even when the copy matches.
        do {
            row->Cells(TaskCol::Content).SetText(row->Cells(TaskCol::Content).Text() + suffix);
        } while (IsDuplicateTask(table, *row));
    }
    return AddTask(table, *row);
}

TRow* AddSnoozeTask(TDataTable& table, const QString& content, TDateTime at,
                    const TFormatSettings& fs, int positionSetting) {
    // The snooze is built through BuildTaskRow as a one-time reminder with a window, so it passes
    // the same date checks as an edited task; null when they fail.
    TTaskDraft draft;
    draft.actionPosition = TaskActionPosition(TaskAction::Remind);
    draft.startDate = DateOfDateTime(at);
    draft.startTime = FormatDateTime(QStringLiteral("hh:nn:ss"), at, fs);
    draft.kind = TaskKind::Once;
    draft.effects = EffectWindow;
    draft.content = content;
    draft.positionSetting = positionSetting;
    std::unique_ptr<TRow> row = BuildTaskRow(draft, fs);
    if (!row) return nullptr;
    row->Cells(TaskCol::Snooze).SetAsBoolean(true);
    return AddTask(table, *row);
}

bool IsSnoozeTask(TRow* row) {
    return StoredBoolean(row, TaskCol::Snooze);
}

void MarkTaskTableCreated(TDataTable& table, TDateTime now, const TFormatSettings& fs) {
    EnsureHeaderCells(table, TaskHeader::Version + 1);
    // Only an empty creation cell is written, so the first creation time is kept.
    if (table.Header(TaskHeader::Created).StoredText().isEmpty())
        table.Header(TaskHeader::Created).SetText(DateTimeToStr(now, fs));
}

bool AssignTaskSong(TDataTable& table, int category, int songRow, const QString& title) {
    const int index = table.CurrentIndex();
    if (index < 0) return false;
    TRow* row = table.Rows(index);
    // A short row is padded first so that the song cells exist, and the three changes end as one
    // cell edit.
    row->BeginUpdate();
    while (row->CellCount() < TaskColumnCount) row->Add(QString());
    row->Cells(TaskCol::Parameters).SetAsInteger(category);
    row->Cells(TaskCol::SongRow).SetAsInteger(songRow);
    row->Cells(TaskCol::Content).SetText(title);
    row->EndUpdate(cmCellEdit);
    return true;
}

TProgramContent SplitProgramContent(const QString& content,
                                    const std::function<bool(const QString&)>& fileExists) {
    const QString text = content.trimmed();
    const auto exists = [&fileExists](const QString& path) {
        if (path.isEmpty()) return false;
        // Without a file test from the caller, a path counts as existing only when it names a
        // regular file.
        return fileExists ? fileExists(path) : QFileInfo(path).isFile();
    };
    // A quoted program is taken as quoted.
    if (text.startsWith(u'"')) {
        const qsizetype close = text.indexOf(u'"', 1);
        // A quote pair with text between the quotes gives the program and, after it, the
        // parameters: "\"my app\" -q" gives "my app" and "-q". An empty pair or a missing closing
        // quote falls through to the file search.
        if (close > 1) return {text.mid(1, close - 1), text.mid(close + 1).trimmed()};
    }
    // The longest prefix ending at a blank (or the whole text) that names a file.
    if (exists(text)) return {text, QString()};
    // After the whole text, each prefix is tried from the last blank towards the first; the
    // trimmed text after the blank becomes the parameters.
    for (qsizetype blank = text.lastIndexOf(u' '); blank > 0;
         blank = text.lastIndexOf(u' ', blank - 1)) {
        const QString program = text.left(blank);
        if (exists(program)) return {program, text.mid(blank + 1).trimmed()};
    }
    // No prefix names a file: the parameters start at the first blank after
    // the last "." ("app.exe -x 1"); parameters that contain a "." stay part
    // of the path.
    const qsizetype dot = text.lastIndexOf(u'.');
    const qsizetype blank = dot >= 0 ? text.indexOf(u' ', dot) : -1;
    if (blank >= 0) return {text.left(blank), text.mid(blank + 1)};
    return {text, QString()};
}

std::unique_ptr<TRow> BuildTaskRow(const TTaskDraft& draft, const TFormatSettings& fs,
                                   const TRow* selected, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return std::unique_ptr<TRow>();
    };
    if (draft.actionPosition < 0 || draft.actionPosition >= int(TaskActionCodes.size()))
        return fail(QStringLiteral("unknown action"));
    const int code = TaskActionCodes[size_t(draft.actionPosition)];

    const QString startTime = draft.startTime.trimmed();
    const QString startAsTyped = ComposeDateTime(draft.startDate, startTime, fs);
    // "24:00:00" is the end of the day: stored as the last minute of that date.
    const QString start = startTime == QLatin1String("24:00:00")
                              ? ComposeDateTime(draft.startDate, QStringLiteral("23:59:00"), fs)
                              : startAsTyped;
    // Both the date and the composed start must be valid; the message shows the start as typed, so
    // "24:00:00" appears there as entered.
    if (!draft.startDate.isValid() || !TryStrToDateTime(start, fs))
        return fail(QStringLiteral("'%1' is not a valid date and time").arg(startAsTyped));

    QString end;
    // An end is stored only when its date is valid and follows the same "24:00:00" rule; otherwise
    // the end cell stays empty.
    if (draft.endDate.isValid()) {
        const QString endTime = draft.endTime.trimmed();
        end = endTime == QLatin1String("24:00:00")
                  ? ComposeDateTime(draft.endDate, QStringLiteral("23:59:00"), fs)
                  : ComposeDateTime(draft.endDate, endTime, fs);
        if (!TryStrToDateTime(end, fs))
            return fail(QStringLiteral("'%1' is not a valid date and time").arg(end));
    }

    const qint64 period = TaskPeriod(draft.kind, draft.cycleCount, draft.cycleUnit);
    qint64 window = 0;
    // A period longer than one day (86400 seconds) gets a window from the start as typed, which
    // must itself read as a date-time; shorter periods pass 0 as the start.
    if (period > 86400) {
        // The rest of the start's day, from the start exactly as typed.
        const std::optional<TDateTime> typed = TryStrToDateTime(startAsTyped, fs);
        if (!typed)
            return fail(QStringLiteral("'%1' is not a valid date and time").arg(startAsTyped));
        window = TaskWindow(period, draft.kind, *typed);
    } else {
        window = TaskWindow(period, draft.kind, 0);
    }

    auto row = std::make_unique<TRow>(nullptr);
    for (int i = 0; i < TaskColumnCount; ++i) row->Add(QString());
    row->Cells(TaskCol::Action).SetAsInteger(code);
    row->Cells(TaskCol::Start).SetText(start);
    row->Cells(TaskCol::End).SetText(end);
    row->Cells(TaskCol::Kind).SetAsInteger(draft.kind);
    row->Cells(TaskCol::Effects).SetAsInteger(draft.effects);
    row->Cells(TaskCol::NextCheck).SetText(start);
    row->Cells(TaskCol::Content).SetText(CleanText(draft.content, true));
    // The cycle count is cut towards zero, so 2.7 is stored as 2.
    row->Cells(TaskCol::CycleCount).SetAsInt64(qint64(std::trunc(draft.cycleCount)));
    row->Cells(TaskCol::CycleUnit).SetAsInteger(draft.cycleUnit);
    row->Cells(TaskCol::Period).SetAsInt64(period);
    row->Cells(TaskCol::Window).SetAsInt64(window);
    row->Cells(TaskCol::Position).SetAsInteger(draft.positionSetting);
    // Left empty unless set, so that such rows read as in earlier versions.
    if (draft.kind == TaskKind::Weekly && (draft.weekdays & AllWeekdays))
        row->Cells(TaskCol::Weekdays).SetAsInteger(draft.weekdays & AllWeekdays);
    if (draft.options) row->Cells(TaskCol::Options).SetAsInteger(draft.options);
    if (draft.lateMinutes > 0) row->Cells(TaskCol::LateLimit).SetAsInteger(draft.lateMinutes);

    // A program's content is split into program and parameters; the parameters get single-line
    // cleaning, so their line breaks become blanks.
    if (code == TaskAction::RunProgram) {
        const TProgramContent split = SplitProgramContent(draft.content, draft.fileExists);
        row->Cells(TaskCol::Content).SetText(CleanText(split.program, true));
        row->Cells(TaskCol::Parameters).SetText(CleanText(split.parameters, false));
    } else if (code == TaskAction::PlayMusic) {
        row->Cells(TaskCol::PlayMinutes).SetText(draft.playMinutes);
        row->Cells(TaskCol::PlayOnlyOne).SetAsBoolean(draft.playOnlyOne);
        // For a song task, a selected row that has a song-row cell replaces the draft's content,
        // parameters and song row with its own.
        if (selected && selected->CellCount() > TaskCol::SongRow) {
            auto* source = const_cast<TRow*>(selected);
            row->Cells(TaskCol::Content).SetText(source->Cells(TaskCol::Content).Text());
            row->Cells(TaskCol::Parameters).SetText(source->Cells(TaskCol::Parameters).Text());
            row->Cells(TaskCol::SongRow).SetText(source->Cells(TaskCol::SongRow).Text());
        }
    }
    return row;
}
