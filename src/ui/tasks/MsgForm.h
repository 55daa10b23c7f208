#pragma once
// The reminder window: a small topmost window with a caption strip, an
// optional title line, the message text, a countdown and up to two buttons.
// Everything it shows arrives in one TMsgInfo record (CMMsgTextChanged). It
// can count down and close by itself; when it finishes it hands the record
// back to its owner (THyMsgForm), which hides it and posts the command.
//
// The window draws its own frame (it has no system decoration): a caption
// strip that drags it, above a client area of the design size 282 x 168 in
// which every control keeps its design coordinates.

#include "MsgInfo.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class THyLabel;
class THySpeedButton;

// No Q_OBJECT: every header of this folder is also scanned for the engine
// library, which has no widgets; the window needs no signals of its own.
class TfrmMsg : public QWidget {
public:
    static constexpr int DesignClientWidth = 282;
    static constexpr int DesignClientHeight = 168;
    static constexpr int CaptionHeight = 24;
    static constexpr int FrameWidth = 1;

    explicit TfrmMsg(QWidget* parent = nullptr);
    ~TfrmMsg() override;

    // --- Controls (design names) ---
    QWidget* pnlTitle = nullptr; // caption strip, drags the window
    QLabel* lblCaption = nullptr;
    QWidget* pnlClient = nullptr; // client area: design coordinates
    THyLabel* lblTitle = nullptr;
    THyLabel* lblContent = nullptr;
    QLabel* lblTimelapse = nullptr;
    THySpeedButton* sbConfirm = nullptr;
    THySpeedButton* sbCancel = nullptr;
    // In the caption strip of a reminder: shows it again 5, 10 or 30
    // minutes later.
    THySpeedButton* sbSnooze = nullptr;
    QMenu* pmSnooze = nullptr;
    // Holds the content label while its text is taller than the largest
    // window; hidden otherwise.
    QScrollArea* sbxContent = nullptr;
    QTimer* Timer1 = nullptr;
    static constexpr int SnoozeMinutes[] = {5, 10, 30};

    // --- Handlers ---
    // Empties the title and content, drops their frames and gives the window
    // a taskbar entry of its own.
    void FormCreate();
    // Fills the window from a record; the record is copied at once.
    void CMMsgTextChanged(const TMsgInfo& info);
    // One countdown step.
    void Timer1Timer();
    void sbConfirmClick();
    void sbCancelClick();
    // Closing is refused while only the cancel button is offered.
    bool FormCloseQuery() const;
    void FormClose();
    // A linked label of a window without buttons finishes it (the label
    // opens its link itself); so does any click on a plain reminder.
    void lblContentClick();
    // No buttons and no countdown: a click or Escape closes the window.
    bool Plain() const;
    // A countdown with a Cancel button (a power action about to run): the
    // window takes the keyboard with Cancel focused when shown, so that
    // Escape stops it. Every other window shows without taking the focus.
    bool TakesFocus() const;

    // The tallest the window grows for a long text; 0: a third of the
    // height of its screen.
    int heightLimit = 0;
    int DesignHeight() const { return CaptionHeight + DesignClientHeight + 2 * FrameWidth; }

    // The copy of the last record received, and the countdown steps left.
    const TMsgInfo& MsgInfo() const { return m_info; }
    int StepsLeft() const { return m_stepsLeft; }
    // The client area's width, which the cancel button is centred in.
    int ClientWidth() const;

    // Called by Finish with the record copy (its cancelled flag stored);
    // without it the window only hides itself.
    std::function<void(const TMsgInfo& info)> OnFinished;
    // Asked to show the reminder of `info` again in `minutes`; the window
    // then finishes as cancelled.
    std::function<void(const TMsgInfo& info, int minutes)> OnSnooze;
    // Snooze offered: a reminder from the task check (no buttons).
    bool CanSnooze() const;
    void Snooze(int minutes);

    // Additions to every reminder window made from outside it, which the
    // window does not know (its keyboard and screen-reader support registers
    // one). `created` runs once a window has been built, `filled` each time
    // a record has filled it.
    struct TExtension {
        void (*created)(TfrmMsg& form) = nullptr;
        void (*filled)(TfrmMsg& form) = nullptr;
    };
    static void AddExtension(const TExtension& extension);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Finish(bool cancelled);
    void ShowTimelapse(int steps);
    // Back to the design height, the content label in the client area.
    void ResetHeight();
    // Grows the window for a text taller than the content label, up to the
    // height limit; past it the text scrolls.
    void GrowForContent();
    // The caption: the product part elided, the kind never; a power
    // countdown is titled by its action.
    void ShowCaption();
    void TakeFocus();

    TMsgInfo m_info;
    int m_stepsLeft = 0;
    QColor m_contentColour;     // set by a record; invalid: the skin's
    int m_contentPointSize = 0; // set by a record; 0: the window's
    QPoint m_dragOffset;
    bool m_dragging = false;
};
