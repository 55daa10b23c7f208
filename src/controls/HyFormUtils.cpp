#include "HyFormUtils.h"

#include "Global.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "Settings.h"
#include "ShellSplit.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QUrl>
#include <QWidget>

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

void ApplySkin(QWidget* form) {
    if (!form) return;
    const QString sheet = CurrentSkinSheet();
    if (!sheet.isEmpty()) form->setStyleSheet(sheet);
    QStyle* style = form->style();
    style->unpolish(form);
    style->polish(form);
    for (QWidget* child : form->findChildren<QWidget*>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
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

bool StartAssist(const TAssistJob& job) {
    const TGlobal& g = Global();
    if (!AppendAssistJob(g.dataFolder, job)) return false;
    QString skinKey;
    if (g.settings && g.settings->HeaderRow()->CellCount() > stSkin)
        skinKey = g.settings->Header(stSkin).Text();
    RunProgram(g.programFolder + QStringLiteral("Assist"),
               AssistParameters(g.dataFolder, g.programKey, skinKey, MsgText(1, 125)));
    return true;
}
