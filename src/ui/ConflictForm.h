#pragma once
// The notice shown instead of the main window when an antivirus program known
// to interfere with the program is running.

#include <QDialog>

class TfrmConflict : public QDialog {
    Q_OBJECT
public:
    // `homePage` is the maker's Chinese home-page address the notice offers.
    explicit TfrmConflict(const QString& programKey, const QString& homePage,
                          QWidget* parent = nullptr);

    QString HomePage() const { return m_homePage; }

private slots:
    void btnCopyClick();

private:
    QString m_programKey;
    QString m_homePage;
};
