#pragma once
// The message record a reminder window receives: its texts, countdown and
// buttons. Texts are Unicode; each field keeps at most its limit in
// characters (code points, so a character is never cut in half).

#include <QString>
#include <QtGlobal>

struct TMsgInfo {
    // Records from the task check carry this number; only they report back
    // when the window closes.
    static constexpr quint32 TaskMessage = 0x0401;

    static constexpr int CaptionMax = 30;
    static constexpr int TitleMax = 50;
    static constexpr int ContentMax = 255;
    static constexpr int LinkMax = 100;
    static constexpr int ButtonCaptionMax = 10;

    // Vertical placement of the content.
    enum : quint8 { LayoutTop = 0, LayoutCentre = 1, LayoutBottom = 2 };
    // Buttons shown.
    enum : quint8 { ButtonsNone = 0, ButtonsCancel = 1, ButtonsConfirmCancel = 2 };

    quint32 msgNumber = 0;
    QString caption;
    QString title; // hidden when empty
    QString content;
    QString link; // web address behind title and content; empty for none
    QString confirmCaption;
    QString cancelCaption;
    quint8 contentLayout = LayoutTop;
    quint8 contentFontSize = 0; // points; 0 keeps the window's size
    qint32 contentColour = 0;   // 0 or less keeps the window's colour
    quint16 countdownTick = 0;  // milliseconds per step
    quint16 countdown = 0;      // steps before the window closes itself; 0: none
    quint8 buttons = ButtonsNone;
    qint64 notifyWindow = 0; // gets the command message on closing; 0: none
    qint32 notifyCode = 0;   // code of that command message
    bool cancelled = false;  // set by the window when it is cancelled

    void SetCaption(const QString& text) { caption = LimitText(text, CaptionMax); }
    void SetTitle(const QString& text) { title = LimitText(text, TitleMax); }
    void SetContent(const QString& text) { content = LimitText(text, ContentMax); }
    void SetLink(const QString& text) { link = LimitText(text, LinkMax); }
    void SetConfirmCaption(const QString& text) {
        confirmCaption = LimitText(text, ButtonCaptionMax);
    }
    void SetCancelCaption(const QString& text) {
        cancelCaption = LimitText(text, ButtonCaptionMax);
    }

    // The first `maxChars` characters of `text`; a surrogate pair counts as
    // one character and is kept or dropped whole.
    static QString LimitText(const QString& text, int maxChars);

    bool operator==(const TMsgInfo&) const = default;
};
