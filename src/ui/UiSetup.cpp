/*
 * Installs Qt's translation of its standard texts and a tooltip-duration event filter for the
 * whole application. A function-local static keeps at most one installed translator, and each
 * InstallQtTranslations call removes it before deciding whether to load a new one. The filter
 * reads the application's property on every tooltip event, so later changes to that property take
 * effect.
 */
#include "UiSetup.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

// Owns the installed translator until the next InstallQtTranslations call removes or replaces it.
std::unique_ptr<QTranslator>& QtTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Gives a widget that shows its hint the application's hint pause, unless
// the widget set a duration of its own.
class THintPause : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            bool ok = false;
            // parent() is the application given to InstallHintPause; a missing or non-integer
            // property leaves ok false and the duration untouched.
            const int pause = parent()->property("hintHidePause").toInt(&ok);
            if (ok && pause > 0 && widget->toolTipDuration() <= 0)
                widget->setToolTipDuration(pause);
        }
        // Returning false lets the tooltip event go on to the widget, so the hint is still shown,
        // now with the adjusted duration.
        return false;
    }
};

} // namespace

bool InstallQtTranslations(int languageIndex) {
    std::unique_ptr<QTranslator>& current = QtTranslator();
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    // Only index 0 loads a translation; any other index keeps Qt's built-in English, with the
    // earlier translator already removed.
    if (languageIndex != 0) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    current = std::move(translator);
    return true;
}

void InstallHintPause(QObject* application) {
    application->installEventFilter(new THintPause(application));
}
