#pragma once
// The About box: the program's picture and name, its version, the site
// address as a link to the product page, the support address, a button to
// the donation page and a close button.

#include <QDialog>

class QPushButton;
class THyLabel;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    THyLabel* lblWebSite = nullptr;
    THyLabel* lblSupport = nullptr;
    QPushButton* btnDonate = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void btnDonateClick();

protected:
    void done(int result) override;
};
