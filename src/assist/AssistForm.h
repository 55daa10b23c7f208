#pragma once
// The companion program's window: what it is doing and how far it is.

#include <QDialog>

class QLabel;
class QProgressBar;

class TfrmAssist : public QDialog {
public:
    explicit TfrmAssist(const QString& title, QWidget* parent = nullptr);

    QLabel* lblMsg = nullptr;
    QProgressBar* pbProgress = nullptr;

    // Shows the step and its progress (0 to 100).
    void ShowStep(const QString& text, int percent);

protected:
    // The window closes only when the work is done.
    void reject() override {}
};
