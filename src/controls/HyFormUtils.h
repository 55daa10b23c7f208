#pragma once
// Helpers every form of the program shares: giving a form the current skin,
// selecting a combo-box item by its text, showing a file in the desktop's
// file manager, and handing a job to the companion program "Assist".

#include <QString>

#include <functional>

class QComboBox;
class QWidget;

// --- Skin ---

// Supplies the current skin's style sheet (colours already filled in), the
// one the main window carries; empty without a skin.
using TSkinSheetProvider = std::function<QString()>;

// Installs the provider the main window offers; an empty function removes it.
void SetSkinSheetProvider(TSkinSheetProvider provider);

// The provider's sheet, empty without a provider.
QString CurrentSkinSheet();

// The provider's sheet for `widget`, or empty when a parent of the widget
// carries that sheet already (the widget then inherits it).
QString SkinSheetFor(const QWidget* widget);

// Gives the form the current skin: the provider's sheet when there is one
// and no parent of the form carries it already (a dialog owned by the main
// window inherits the window's sheet), then a fresh polish of the form and
// its children so that a skin changed since they were built reaches them.
// Null forms are ignored.
void ApplySkin(QWidget* form);

// --- Combo box ---

// Selects the first item whose text equals `text` exactly; leaves the
// selection as it is when no item has it.
void SelectByText(QComboBox* combo, const QString& text);

// --- File manager ---

// Shows one file selected in a file manager window; true when one answered.
using TFileManagerReveal = std::function<bool(const QString& absolutePath)>;

// Replaces the D-Bus file manager call (tests); an empty function restores it.
void SetFileManagerReveal(TFileManagerReveal reveal);

// The desktop's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems).
bool RevealWithFileManager1(const QString& absolutePath);

// When the folder of `path` exists, shows the folder with the file selected;
// when no file manager answers, opens the folder with the desktop's program
// for folders. False when the folder does not exist or nothing was shown.
bool OpenContainingFolder(const QString& path);

// --- Companion program ---

// One job for the companion program: a row of "Assist.dat".
struct TAssistJob {
    int code = 0;
    QString text1;
    QString text2;
    bool flag = false;
    int number = 0;
    QString text3;
    QString text4;
    QString text5;
};

// Job code of a restore from backup.
constexpr int kAssistJobRestore = 2;

// The parameter text the companion program is started with: data folder,
// program key, skin key and product title, each quoted for the argument
// splitter so that it arrives as exactly one argument whatever it holds.
QString AssistParameters(const QString& dataFolder, const QString& programKey,
                         const QString& skinKey, const QString& productTitle);

// Appends the job to "Assist.dat" in `dataFolder` (created when missing).
// False when the file cannot be read or written; the file is then unchanged.
bool AppendAssistJob(const QString& dataFolder, const TAssistJob& job);

// Removes the newest open row of the job (same code and texts 3 to 5) from
// "Assist.dat". False when none was found or the file could not be written.
bool RemoveAssistJob(const QString& dataFolder, const TAssistJob& job);

// Appends the job to the data folder's "Assist.dat", starts "Assist" beside
// the program with AssistParameters of the shared values, and waits up to
// `takeUpMs` until it has taken up the job (it holds the data folder's
// restore mark). When the job cannot be written, the program does not
// start, or it ends or stays silent without taking up the job, the job is
// removed again (and with it the password digest), `error` says why in the
// interface language, and the result is false: the caller keeps running.
bool StartAssist(const TAssistJob& job, QString* error = nullptr, int takeUpMs = 10000);
