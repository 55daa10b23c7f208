#include "HySysUtils.h"

#include "Autostart.h"
#include "HyDataTable.h"
#include "KeyboardState.h"
#include "ProcessList.h"
#include "ProgramRunner.h"
#include "ShellSplit.h"
#include "SysServices.h"
#include "UserDialogs.h"
#include "XdgOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

qint64 DivRoundHalfEven(qint64 num, qint64 den) {
    qint64 q = num / den;
    const qint64 r = num % den; // same sign as num
    const qint64 a = r < 0 ? -r : r;
    const qint64 rest = den - a; // distance to the next multiple, no overflow
    if (a > rest || (a == rest && (q & 1) != 0)) q += num < 0 ? -1 : 1;
    return q;
}

// --- Text utilities ---

QString RandomText(int count, int classes) {
    if (count <= 0) return {};
    if ((classes & (hrDigits | hrCapitals | hrSmallLetters)) == 0)
        classes = hrDigits | hrCapitals | hrSmallLetters;
    QString pool;
    if (classes & hrDigits) pool += QStringLiteral("0123456789");
    if (classes & hrCapitals) pool += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (classes & hrSmallLetters) pool += QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    QString text(count, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) text[i] = pool[int(random->bounded(quint32(pool.size())))];
    return text;
}

QString ShortTimeText(qint64 milliseconds) {
    const qint64 total = DivRoundHalfEven(milliseconds, 1000);
    const qint64 s = total < 0 ? -total : total;
    const QString sign = total < 0 ? QStringLiteral("-") : QString();
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s / 60 >= 60)
        return sign + QString::number(s / 3600) + u':' + two(s / 60 % 60) + u':' + two(s % 60);
    return sign + QString::number(s / 60) + u':' + two(s % 60);
}

QString FitText(const QString& text, int width, QChar fill, bool fillLeft) {
    if (width <= 0) return {};
    if (text.size() >= width) return text.left(width);
    const QString padding(width - text.size(), fill);
    return fillLeft ? padding + text : text + padding;
}

int LastPosition(const QString& text, const QString& part) {
    if (part.isEmpty() || text.isEmpty()) return 0;
    return int(text.lastIndexOf(part)) + 1;
}

QString BeforeOrAfterLast(const QString& text, const QString& part, bool before) {
    if (text.isEmpty() || part.isEmpty()) return {};
    const qsizetype at = text.lastIndexOf(part);
    if (at < 0) return {};
    return before ? text.left(at) : text.mid(at + part.size());
}

QString BeforeOrAfterFirst(const QString& text, const QString& part, bool before) {
    if (text.isEmpty() || part.isEmpty()) return {};
    const qsizetype at = text.indexOf(part);
    if (at < 0) return text;
    return before ? text.left(at) : text.mid(at + part.size());
}

QString TrimChar(const QString& text, QChar c) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == c) ++begin;
    while (end > begin && text[end - 1] == c) --end;
    return text.mid(begin, end - begin);
}

QString SizeText(qint64 bytes, QChar decimalSeparator) {
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = KiB * 1024;
    constexpr qint64 GiB = MiB * 1024;
    if (bytes < KiB) return QString::number(bytes) + QStringLiteral(" Bytes");
    if (bytes < MiB) return QString::number(DivRoundHalfEven(bytes, KiB)) + QStringLiteral(" KB");
    const qint64 unit = bytes < GiB ? MiB : GiB;
    const QString suffix = bytes < GiB ? QStringLiteral(" MB") : QStringLiteral(" GB");
    if (bytes > 100 * unit) return QString::number(DivRoundHalfEven(bytes, unit)) + suffix;
    // At most 100 units here, so tenths of a unit cannot overflow.
    const qint64 tenths = DivRoundHalfEven(bytes * 10, unit);
    QString text = QString::number(tenths / 10);
    if (tenths % 10 != 0) text += decimalSeparator + QString::number(tenths % 10);
    return text + suffix;
}

// --- Facts about the system ---

QString WindowsVersionText() {
    return QSysInfo::kernelVersion();
}

int WindowsMajorVersion() {
    return 6;
}

bool Is64BitWindows() {
    const QString arch = QSysInfo::currentCpuArchitecture();
    return arch.contains(QLatin1String("64")) || arch == QLatin1String("s390x");
}

QString WindowsFolder() {
    return QStringLiteral("/usr/");
}

QChar SystemDrive() {
    return WindowsFolder().at(0);
}

QString SystemFolder() {
    return QStringLiteral("/usr/bin/");
}

QString SystemTempFolder() {
    QString folder = QDir::tempPath();
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString StartupFolder() {
    return AutostartFolder() + u'/';
}

QString ProgramFileVersion(const QString& fileName) {
    if (!QCoreApplication::instance()) return {};
    const QString file = QFileInfo(fileName).canonicalFilePath();
    if (file.isEmpty()) return {};
    if (file != QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()) return {};
    return QCoreApplication::applicationVersion();
}

std::unique_ptr<TDataTable> ProcessList() {
    // Column 0 is a text column so that any name survives as one cell.
    auto table = std::make_unique<TDataTable>(QString(), HyColumns({0}));
    const auto processes = SysServices().processes->Processes();
    if (!processes) return table;
    table->BeginUpdate();
    for (const TProcessEntry& process : *processes) {
        auto row = std::make_unique<TRow>();
        row->Add(process.name);
        row->AddInteger(process.pid);
        table->AddRow(std::move(row));
    }
    table->EndUpdate(cmRowBatchAdd);
    table->SetModified(false);
    return table;
}

// --- Actions ---

void InformationBox(const QString& text, const QString& caption) {
    if (IUserDialogs* dialogs = SysServices().dialogs) dialogs->InformationBox(text, caption);
}

void AllowMessages() {}

std::optional<TProgramCall> ResolveProgram(const QString& program) {
    if (program.isEmpty()) return std::nullopt;
    if (QFileInfo::exists(program)) return TProgramCall{program, {}};
    // Not a file: a command line, its first word the program.
    const auto words = SplitCommandLine(program, true);
    if (!words || words->isEmpty() || words->first().isEmpty()) return std::nullopt;
    TProgramCall call{words->first(), words->mid(1)};
    if (!call.program.contains(u'/')) {
        // A bare name is looked up on PATH, as a shell would.
        call.program = QStandardPaths::findExecutable(call.program);
        if (call.program.isEmpty()) return std::nullopt;
    }
    return call;
}

qint64 RunProgram(const QString& file, const QString& parameters) {
    if (file.isEmpty()) return 0;
    const auto arguments = SplitCommandLine(parameters, true);
    if (!arguments) return 0;
    IProgramRunner& runner = *SysServices().runner;
    const QFileInfo info(file);
    if (info.isDir() || (info.isFile() && !info.isExecutable()))
        return TXdgOpener(runner, TXdgDirs::FromEnvironment()).Open(file, false);
    // A path that names nothing is still handed over: the start then fails.
    const std::optional<TProgramCall> call = ResolveProgram(file);
    if (!call) return file.contains(u'/') ? runner.StartDetached(file, *arguments) : 0;
    return runner.StartDetached(call->program, call->arguments + *arguments);
}

bool OpenWithAssociatedProgram(const QString& document, bool browser) {
    return TXdgOpener(*SysServices().runner, TXdgDirs::FromEnvironment()).Open(document, browser) !=
           0;
}

QString ShortcutPath() {
    return QDir(AutostartFolder()).filePath(QStringLiteral(ORBALUME_APP_ID ".desktop"));
}

QString OldShortcutPath(const QString& name) {
    return AutostartEntryPath(AutostartFolder(), name);
}

bool CreateShortcut(const QString& target, const QString& arguments, const QString& name) {
    const auto words = SplitCommandLine(arguments);
    if (!words || target.isEmpty()) return false;
    const QString path = ShortcutPath();
    if (path.isEmpty()) return false;
    const QFileInfo info(target);
    // The working folder is the program's own folder, also when the target
    // is a link to it (the installed command).
    const QString canonical = info.canonicalFilePath();
    const QString folder =
        canonical.isEmpty() ? info.absolutePath() : QFileInfo(canonical).absolutePath();
    return WriteAutostartEntry(path, name, info.absoluteFilePath(), *words, folder);
}

bool RemoveShortcut(const QString& name) {
    RemoveAutostartEntry(OldShortcutPath(name));
    return RemoveAutostartEntry(ShortcutPath());
}

bool CtrlDown() {
    const IKeyboardState* keyboard = SysServices().keyboard;
    return keyboard && keyboard->CtrlDown();
}

bool ShiftDown() {
    const IKeyboardState* keyboard = SysServices().keyboard;
    return keyboard && keyboard->ShiftDown();
}

QString SitePageAddress(const QString& siteAddress, int languageIndex, const QString& pageName) {
    QString base = siteAddress;
    if (base.endsWith(u'/')) base.chop(1); // the setting may be written with one
    return base + QStringLiteral("/index.php?hl=") + QString::number(languageIndex) +
           QStringLiteral("&nm=") + QString::fromLatin1(QUrl::toPercentEncoding(pageName));
}

QString EscapeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}
