#pragma once
// What the main window asks of the page shown in one of its two tab sheets:
// the task page and the music page implement it, so the window routes the
// keyboard, the mouse wheel, focus and idle time to whichever page is active
// without knowing its controls.

#include <QPoint>

class QWidget;

class IMainPage {
public:
    virtual ~IMainPage() = default;

    // 3 for the task page, 4 for the music page.
    virtual int PageCode() const = 0;
    // The page form itself, placed by the main window inside its tab sheet.
    virtual QWidget* PageWidget() = 0;

    // Gives the page's list the keyboard focus.
    virtual void FocusList() = 0;
    // Called when the application has worked off its pending events.
    virtual void IdleUpdate() = 0;
    // A key pressed anywhere in the main window (Qt::Key_Up, Qt::Key_Down,
    // Qt::Key_Return, Qt::Key_Enter); true when the page consumed it.
    virtual bool KeyDown(int key) = 0;
    // The mouse wheel over the main window at `globalPos`: moves the scroll
    // bar the page chooses for that point by its single step.
    virtual void Wheel(const QPoint& globalPos, bool down) = 0;

    // The main window was shown (again): the task page starts its timer here.
    virtual void WindowShown() = 0;
    // Applies the language's fonts and the current skin's colours.
    virtual void ApplyFontsAndColours() = 0;
    // Writes what the page keeps in memory (the music page's tables).
    virtual void SaveState() = 0;
};
