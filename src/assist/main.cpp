// Assist: the companion program that restores a backup into the data
// folder. The program writes the job into "Assist.dat", starts it with the
// data folder, the program key, the skin key and the product title, and ends
// once Assist has taken up the job; Assist waits for the program's folder
// lock, restores, tells the user and starts the program again.
//
// Environment for tests: ORBALUME_ASSIST_QUIET (no message box),
// ORBALUME_ASSIST_NO_RESTART, ORBALUME_ASSIST_WAIT_MS,
// ORBALUME_ASSIST_STEP_DELAY_MS (slows placing each restored file).

#include "AssistForm.h"
#include "AssistJobs.h"
#include "Global.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "ProgramIcon.h"
#include "Settings.h"
#include "Skins.h"
#include "UiFonts.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {

// The interface language of the data folder's settings; English when they
// cannot be read. The settings are only read here.
int LanguageOf(const QString& dataFolder) {
    try {
        TDataTable settings;
        settings.CheckBytes = true;
        settings.LoadFromFile(QDir(dataFolder).filePath(QStringLiteral("Config.db")));
        if (settings.HeaderRow()->CellCount() > stCodePage)
            return LanguageIndexFor(settings.Header(stCodePage).Text().toInt());
    } catch (const std::exception&) {
    }
    return HyLanguageEnglish;
}

void ApplySkinOf(const QString& programFolder, const QString& key) {
    const std::unique_ptr<TDataTable> skins = CreateSkinsTable();
    int row = SkinRowIndex(*skins, key);
    QString useKey = key;
    if (row < 0) {
        useKey = kBuiltInSkin;
        row = SkinRowIndex(*skins, useKey);
    }
    const std::optional<QString> sheet = ReadSkinSheet(programFolder, useKey);
    if (sheet && row >= 0) qApp->setStyleSheet(ExpandSkinColours(*sheet, *skins->Rows(row)));
}

int EnvInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Assist"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProgramIcon());
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: Assist DATA-FOLDER PROGRAM-KEY SKIN-KEY PRODUCT-TITLE\n");
        return 2;
    }
    const QString programFolder = QCoreApplication::applicationDirPath() + u'/';
    TAssistOptions options;
    options.dataFolder = args[1];
    options.programKey = args[2];
    options.productTitle = args[4];
    options.waitMs = EnvInt("ORBALUME_ASSIST_WAIT_MS", 30000);
    options.placingDelayMs = EnvInt("ORBALUME_ASSIST_STEP_DELAY_MS", 0);
    const bool quiet = qEnvironmentVariableIsSet("ORBALUME_ASSIST_QUIET");

    const int language = LanguageOf(options.dataFolder);
    SetMsgLanguage(language);
    RegisterFontSubstitutions();
    QApplication::setFont(WindowFont(language));
    ApplySkinOf(programFolder, args[3]);
    QApplication::setApplicationDisplayName(options.productTitle);

    // The product title follows as the application's display name.
    TfrmAssist form(MsgText(1, 84));
    form.show();

    // The work runs beside the window, which keeps painting and shows each
    // step as it comes.
    TAssistUi ui;
    ui.progress = [&form](const QString& text, int percent) {
        QMetaObject::invokeMethod(
            &form, [&form, text, percent] { form.ShowStep(text, percent); },
            Qt::QueuedConnection);
    };
    TAssistResult result;
    QThread* worker = QThread::create([&] { result = RunAssist(options, ui); });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    const TAssistOutcome outcome = result.outcome;

    // Told once the data folder is free again.
    std::fprintf(stdout, "%s\n", result.message.toLocal8Bit().constData());
    std::fflush(stdout);
    form.hide();
    if (!quiet) {
        QMessageBox box(result.failed ? QMessageBox::Warning : QMessageBox::Information,
                        options.productTitle, result.message, QMessageBox::Ok);
        box.exec();
    }

    // The program is started again unless it is still running or another
    // restore is at work.
    if (outcome != TAssistOutcome::StillRunning && outcome != TAssistOutcome::Busy &&
        !qEnvironmentVariableIsSet("ORBALUME_ASSIST_NO_RESTART")) {
        // The program outlives this process and whatever reads its output.
        QProcess program;
        program.setProgram(programFolder + QStringLiteral("Orbalume"));
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (program.startDetached(&pid))
            std::fprintf(stdout, "started %lld\n", static_cast<long long>(pid));
        std::fflush(stdout);
    }
    return outcome == TAssistOutcome::Restored ? 0 : 1;
}
