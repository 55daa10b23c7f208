#pragma once
// The form that holds a tab sheet of the main window until its real page
// (the task page, the music page) takes its place: it shows the page's
// caption and answers the page operations without doing anything.

#include "MainPage.h"

#include <QWidget>

class QLabel;

class TPlaceholderPage : public QWidget, public IMainPage {
    Q_OBJECT
public:
    TPlaceholderPage(int pageCode, const QString& caption, QWidget* parent = nullptr);

    int PageCode() const override { return m_pageCode; }
    QWidget* PageWidget() override { return this; }
    void FocusList() override;
    void IdleUpdate() override {}
    bool KeyDown(int) override { return false; }
    void Wheel(const QPoint&, bool) override {}
    void WindowShown() override {}
    void ApplyFontsAndColours() override {}
    void SaveState() override {}

    void SetCaption(const QString& caption);

private:
    int m_pageCode;
    QLabel* m_caption;
};
