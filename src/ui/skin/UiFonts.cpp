/*
 * Maps the Windows font names the interface asks for onto installed families and builds the window
 * font for each language. PrepareFontDatabase starts listing the installed families on a worker
 * thread and keeps the future. RegisterFontSubstitutions takes that list, or lists the families
 * itself when no listing was started, and registers the substitutions once. WaitForFontDatabase
 * blocks until the worker has finished. WindowFont only names the design fonts and relies on the
 * substitutions.
 */
#include "UiFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <future>

namespace {

// The first installed family of `candidates`, or an empty list.
QStringList FirstInstalled(const QStringList& installed, const QStringList& candidates) {
    // Candidates are tried in order and matched without regard to case; the result holds at most
    // one family.
    for (const QString& family : candidates)
        if (installed.contains(family, Qt::CaseInsensitive)) return {family};
    return {};
}

std::future<QStringList>& PreparedFamilies() {
    // Shared by all three functions; it stays invalid until PrepareFontDatabase starts a listing.
    static std::future<QStringList> families;
    return families;
}

} // namespace

void PrepareFontDatabase() {
    std::future<QStringList>& families = PreparedFamilies();
    // The font database may be filled from any thread: it keeps its own lock.
    if (!families.valid())
        families = std::async(std::launch::async, [] { return QFontDatabase::families(); });
}

void WaitForFontDatabase() {
    if (PreparedFamilies().valid()) PreparedFamilies().wait();
}

void RegisterFontSubstitutions() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::future<QStringList>& prepared = PreparedFamilies();
    // get() blocks until the worker finishes and uses up the future, so the list is taken only
    // once.
    const QStringList installed = prepared.valid() ? prepared.get() : QFontDatabase::families();
    const QStringList cjk = FirstInstalled(
        installed, {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans SC")});
    // The Chinese name is mapped whenever a candidate is installed, without checking whether that
    // font itself is present.
    if (!cjk.isEmpty()) QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjk);
    const QStringList sans =
        FirstInstalled(installed, {QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans"),
                                   QStringLiteral("DejaVu Sans")});
    if (!sans.isEmpty()) {
        // Tahoma and Arial are substituted only when absent, so an installed original is used as
        // it is.
        if (!installed.contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
            QFont::insertSubstitutions(QStringLiteral("Tahoma"), sans);
        if (!installed.contains(QStringLiteral("Arial"), Qt::CaseInsensitive))
            QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
    }
}

QFont WindowFont(int languageIndex) {
    if (languageIndex == 0) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        return font;
    }
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    return font;
}
