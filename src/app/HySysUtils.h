#pragma once
// Free-standing system helpers the whole program calls: text utilities,
// facts about the system, and actions on it (starting programs, opening
// documents, the autostart entry, message boxes, key state). None keeps
// state between calls; every action goes through the services of
// SysServices.h, so tests install fakes there.
//
// The program was designed around Windows; the helpers that stand for a
// Windows fact keep its name and give the Linux counterpart:
//   Windows version text   the kernel release (uname -r)
//   Windows major version  always 6, so "Vista or later" paths apply
//   Windows folder         "/usr/" (where the operating system is installed)
//   system drive           "/" (first character of the Windows folder)
//   system folder          "/usr/bin/" (the system's programs)
//   system temporary folder  $TMPDIR or "/tmp", with a trailing "/"
//   start-up folder        the XDG autostart folder, with a trailing "/"
// Windows-only actions without a counterpart are no-ops (AllowMessages).

#include <QChar>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TDataTable;

// Character classes of RandomText; combine with |, 0 means all three.
enum THyRandomClass : int {
    hrAll = 0,
    hrDigits = 1,       // "0"-"9"
    hrCapitals = 2,     // "A"-"Z"
    hrSmallLetters = 4, // "a"-"z"
};

// num / den rounded to the nearest integer, halves to the even one; den > 0.
qint64 DivRoundHalfEven(qint64 num, qint64 den);

// --- Text utilities ---

// `count` characters drawn uniformly from the chosen classes with the
// system's secure generator; empty for count <= 0.
QString RandomText(int count, int classes = hrAll);

// Milliseconds as "m:ss", or "h:mm:ss" from one hour on, after rounding to
// whole seconds (halves to even). Negative durations get a leading "-".
QString ShortTimeText(qint64 milliseconds);

// The text cut to its first `width` characters, or filled with `fill` up to
// `width` characters at the left (fillLeft) or the right.
QString FitText(const QString& text, int width, QChar fill = u' ', bool fillLeft = false);

// 1-based position of the last occurrence of `part` in `text`, 0 when none.
int LastPosition(const QString& text, const QString& part);

// The text before (before = true) or after the last occurrence of `part`;
// empty when it does not occur or the text is empty.
QString BeforeOrAfterLast(const QString& text, const QString& part, bool before);

// The text before (before = true) or after the first occurrence of `part`;
// the whole text when it does not occur; empty when either is empty.
QString BeforeOrAfterFirst(const QString& text, const QString& part, bool before);

// The text without every `c` at its start and its end.
QString TrimChar(const QString& text, QChar c);

// The text on one line: backslash, line feed, carriage return and tab written
// as \\, \n, \r and \t.
QString EscapeText(const QString& text);

// "n Bytes" below 1 KiB, whole "KB" below 1 MiB, then "MB" and "GB": one
// decimal (halves to even, no trailing zero) up to 100, whole numbers above.
// A negative count is written as bytes.
QString SizeText(qint64 bytes, QChar decimalSeparator = u'.');

// --- Facts about the system ---

// The kernel release, for example "6.1.0-18-amd64".
QString WindowsVersionText();
// Always 6: every Linux desktop counts as "Windows Vista or later".
int WindowsMajorVersion();
// True on a 64-bit system.
bool Is64BitWindows();
QString WindowsFolder();
QChar SystemDrive();
QString SystemFolder();
QString SystemTempFolder();
// The folder of the user's autostart entries, with a trailing "/".
QString StartupFolder();
// The version of the running program when `fileName` is its program file;
// Linux program files carry no version resource, so empty otherwise.
QString ProgramFileVersion(const QString& fileName);

// The running processes: one row per process, cell 0 the executable's file
// name, cell 1 the process id. An empty table when the list cannot be taken.
std::unique_ptr<TDataTable> ProcessList();

// --- Actions ---

// Information box with an OK button; an empty caption shows the
// application's title. Nothing happens when no dialogs are installed.
void InformationBox(const QString& text, const QString& caption = QString());

// Nothing to do on Linux: any local program may drop files onto the window.
void AllowMessages();

// A program and the arguments it starts with.
struct TProgramCall {
    QString program;
    QStringList arguments;
};

// The program a run-program task names: an existing file as it stands;
// otherwise a command line split by shell quoting rules (~ is the home
// folder) whose first word is the program, looked up on PATH when it holds
// no slash, as a shell would (no shell runs it). None when no program is
// found there or the quoting is broken.
std::optional<TProgramCall> ResolveProgram(const QString& program);

// Starts the program (resolved as ResolveProgram does; a missing path is
// still tried) with the parameters split into arguments by shell quoting
// rules (no shell runs them; ~ is the home folder). A folder, or a file that is not
// executable, is opened with its associated program instead, the way the
// desktop opens it. Returns the process id, 0 when nothing started (also for
// parameters with an unterminated quote).
qint64 RunProgram(const QString& file, const QString& parameters = QString());

// Opens the document with the desktop's default application for its type;
// with `browser` the web address in the default web browser. Falls back to
// `xdg-open`. True when a program was started.
bool OpenWithAssociatedProgram(const QString& document, bool browser = false);

// The program's autostart entry file: in AutostartFolder(), named after the
// application id (desktops match it to the installed entry and its icon).
QString ShortcutPath();
// Where earlier versions kept the entry: the product title `name` with
// ".desktop".
QString OldShortcutPath(const QString& name);
// Writes the autostart entry that starts `target` with `arguments` (split by
// shell quoting rules) in the target's folder. False when nothing was written.
bool CreateShortcut(const QString& target, const QString& arguments, const QString& name);
// Removes the autostart entry; true when none is left.
bool RemoveShortcut(const QString& name);

bool CtrlDown();
bool ShiftDown();

// siteAddress + "/index.php?hl=" + languageIndex + "&nm=" + pageName, the
// page name percent-encoded.
QString SitePageAddress(const QString& siteAddress, int languageIndex, const QString& pageName);
