#include "Startup.h"

#include "ConflictForm.h"
#include "Global.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "MainForm.h"
#include "PlatformUi.h"
#include "ProgramIcon.h"
#include "Settings.h"
#include "UiFonts.h"
#include "UiSetup.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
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

void ShowStartError(const QString& text) {
    std::fprintf(stderr, "Orbalume: %s\n", qPrintable(text));
    QMessageBox::critical(nullptr, QStringLiteral("Quintor Orbalume"), text);
}

} // namespace

int RunOrbalume(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbalume"));
    QApplication::setOrganizationName(QStringLiteral("Quintor"));
    QApplication::setApplicationVersion(QStringLiteral(ORBALUME_VERSION));
    QApplication::setWindowIcon(ProgramIcon());
    // The main window hides to the tray and dialogs may close while it is
    // hidden: only the exit commands end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPlatformUi();
    RegisterFontSubstitutions();

    TGlobal& g = Global();
    const TSystemFacts facts = ReadSystemFacts();
    if (!InitFolders(g, facts)) {
        ShowStartError(QStringLiteral("The data folder %1 cannot be created.").arg(g.dataFolder));
        return 1;
    }
    InitFormatSettings(g, facts);
    try {
        LoadSettings(g, facts);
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

    if (ActivateRunningInstance(g.sharedRow.get(), g.instanceTitle)) return 0;

    if (g.languageIndex == 0) {
        const std::unique_ptr<TDataTable> processes = ProcessList();
        if (processes && HasConflictingProcess(*processes)) {
            QApplication::setApplicationDisplayName(QStringLiteral("青禾时序管家"));
            TfrmConflict notice(g.programKey, MakerDefaults().homePageChinese);
            notice.exec();
            return 0;
        }
    }

    g.defaultWindowSize = QSize(720, 550);
    g.backupFolders = {0, 3, 4};
    // Hints stay up for 20 seconds.
    app.setProperty("hintHidePause", 20000);
    InstallHintPause(&app);
    QuitCleanlyOnSignals(app);
    std::unique_ptr<TfrmMain> frmMain;
    try {
        frmMain = std::make_unique<TfrmMain>(facts);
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
