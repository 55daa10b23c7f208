#include "DialogModality.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>

namespace {

class TDialogModalityFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show event comes before the native window is shown, so the
        // modality set here is the one the window system and Qt apply. exec()
        // turns a dialog application-modal at every run, hence every show.
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow() && dialog->parentWidget() &&
                dialog->windowModality() == Qt::ApplicationModal) {
                dialog->setWindowModality(Qt::WindowModal);
                // The widget passes a new modality to its native window only
                // when it turns modal; here it already is.
                if (QWindow* window = dialog->windowHandle()) window->setModality(Qt::WindowModal);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void KeepReminderWindowsUsable(QApplication& app) {
    static TDialogModalityFilter* filter = nullptr;
    if (filter) return;
    filter = new TDialogModalityFilter(&app);
    app.installEventFilter(filter);
}
