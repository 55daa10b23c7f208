#pragma once
// Small controls of the program's flat, skinned look: a label that can act
// as a hyperlink and draw a thin 3-D frame (THyLabel), a flat speed button
// with its own background colour and a hover trigger that fires while the
// pointer rests on it (THySpeedButton), and a flat single-line edit with a
// three-pixel frame whose colours follow focus and hover (THyEdit).

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <functional>

class QTimer;

// Font styles as a set of flags (a label's hover style).
enum THyFontStyle : int {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// --- Derived colours ---

// Hue 0..239, saturation and lightness 0..240.
struct THslColor {
    int h = 0;
    int s = 0;
    int l = 0;
};

// The colour on the 240 scale: H x 239, S x 240 and L x 240, each rounded.
THslColor HyRgbToHsl(const QColor& colour);
// Back from the 240 scale; lightness beyond 0..240 is clipped per channel.
QColor HyHslToRgb(const THslColor& hsl);
// The colour with its lightness raised by `percent` points of 240 (after the
// fixed lift of 10), at most 240. 0 leaves the colour unchanged.
QColor HyLighten(const QColor& colour, int percent);
// The colour with its lightness lowered by `percent` points of 240 (after the
// fixed lift of 10), at least 0. 0 leaves the colour unchanged.
QColor HyDarken(const QColor& colour, int percent);

// --- THyLabel ---

class THyLabel : public QLabel {
    Q_OBJECT
public:
    explicit THyLabel(QWidget* parent = nullptr);
    explicit THyLabel(const QString& text, QWidget* parent = nullptr);

    int Tag2() const { return m_tag2; }
    void SetTag2(int value) { m_tag2 = value; }

    // Frame colours by index: 0 top and left lines, 1 bottom and right lines.
    QColor FrameColor(int index) const { return index == 0 ? m_colorHighLight : m_colorShadow; }
    void SetFrameColor(int index, const QColor& colour);
    QColor ColorHighLight() const { return m_colorHighLight; }
    void SetColorHighLight(const QColor& colour) { SetFrameColor(0, colour); }
    QColor ColorShadow() const { return m_colorShadow; }
    void SetColorShadow(const QColor& colour) { SetFrameColor(1, colour); }

    bool DrawBorder() const { return m_drawBorder; }
    void SetDrawBorder(bool value);

    // Address opened on click; a non-empty address also turns on the hover look.
    QString Url() const { return m_url; }
    void SetUrl(const QString& url);

    QColor ActiveColor() const { return m_activeColor; }
    void SetActiveColor(const QColor& colour);
    // THyFontStyle flags used under the pointer.
    int ActiveStyle() const { return m_activeStyle; }
    void SetActiveStyle(int styles);
    bool UseActiveColor() const { return m_useActiveColor; }
    void SetUseActiveColor(bool value);

    bool PointerInside() const { return m_inside; }
    // The font and colour the text is drawn with right now.
    QFont TextFont() const;
    QColor TextColor() const;

    // Called at the start of every paint.
    std::function<void(THyLabel*)> OnBeforePaint;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool HoverLook() const { return m_inside && !m_url.isEmpty() && isEnabled(); }

    int m_tag2 = 0;
    QColor m_colorHighLight{160, 150, 131};
    QColor m_colorShadow{160, 150, 131};
    bool m_drawBorder = true;
    QString m_url;
    QColor m_activeColor{0, 0, 255};
    int m_activeStyle = fsUnderline;
    bool m_useActiveColor = false;
    bool m_inside = false;
    bool m_pressed = false;
};

// --- THySpeedButton ---

class THySpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit THySpeedButton(QWidget* parent = nullptr);

    // Background painted when the button is transparent and flat and the
    // colour differs from the button face colour.
    QColor Color() const { return m_color; }
    void SetColor(const QColor& colour);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool value) { setAutoRaise(value); }

    // Triggers per visit of the pointer; 0 = none.
    int TriggerCount() const { return m_triggerCount; }
    void SetTriggerCount(int count) { m_triggerCount = count; }
    // Period of the hover timer in milliseconds; also changes a running timer.
    int TimerInterval() const;
    void SetTimerInterval(int ms);
    // Each trigger also acts as a click.
    bool SimulateClick() const { return m_simulateClick; }
    void SetSimulateClick(bool value) { m_simulateClick = value; }

    // Speed-button grouping: a trigger toggles Down only for a button of a
    // group (index > 0) that allows all buttons up.
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value) { m_allowAllUp = value; }
    bool Down() const { return isChecked(); }
    void SetDown(bool value) { setChecked(value); }

    bool PointerInside() const { return m_inside; }
    bool HoverTimerActive() const;
    int TriggerCounter() const { return m_counter; }

    std::function<void(THySpeedButton*)> OnMouseEnter;
    std::function<void(THySpeedButton*)> OnMouseLeave;
    // Asked on entering whether this visit may trigger; may clear isTrigger.
    std::function<void(THySpeedButton*, bool& isTrigger)> OnTriggerStart;
    std::function<void(THySpeedButton*)> OnTimerTrigger;

    // The pointer entered or left, as the window system reports it.
    void PointerEntered();
    void PointerLeft();
    // One tick of the hover timer: ends the visit when the pointer has left,
    // else triggers while the visit has triggers left.
    void TimerTick();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_transparent = true;
    int m_triggerCount = 0;
    bool m_simulateClick = false;
    int m_groupIndex = 0;
    bool m_allowAllUp = false;
    QTimer* m_timer = nullptr;
    int m_counter = 0;
    bool m_mayTrigger = false;
    bool m_inside = false;
};

// --- THyEdit ---

class THyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THyEdit(QWidget* parent = nullptr);

    // Colours by index: 0 focused, 1 border, 2 flat. Setting the flat colour
    // this way turns ParentColor off.
    QColor EditColor(int index) const;
    void SetEditColor(int index, const QColor& colour);
    QColor ColorFocused() const { return m_colorFocused; }
    void SetColorFocused(const QColor& colour) { SetEditColor(0, colour); }
    QColor ColorBorder() const { return m_colorBorder; }
    void SetColorBorder(const QColor& colour) { SetEditColor(1, colour); }
    QColor ColorFlat() const { return m_colorFlat; }
    void SetColorFlat(const QColor& colour) { SetEditColor(2, colour); }

    // ColorFlat follows the parent's background colour.
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool value);

    // Percents 0..100 by index: 0 lightening for the focused colour, 1
    // darkening for the border colour. Recomputed only while UseAdvColors is on.
    int AdvColor(int index) const { return index == 0 ? m_advFocused : m_advBorder; }
    void SetAdvColor(int index, int percent);
    int AdvColorFocused() const { return m_advFocused; }
    void SetAdvColorFocused(int percent) { SetAdvColor(0, percent); }
    int AdvColorBorder() const { return m_advBorder; }
    void SetAdvColorBorder(int percent) { SetAdvColor(1, percent); }
    // Derive ColorFocused and ColorBorder from ColorFlat (also follows the parent).
    bool UseAdvColors() const { return m_useAdvColors; }
    void SetUseAdvColors(bool value);

    // At rest only a bottom line instead of the full frame.
    bool UseBottomStyle() const { return m_useBottomStyle; }
    void SetUseBottomStyle(bool value);

    bool PointerInside() const { return m_inside; }
    // True when the frame is drawn in its active look (focused, or hovered
    // without the bottom style).
    bool ActiveLook() const;
    // The parent's colour or the system colours changed.
    void ParentColorChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor ParentBackground() const;
    void TakeParentColor();
    void ComputeAdvColors();
    void FitHeight();
    void Redraw();

    QColor m_colorFocused{255, 255, 255};
    QColor m_colorBorder{160, 150, 131};
    QColor m_colorFlat{235, 234, 225};
    bool m_parentColor = true;
    int m_advFocused = 10;
    int m_advBorder = 50;
    bool m_useAdvColors = false;
    bool m_useBottomStyle = false;
    bool m_inside = false;
    bool m_inChange = false;
};
