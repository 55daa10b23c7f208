#include "UiFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// The first installed family of `candidates`, or an empty list.
QStringList FirstInstalled(const QStringList& installed, const QStringList& candidates) {
    for (const QString& family : candidates)
        if (installed.contains(family, Qt::CaseInsensitive)) return {family};
    return {};
}

} // namespace

void RegisterFontSubstitutions() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    const QStringList installed = QFontDatabase::families();
    const QStringList cjk = FirstInstalled(
        installed, {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans SC")});
    if (!cjk.isEmpty()) QFont::insertSubstitutions(QStringLiteral("微软雅黑"), cjk);
    const QStringList sans =
        FirstInstalled(installed, {QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans"),
                                   QStringLiteral("DejaVu Sans")});
    if (!sans.isEmpty()) {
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
