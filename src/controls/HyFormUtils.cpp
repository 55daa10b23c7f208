#include "HyFormUtils.h"

#include "BackupTexts.h"
#include "DataFolderLock.h"
#include "Global.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "Settings.h"
#include "ShellSplit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <csignal>

namespace {

TSkinSheetProvider& SkinProvider() {
    static TSkinSheetProvider provider;
    return provider;
}

TFileManagerReveal& RevealHook() {
    static TFileManagerReveal reveal;
    return reveal;
}

constexpr int kFileManagerTimeoutMs = 3000;

// The job table's free-text columns keep "," and "|" through their stored
// codes; the other text cells must not hold them, or the row would split.
QString PlainCell(const QString& text) {
    QString cell = text;
    cell.replace(u',', QChar(0xFF0C));
    cell.replace(u'|', QChar(0xFF5C));
    for (QChar& c : cell)
        if (c.unicode() < 32) c = u' ';
    return cell;
}

} // namespace

void SetSkinSheetProvider(TSkinSheetProvider provider) {
    SkinProvider() = std::move(provider);
}

QString CurrentSkinSheet() {
    const TSkinSheetProvider& provider = SkinProvider();
    return provider ? provider() : QString();
}

QString SkinSheetFor(const QWidget* widget) {
    const QString sheet = CurrentSkinSheet();
    if (sheet.isEmpty() || !widget) return sheet;
    // A widget inside (or owned by) a window that carries the sheet inherits
    // it; its own copy would only parse and match the sheet once more.
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (w->styleSheet() == sheet) return QString();
    return sheet;
}

void ApplySkin(QWidget* form) {
    if (!form) return;
    const QString sheet = SkinSheetFor(form);
    if (!sheet.isEmpty()) form->setStyleSheet(sheet);
    // A form that inherits the sheet from the window it lies in (a page
    // built before the window's first show) leaves its unpolished widgets to
    // be polished with it when they are first shown or measured, rather than
    // polishing them twice; a form with a sheet of its own is polished whole,
    // since Qt renews the rules of a never polished form only then.
    const bool inherits = form->styleSheet().isEmpty();
    auto repolish = [inherits](QWidget* widget) {
        if (inherits && !widget->testAttribute(Qt::WA_WState_Polished)) return;
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    };
    repolish(form);
    for (QWidget* child : form->findChildren<QWidget*>()) repolish(child);
    form->update();
}

void SelectByText(QComboBox* combo, const QString& text) {
    if (!combo) return;
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) combo->setCurrentIndex(index);
}

void SetFileManagerReveal(TFileManagerReveal reveal) {
    RevealHook() = std::move(reveal);
}

bool RevealWithFileManager1(const QString& absolutePath) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // A plain method call: no introspection round trip, and a short timeout
    // so that a file manager that is slow to start cannot hold the window.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolutePath).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool OpenContainingFolder(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) return false;
    const TFileManagerReveal& hook = RevealHook();
    const bool shown =
        hook ? hook(info.absoluteFilePath()) : RevealWithFileManager1(info.absoluteFilePath());
    if (shown) return true;
    return OpenWithAssociatedProgram(folder);
}

QString AssistParameters(const QString& dataFolder, const QString& programKey,
                         const QString& skinKey, const QString& productTitle) {
    return QStringList{QuoteShellArgument(dataFolder), QuoteShellArgument(programKey),
                       QuoteShellArgument(skinKey), QuoteShellArgument(productTitle)}
        .join(u' ');
}

bool AppendAssistJob(const QString& dataFolder, const TAssistJob& job) {
    try {
        TDataTable jobs(QString(), HyColumns({5, 6, 7}));
        jobs.LoadFromFile(QDir(dataFolder).filePath(QStringLiteral("Assist.dat")));
        auto row = std::make_unique<TRow>(&jobs);
        row->AddInteger(job.code);
        row->Add(PlainCell(job.text1));
        row->Add(PlainCell(job.text2));
        row->Add(job.flag ? QStringLiteral("-1") : QStringLiteral("0"));
        row->AddInteger(job.number);
        row->Add(job.text3);
        row->Add(job.text4);
        row->Add(job.text5);
        row->Add(QString());
        row->AddInteger(0);
        jobs.AddRow(std::move(row));
        jobs.Save(true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool RemoveAssistJob(const QString& dataFolder, const TAssistJob& job) {
    try {
        TDataTable jobs(QString(), HyColumns({5, 6, 7}));
        jobs.LoadFromFile(QDir(dataFolder).filePath(QStringLiteral("Assist.dat")));
        for (int r = jobs.RowCount() - 1; r >= 0; --r) {
            TRow* row = jobs.Rows(r);
            if (row->CellCount() < 10 || row->Cells(0).Text() != QString::number(job.code) ||
                row->Cells(9).Text() != QStringLiteral("0") || row->Cells(5).Text() != job.text3 ||
                row->Cells(6).Text() != job.text4 || row->Cells(7).Text() != job.text5)
                continue;
            jobs.Delete(r);
            jobs.Save(true);
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

namespace {

// True while the process runs (a zombie has ended).
bool ProcessRuns(qint64 pid) {
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text[close + 2] != 'Z';
}

} // namespace

bool StartAssist(const TAssistJob& job, QString* error, int takeUpMs) {
    const TGlobal& g = Global();
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const QString program = g.programFolder + QStringLiteral("Assist");
    if (!QFileInfo(program).isExecutable())
        return fail(BackupText(btAssistMissing).arg(QDir::toNativeSeparators(program)));
    if (!AppendAssistJob(g.dataFolder, job))
        return fail(
            BackupText(btDataFolderUnwritable).arg(QDir::toNativeSeparators(g.dataFolder)));
    QString skinKey;
    if (g.settings && g.settings->HeaderRow()->CellCount() > stSkin)
        skinKey = g.settings->Header(stSkin).Text();
    const qint64 pid = RunProgram(
        program, AssistParameters(g.dataFolder, g.programKey, skinKey, MsgText(1, 125)));
    // Taken up: Assist holds the mark from the moment it owns the job. Until
    // then the window keeps painting; input waits.
    const QDeadlineTimer deadline(takeUpMs);
    bool takenUp = false;
    while (pid > 0) {
        takenUp = RestoreMarked(g.dataFolder);
        if (takenUp || !ProcessRuns(pid) || deadline.hasExpired()) break;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(20);
    }
    if (takenUp) return true;
    // A program that stays silent is ended: it must not take up a job that
    // is no longer there once this program has gone on.
    if (pid > 0 && ProcessRuns(pid)) ::kill(pid_t(pid), SIGKILL);
    RemoveAssistJob(g.dataFolder, job);
    return fail(BackupText(btAssistNotStarted)
                    .arg(QDir::toNativeSeparators(program), BackupText(btAssistNoAnswer)));
}
