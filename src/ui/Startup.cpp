#include "Startup.h"

#include "BackupTexts.h"
#include "CommandLine.h"
#include "CommandLineBackup.h"
#include "ConflictForm.h"
#include "DataRestore.h"
#include "DataSafety.h"
#include "DialogModality.h"
#include "DisplayChoice.h"
#include "Global.h"
#include "HyMsgText.h"
#include "Autostart.h"
#include "HySysUtils.h"
#include "MainForm.h"
#include "PlatformUi.h"
#include "ProgramCommand.h"
#include "ProgramIcon.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TaskCommand.h"
#include "UiFonts.h"
#include "UiSetup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (the session ending) end the event loop, so the
// main window is destroyed normally and saves its state. The loop is left
// directly: asking the windows to close would only hide the main window to
// the tray.
void QuitCleanlyOnSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

// Handles the options that end the program before it starts: help, version,
// a bad command line, a backup. Runs before the application object exists, so
// it needs no display and never touches the data folder. Returns the exit
// code, or -1 when the program starts normally.
int RunCommandLine(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
    case TCommandLine::TAction::Run:
        return -1;
    case TCommandLine::TAction::Help:
        std::fputs(CommandLineHelp(CommandLineChinese()).toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::TAction::Version:
        std::fputs(CommandLineVersion().toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::TAction::Backup:
        return RunCommandLineBackup(argc, argv, line.backupFolder);
    case TCommandLine::TAction::Task:
        return RunTaskCommand(argc, argv, line.taskArguments);
    case TCommandLine::TAction::Error:
        std::fputs(CommandLineError(line, CommandLineChinese()).toLocal8Bit().constData(), stderr);
        return 2;
    }
    return -1;
}

void ShowStartError(const QString& text) {
    std::fprintf(stderr, "Orbalume: %s\n", qPrintable(text));
    QApplication::setWindowIcon(ProgramIcon());
    QMessageBox::critical(nullptr, QStringLiteral("Quintor Orbalume"), text);
}

// Tells why this start does not run: another instance holds the data folder
// but does not answer, or a restore holds it. The settings are only read
// here: this start writes nothing. The message closes itself after a while,
// so the start always ends.
void ShowFolderHeld(const TGlobal& g, bool restoring) {
    int codePage = 0;
    try {
        TDataTable settings;
        settings.CheckBytes = true;
        settings.LoadFromFile(g.settingsFile);
        codePage = settings.Header(stCodePage).AsInteger();
    } catch (const std::exception&) {
        codePage = 0;
    }
    const int language = LanguageIndexFor(codePage);
    SetMsgLanguage(language);
    LoadMsgText();
    const QString text = restoring ? BackupText(btRestoreRunning) : MsgText(11, 8);
    std::fprintf(stderr, "Orbalume: %s\n", qPrintable(text));
    QApplication::setWindowIcon(ProgramIcon());
    QMessageBox box(QMessageBox::Warning, InstanceTitleFor(language), text, QMessageBox::Ok);
    QTimer::singleShot(20000, &box, &QMessageBox::accept);
    box.exec();
}

} // namespace

int RunOrbalume(int argc, char* argv[]) {
    if (const int code = RunCommandLine(argc, argv); code >= 0) return code;

    // The activation token and startup id this start was given, read before
    // the platform plugin may take them: a start that hands over passes them
    // on, so that the running instance may come to the front.
    const TActivation activation = ActivationFromEnvironment();
    // The display is chosen before the application object exists: where no
    // platform can start, the user reads what to install rather than Qt's
    // abort.
    const TDisplayChoice display =
        ChooseDisplay(ReadDisplayEnvironment(argc, argv), SystemDisplayProbes());
    if (display.platform == TDisplayChoice::TPlatform::None) {
        std::fprintf(stderr, "%s\n",
                     DisplayFailureText(display, CommandLineChinese()).toLocal8Bit().constData());
        return 1;
    }
    // The chosen platform goes to Qt as a command-line option rather than
    // through QT_QPA_PLATFORM, which the programs that tasks start would
    // inherit. Qt takes the option out of the arguments.
    std::vector<char*> arguments(argv, argv + argc);
    QByteArray platform = PlatformArgumentFor(display).toLatin1();
    char platformOption[] = "-platform";
    if (!platform.isEmpty()) {
        arguments.insert(arguments.begin() + 1, {platformOption, platform.data()});
        argc = int(arguments.size());
    }
    arguments.push_back(nullptr);

    // Fontconfig reads its configuration and font caches (about 10 ms) on a
    // thread of its own while the application object connects to the
    // display; the first text the window lays out needs them. Fontconfig
    // sets up its configuration once, whichever thread asks first.
    std::jthread fontConfiguration([] { FcInit(); });

    QApplication app(argc, arguments.data());
    // The first widget that asks whether a screen reader listens brings up
    // the accessibility bridge, which connects to the session bus (a few
    // milliseconds, much longer where the bus is started on demand); the
    // tray icon asks the bus for a status notifier host. The connection is
    // made on a thread of its own while the window is built; the first use
    // on the window's thread waits for it.
    std::jthread sessionBus([] { QDBusConnection::sessionBus(); });
    QApplication::setApplicationName(QStringLiteral("Orbalume"));
    QApplication::setOrganizationName(QStringLiteral("Quintor"));
    QApplication::setApplicationVersion(QStringLiteral(ORBALUME_VERSION));
    // The program icon goes to the application once the main window is on
    // the screen; the windows shown before it get it themselves.
    // Wayland compositors match the window to the installed desktop entry
    // (name and icon) by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORBALUME_APP_ID));
    // The main window hides to the tray and dialogs may close while it is
    // hidden: only the exit commands end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    KeepReminderWindowsUsable(app);
    InstallPlatformUi();
    fontConfiguration.join();
    // The font database is filled while the data folder is read; the first
    // window takes the substitutions made from it.
    PrepareFontDatabase();
    const auto fontDatabaseDone = qScopeGuard([] { WaitForFontDatabase(); });

    // Failed saves are recorded and told from the first write of the start
    // on (the shared table is written before the main window exists).
    TDataNotices::Instance();
    TGlobal& g = Global();
    const TSystemFacts facts = ReadSystemFacts();
    if (!InitFolders(g, facts)) {
        if (IsOnReadOnlyFileSystem(g.dataFolder))
            ShowStartError(QStringLiteral("The data folder %1 is on a read-only file system: the "
                                          "program cannot keep its data there.")
                               .arg(QDir::toNativeSeparators(g.dataFolder)));
        else
            ShowStartError(QStringLiteral("The data folder %1 cannot be created.")
                               .arg(QDir::toNativeSeparators(g.dataFolder)));
        return 1;
    }
    // One instance per data folder: the lock is held until the process ends.
    // It needs no disk space, and the program never runs without it.
    TInstanceLock lock(g.dataFolder);
    const QStringList titles{InstanceTitleFor(0), InstanceTitleFor(2)};
    switch (lock.TryLock()) {
    case TInstanceLock::TState::Locked:
        break;
    case TInstanceLock::TState::Held:
        switch (HandOverToRunningInstance(lock, g.dataFolder, g.sharedTableFile, g.programKey,
                                          titles, 10000, activation)) {
        case THandOver::HandedOver:
            return 0;
        case THandOver::NotResponding:
            ShowFolderHeld(g, false);
            return 2;
        case THandOver::RestoreRunning:
            ShowFolderHeld(g, true);
            return 1;
        case THandOver::BecameInstance:
            break;
        }
        break;
    case TInstanceLock::TState::Failed:
        ShowStartError(QStringLiteral("The data folder %1 cannot be locked (%2): the program does "
                                      "not start, so that it never runs twice over the same data.")
                           .arg(QDir::toNativeSeparators(g.dataFolder), lock.ErrorText()));
        return 1;
    }
    // A restore that waits for the folder (the instance that handed it over
    // has just ended) goes first: the folder is let go at once, before the
    // message, and nothing is read or written.
    if (RestoreMarked(g.dataFolder)) {
        lock.Unlock();
        ShowFolderHeld(g, true);
        return 1;
    }
    // A restore that was cut off is undone before any data file is read.
    switch (RecoverInterruptedRestore(g.dataFolder)) {
    case TRecoverResult::Nothing:
        break;
    case TRecoverResult::Undone:
        std::fprintf(stderr, "Orbalume: %s\n", qPrintable(BackupText(btRestoreUndone)));
        break;
    case TRecoverResult::Busy:
        ShowStartError(BackupText(btRestoreRunning));
        return 1;
    case TRecoverResult::Failed:
        ShowStartError(BackupText(btRestoreFailed).arg(RestoreWorkFolder(g.dataFolder)));
        return 1;
    }
    // Private files whatever the umask they were made with; leftovers of
    // saves that were cut off are removed.
    TightenDataFolder(g.dataFolder);
    TightenSharedFile(g.sharedTableFile);
    InitFormatSettings(g, facts);
    // The settings' last good copies are renewed once the window is on the
    // screen: writing them (each file and its folder flushed to the disk)
    // would hold the first picture back.
    bool settingsCopyLater = false;
    try {
        settingsCopyLater = LoadSettings(g, facts, true);
    } catch (const EFileError& e) {
        // The file exists but cannot be read (a folder, no access): say so
        // once and end, rather than wait on a box nobody may see.
        std::fprintf(stderr, "Orbalume: the settings file cannot be opened: %s\n", e.what());
        return 2;
    }
    try {
        InitLanguageAndSharedRow(g);
    } catch (const EFileError&) {
        // An unreadable shared table only loses the hand-over to a running
        // instance; the program starts on.
        if (!g.sharedRow) g.sharedRow = std::make_unique<TRow>(nullptr);
        g.instanceTitle = InstanceTitleFor(g.languageIndex);
    }
    SetMsgLanguage(g.languageIndex);
    // Standard buttons and context menus in the interface language.
    InstallQtTranslations(g.languageIndex);

    RegisterFontSubstitutions();

    if (g.languageIndex == 0) {
        const std::unique_ptr<TDataTable> processes = ProcessList();
        if (processes && HasConflictingProcess(*processes)) {
            QApplication::setApplicationDisplayName(QStringLiteral("青禾时序管家"));
            QApplication::setWindowIcon(ProgramIcon());
            TfrmConflict notice(g.programKey, MakerDefaults().homePageChinese);
            notice.exec();
            return 0;
        }
    }

    // An autostart entry of an earlier version, named after the product
    // title, moves to the application id's name; one left behind by an older
    // place of the program is pointed at the command that starts it now.
    for (const QString& title : {MsgText(1, 125), QStringLiteral("Quintor Orbalume")})
        MoveAutostartEntry(OldShortcutPath(title), ShortcutPath());
    const QString programFile = QCoreApplication::applicationFilePath();
    RefreshAutostartEntry(ShortcutPath(), ProgramCommand(programFile), programFile);

    g.defaultWindowSize = QSize(720, 550);
    g.backupFolders = {0, 3, 4};
    // Hints stay up for 20 seconds.
    app.setProperty("hintHidePause", 20000);
    InstallHintPause(&app);
    QuitCleanlyOnSignals(app);
    std::unique_ptr<TfrmMain> frmMain;
    try {
        // The music page follows the first picture unless the window opens
        // on it; so do the tray icon and the handle a second start looks for.
        TMainFormOptions options;
        options.musicPageLater = true;
        options.settingsCopyLater = settingsCopyLater;
        options.announceLater = true;
        frmMain = std::make_unique<TfrmMain>(facts, nullptr, options);
    } catch (const std::exception& e) {
        ShowStartError(QString::fromStdString(e.what()));
        return 1;
    }
    // The session ending saves the state first, as an exit does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, frmMain.get(),
                     [&frmMain](QSessionManager&) { frmMain->SaveState(); });
    frmMain->show();
    const int result = QApplication::exec();
    frmMain.reset();
    return result;
}
