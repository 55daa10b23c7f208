/*
 * Holds the colour helpers and three styled controls built on them. The helpers convert between
 * RGB and an HSL form whose hue runs 0..239 and whose saturation and lightness run 0..240, and
 * lighten or darken a colour by shifting its lightness. THyLabel paints its own text so a hover
 * look, an engraved disabled look and a two-colour border can apply, and a left click released
 * inside it emits clicked and opens its url. THySpeedButton polls the pointer with a timer to
 * notice leaving and to fire a limited number of repeated triggers. THyEdit is a frameless line
 * edit that draws a three-ring frame and takes its flat colour from the parent, deriving its
 * focused and border colours from it when advanced colours are on.
 */
#include "HyStdCtrls.h"

#include "HySysUtils.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Delphi-style rounding of the colour arithmetic: halves go to the even value.
int RoundEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// Wraps t into [0, 1] and returns the channel value for that hue position. p is the lower bound
// and q the upper; the two ramps join them.
double HueToRgb(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

int Channel(double fraction) {
    return std::clamp(RoundEven(fraction * 255), 0, 255);
}

// A percent of 0 returns the colour untouched. Otherwise the colour goes through HSL, and the new
// lightness is clamped to 0..240 before converting back.
QColor ShiftLightness(const QColor& colour, int percent, bool lighten) {
    if (percent == 0) return colour;
    THslColor hsl = HyRgbToHsl(colour);
    hsl.l += 10;
    hsl.l = lighten ? std::min(hsl.l + percent, 240) : std::max(hsl.l - percent, 0);
    return HyHslToRgb(hsl);
}

void ApplyFontStyles(QFont& font, int styles) {
    font.setBold((styles & fsBold) != 0);
    font.setItalic((styles & fsItalic) != 0);
    font.setUnderline((styles & fsUnderline) != 0);
    font.setStrikeOut((styles & fsStrikeOut) != 0);
}

// The one-pixel ring just inside `r` (right and bottom edge included).
void Ring(QPainter& p, const QRect& r, const QColor& colour) {
    // An empty or inverted rectangle draws nothing. QRect::bottom() and right() are the last pixel
    // inside, so all four strips stay within r.
    if (r.width() <= 0 || r.height() <= 0) return;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(r.left(), r.top(), r.width(), 1);
    p.drawRect(r.left(), r.bottom(), r.width(), 1);
    p.drawRect(r.left(), r.top(), 1, r.height());
    p.drawRect(r.right(), r.top(), 1, r.height());
}

} // namespace

// Example: pure red (255,0,0) gives max 1, min 0, l 0.5, d 1, s = 1/(2-1-0) = 1 and h 0, so {0,
// 240, 120}. A grey has max == min and keeps h and s at 0.
THslColor HyRgbToHsl(const QColor& colour) {
    const double r = colour.red() / 255.0;
    const double g = colour.green() / 255.0;
    const double b = colour.blue() / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double l = (max + min) / 2;
    double h = 0;
    double s = 0;
    if (max != min) {
        const double d = max - min;
        s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
        if (r == max)
            h = (g - b) / d;
        else if (g == max)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h /= 6;
        if (h < 0) h += 1;
        if (h >= 1) h -= 1;
    }
    return {RoundEven(h * 239), RoundEven(s * 240), RoundEven(l * 240)};
}

QColor HyHslToRgb(const THslColor& hsl) {
    const double h = hsl.h / 239.0;
    const double s = hsl.s / 240.0;
    const double l = hsl.l / 240.0;
    // Zero saturation is a grey: all three channels take the lightness alone.
    if (hsl.s == 0) {
        const int grey = Channel(l);
        return QColor(grey, grey, grey);
    }
    // Example {0,240,120}: h 0, s 1, l 0.5, so q = 1 and p = 0. Red at t=1/3 gets q (255), green
    // at t=0 gets p (0), and blue at t=-1/3 wraps to 2/3 and gets p (0), giving (255,0,0).
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return QColor(Channel(HueToRgb(p, q, h + 1.0 / 3)), Channel(HueToRgb(p, q, h)),
                  Channel(HueToRgb(p, q, h - 1.0 / 3)));
}

QColor HyLighten(const QColor& colour, int percent) {
    return ShiftLightness(colour, percent, true);
}

QColor HyDarken(const QColor& colour, int percent) {
    return ShiftLightness(colour, percent, false);
}

// ------------------------------------------------------------------ THyLabel

THyLabel::THyLabel(QWidget* parent) : QLabel(parent) {}

THyLabel::THyLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

// Index 0 sets the highlight (top and left edges); any other index sets the shadow (bottom and
// right).
void THyLabel::SetFrameColor(int index, const QColor& colour) {
    (index == 0 ? m_colorHighLight : m_colorShadow) = colour;
    update();
}

void THyLabel::SetDrawBorder(bool value) {
    if (m_drawBorder == value) return;
    m_drawBorder = value;
    update();
}

// A non-empty url shows a pointing-hand cursor, and a click on the label opens it.
void THyLabel::SetUrl(const QString& url) {
    m_url = url;
    if (m_url.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    update();
}

void THyLabel::SetActiveColor(const QColor& colour) {
    if (m_activeColor == colour) return;
    m_activeColor = colour;
    update();
}

void THyLabel::SetActiveStyle(int styles) {
    if (m_activeStyle == styles) return;
    m_activeStyle = styles;
    update();
}

void THyLabel::SetUseActiveColor(bool value) {
    if (m_useActiveColor == value) return;
    m_useActiveColor = value;
    update();
}

// The active styles replace the font's own bold, italic, underline and strike-out only while
// HoverLook() holds.
QFont THyLabel::TextFont() const {
    QFont f = font();
    if (HoverLook()) ApplyFontStyles(f, m_activeStyle);
    return f;
}

// Disabled text takes the disabled Dark colour. The active colour applies only when both the hover
// look and m_useActiveColor are on; otherwise the foreground role's colour is used.
QColor THyLabel::TextColor() const {
    if (!isEnabled()) return palette().color(QPalette::Disabled, QPalette::Dark);
    if (HoverLook() && m_useActiveColor) return m_activeColor;
    return palette().color(foregroundRole());
}

void THyLabel::paintEvent(QPaintEvent*) {
    // The callback runs before any drawing, so changes it makes to the label show in this same
    // paint.
    if (OnBeforePaint) OnBeforePaint(this);
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);

    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // A negative indent counts as none. The indent is taken only from the side the text is aligned
    // to.
    const int shift = indent() > 0 ? indent() : 0;
    if (alignment() & Qt::AlignLeft) r.setLeft(r.left() + shift);
    if (alignment() & Qt::AlignRight) r.setRight(r.right() - shift);
    int flags = static_cast<int>(alignment());
    if (wordWrap()) flags |= Qt::TextWordWrap;
    const QString shown = text();

    if (isEnabled()) {
        p.setFont(TextFont());
        p.setPen(TextColor());
        p.drawText(r, flags, shown);
    } else {
        // The engraved look of a disabled label: a light copy one pixel down
        // and right, the shadow colour on top at the text's own place.
        p.setFont(font());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Light));
        p.drawText(r.translated(1, 1), flags, shown);
        p.setPen(palette().color(QPalette::Disabled, QPalette::Dark));
        p.drawText(r, flags, shown);
    }

    // The border is drawn after the text, so it lies on top of it at the widget's outermost
    // pixels.
    if (m_drawBorder && width() > 0 && height() > 0) {
        const int right = width() - 1;
        const int bottom = height() - 1;
        p.setPen(m_colorHighLight);
        p.drawLine(0, 0, right, 0);
        p.drawLine(0, 0, 0, bottom);
        p.setPen(m_colorShadow);
        p.drawLine(0, bottom, right, bottom);
        p.drawLine(right, 0, right, bottom);
    }
}

void THyLabel::enterEvent(QEnterEvent* event) {
    m_inside = true;
    // Only a label with a url is repainted on entering or leaving.
    if (!m_url.isEmpty()) update();
    QLabel::enterEvent(event);
}

void THyLabel::leaveEvent(QEvent* event) {
    m_inside = false;
    if (!m_url.isEmpty()) update();
    QLabel::leaveEvent(event);
}

// A left press is consumed and only remembered; the click happens on release.
void THyLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void THyLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // A release outside the label clears the press without emitting clicked or opening the
        // url.
        if (!rect().contains(event->position().toPoint())) return;
        emit clicked();
        if (!m_url.isEmpty()) OpenWithAssociatedProgram(m_url, true);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

// ------------------------------------------------------------ THySpeedButton

THySpeedButton::THySpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    m_color = palette().color(QPalette::Button);
    // The 100 ms default poll; SetTimerInterval changes it.
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &THySpeedButton::TimerTick);
}

void THySpeedButton::SetColor(const QColor& colour) {
    if (m_color == colour) return;
    m_color = colour;
    update();
}

void THySpeedButton::SetTransparent(bool value) {
    if (m_transparent == value) return;
    m_transparent = value;
    update();
}

int THySpeedButton::TimerInterval() const {
    return m_timer->interval();
}

void THySpeedButton::SetTimerInterval(int ms) {
    // Intervals below 1 ms are raised to 1.
    m_timer->setInterval(std::max(ms, 1));
}

void THySpeedButton::SetGroupIndex(int index) {
    m_groupIndex = index;
    // Only a button in a group above 0 can be checked.
    setCheckable(index > 0);
}

bool THySpeedButton::HoverTimerActive() const {
    return m_timer->isActive();
}

void THySpeedButton::PointerEntered() {
    // m_inside blocks a second entry while one is still active, so the callbacks and the counter
    // reset do not repeat.
    if (m_inside) return;
    if (OnMouseEnter) OnMouseEnter(this);
    // With a trigger count, each entry resets the counter, so the next timer ticks can fire
    // triggers again.
    if (m_triggerCount > 0) {
        m_mayTrigger = true;
        if (OnTriggerStart) OnTriggerStart(this, m_mayTrigger);
        m_counter = 0;
    }
    // The timer runs on every visit: it also notices a pointer that left
    // without a leave notification.
    m_timer->start();
    m_inside = true;
}

void THySpeedButton::PointerLeft() {
    m_timer->stop();
    if (OnMouseLeave) OnMouseLeave(this);
    m_inside = false;
}

void THySpeedButton::TimerTick() {
    // The widget under the cursor is polled; when it is no longer this button, the timer stops
    // and, for an enabled button, the leave path runs.
    if (QApplication::widgetAt(QCursor::pos()) != this) {
        m_timer->stop();
        if (isEnabled()) PointerLeft();
        return;
    }
    // Example: trigger count 3 at 100 ms fires on roughly the first three ticks after entering.
    // Later ticks only go on checking whether the pointer left.
    if (!isEnabled() || m_counter >= m_triggerCount) return;
    ++m_counter;
    if (m_simulateClick) {
        // A grouped button that allows all up toggles its checked state on each simulated click.
        if (m_groupIndex > 0 && m_allowAllUp) setChecked(!isChecked());
        emit clicked(isChecked());
    }
    if (OnTimerTrigger && m_mayTrigger) OnTimerTrigger(this);
}

void THySpeedButton::enterEvent(QEnterEvent* event) {
    PointerEntered();
    QToolButton::enterEvent(event);
}

void THySpeedButton::leaveEvent(QEvent* event) {
    // The guard skips a leave that the timer has already handled.
    if (m_inside) PointerLeft();
    QToolButton::leaveEvent(event);
}

void THySpeedButton::paintEvent(QPaintEvent* event) {
    // The custom colour is filled only for a transparent auto-raise button whose colour differs
    // from the palette's Button colour. The tool button then paints over it.
    if (m_transparent && autoRaise() && m_color != palette().color(QPalette::Button)) {
        QPainter p(this);
        p.fillRect(rect(), m_color);
    }
    QToolButton::paintEvent(event);
}

// ------------------------------------------------------------------ THyEdit

THyEdit::THyEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    // The three-pixel frame is drawn around the text area.
    setContentsMargins(3, 3, 3, 3);
    setAttribute(Qt::WA_Hover, true);
    // The width stays as the default; FitHeight below fixes the height to the font height plus 3
    // pixels on each side.
    resize(121, 19);
    TakeParentColor();
    FitHeight();
    Redraw();
}

// Index 0 is the focused colour, 1 the border colour, and any other index the flat colour.
QColor THyEdit::EditColor(int index) const {
    switch (index) {
    case 0:
        return m_colorFocused;
    case 1:
        return m_colorBorder;
    default:
        return m_colorFlat;
    }
}

void THyEdit::SetEditColor(int index, const QColor& colour) {
    switch (index) {
    case 0:
        m_colorFocused = colour;
        break;
    case 1:
        m_colorBorder = colour;
        break;
    default:
        m_colorFlat = colour;
        // An explicitly set flat colour stops following the parent, so later parent palette
        // changes keep it.
        m_parentColor = false;
        break;
    }
    Redraw();
}

void THyEdit::SetParentColor(bool value) {
    // Turning this off keeps the current flat colour as it is.
    m_parentColor = value;
    if (value) {
        TakeParentColor();
        Redraw();
    }
}

void THyEdit::SetAdvColor(int index, int percent) {
    // Index 0 sets the focused lightening and any other index the border darkening. New colours
    // are computed only while advanced colours are on.
    percent = std::clamp(percent, 0, 100);
    (index == 0 ? m_advFocused : m_advBorder) = percent;
    if (m_useAdvColors) {
        ComputeAdvColors();
        Redraw();
    }
}

void THyEdit::SetUseAdvColors(bool value) {
    if (m_useAdvColors == value) return;
    m_useAdvColors = value;
    // Advanced colours are derived from the flat colour, so they switch following the parent on or
    // off together with them.
    m_parentColor = value;
    if (value) TakeParentColor();
    ComputeAdvColors();
    Redraw();
}

void THyEdit::SetUseBottomStyle(bool value) {
    if (m_useBottomStyle == value) return;
    m_useBottomStyle = value;
    Redraw();
}

bool THyEdit::ActiveLook() const {
    // Focus always gives the active look; hovering gives it only outside the bottom style.
    if (hasFocus()) return true;
    return !m_useBottomStyle && m_inside;
}

void THyEdit::ParentColorChanged() {
    if (m_useAdvColors) {
        TakeParentColor();
        ComputeAdvColors();
    } else if (m_parentColor) {
        TakeParentColor();
    }
    Redraw();
}

QColor THyEdit::ParentBackground() const {
    const QWidget* parent = parentWidget();
    // Without a parent, the current flat colour serves as the background.
    if (!parent) return m_colorFlat;
    return parent->palette().color(parent->backgroundRole());
}

void THyEdit::TakeParentColor() {
    if (parentWidget()) m_colorFlat = ParentBackground();
}

void THyEdit::ComputeAdvColors() {
    // When turned off, the focused and border colours keep their last values.
    if (!m_useAdvColors) return;
    m_colorFocused = HyLighten(m_colorFlat, m_advFocused);
    m_colorBorder = HyDarken(m_colorFlat, m_advBorder);
}

void THyEdit::FitHeight() {
    setFixedHeight(fontMetrics().height() + 6);
}

void THyEdit::Redraw() {
    // The text area's background follows the look; set without touching the
    // palette's other roles, which keep following the parent.
    QPalette pal = palette();
    const QColor base = ActiveLook() ? m_colorFocused : m_colorFlat;
    if (pal.color(QPalette::Base) != base) {
        // setPalette raises a PaletteChange. m_inChange lets changeEvent skip it, so that change
        // is not mistaken for a new parent colour.
        m_inChange = true;
        pal.setColor(QPalette::Base, base);
        setPalette(pal);
        m_inChange = false;
    }
    update();
}

void THyEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter p(this);
    QRect r = rect();
    // Three one-pixel rings cover the three-pixel margin. For example, at 121x19 they are the
    // outer edge, then the rings inset by 1 and by 2.
    if (!ActiveLook()) {
        Ring(p, r, m_useBottomStyle ? ParentBackground() : m_colorBorder);
        r.adjust(1, 1, -1, -1);
        Ring(p, r, m_colorFlat);
        r.adjust(1, 1, -1, -1);
        Ring(p, r, m_colorFlat);
        // The bottom style keeps only a bottom line in the border colour, one pixel in from each
        // side; the outer ring takes the parent's background.
        if (m_useBottomStyle && width() > 2) {
            p.setBrush(m_colorBorder);
            p.drawRect(1, height() - 1, width() - 2, 1);
        }
    } else {
        Ring(p, r, m_colorBorder);
        r.adjust(1, 1, -1, -1);
        Ring(p, r, m_colorFocused);
        r.adjust(1, 1, -1, -1);
        Ring(p, r, m_colorFocused);
    }
}

void THyEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    Redraw();
}

void THyEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    Redraw();
}

void THyEdit::enterEvent(QEnterEvent* event) {
    // Hovering counts only while the application has an active window.
    if (QApplication::activeWindow()) m_inside = true;
    Redraw();
    QLineEdit::enterEvent(event);
}

void THyEdit::leaveEvent(QEvent* event) {
    m_inside = false;
    Redraw();
    QLineEdit::leaveEvent(event);
}

void THyEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        FitHeight();
        break;
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
        if (!m_inChange) {
            const QColor before = m_colorFlat;
            // The flat colour is retaken only when it follows the parent, and the advanced colours
            // are recomputed only if it actually changed.
            if (m_parentColor || m_useAdvColors) TakeParentColor();
            if (m_colorFlat != before) ComputeAdvColors();
            Redraw();
        }
        break;
    case QEvent::EnabledChange:
        Redraw();
        break;
    default:
        break;
    }
}
