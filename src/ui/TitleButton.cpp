/*
 * Draws a title-strip button's glyph with a pen on top of the panel the style draws. The skin
 * element is exposed as a property so the style sheet can select on it, and the glyph colours can
 * be set from that style sheet. The glyph is chosen by the element name at each paint; other names
 * get only the panel.
 */
#include "TitleButton.h"

#include <QPainter>
#include <QStyle>

#include <cmath>

TTitleButton::TTitleButton(const QString& skinElement, QWidget* parent) : QToolButton(parent) {
    // The button never takes keyboard focus, so clicking it leaves focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    SetSkinElement(skinElement);
}

void TTitleButton::SetSkinElement(const QString& element) {
    // Setting the same element again skips the costly repolish.
    if (m_element == element) return;
    m_element = element;
    setProperty("skinElement", element);
    // Style sheets select on the property: let them see the new value.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void TTitleButton::SetGlyphColor(const QColor& colour) {
    m_glyphColor = colour;
    update();
}

void TTitleButton::SetGlyphHoverColor(const QColor& colour) {
    m_glyphHoverColor = colour;
    update();
}

void TTitleButton::paintEvent(QPaintEvent* event) {
    // The panel (and any text or icon) as the style draws it, then the glyph.
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The darker hover colour is used while the mouse is over the button or it is pressed.
    QPen pen(underMouse() || isDown() ? m_glyphHoverColor : m_glyphColor);
    pen.setWidthF(1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A 10 x 10 box in the middle, on half pixels so that lines stay sharp.
    const QPointF c(width() / 2.0, height() / 2.0);
    // For a button 30 wide, c.x is 15 and x is 10.5, so the glyph runs from 10.5 to 19.5.
    const qreal x = std::floor(c.x()) - 4.5;
    const qreal y = std::floor(c.y()) - 4.5;
    if (m_element == QLatin1String("menubutton2")) {
        // Three bars at y+1, y+4.5 and y+8; the lowest sits where the minimize bar does.
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(x, y + 1 + i * 3.5), QPointF(x + 9, y + 1 + i * 3.5));
    } else if (m_element == QLatin1String("minimizebutton2")) {
        p.drawLine(QPointF(x, y + 8), QPointF(x + 9, y + 8));
    } else if (m_element == QLatin1String("maximizebutton2")) {
        p.drawRect(QRectF(x, y, 9, 9));
    } else if (m_element == QLatin1String("restorebutton2")) {
        // The front square sits low and left; the polyline draws only the visible top and right
        // edges of the square behind it, ending at the front square's right edge.
        p.drawRect(QRectF(x, y + 2.5, 6.5, 6.5));
        p.drawPolyline(QPolygonF{QPointF(x + 2.5, y + 2.5), QPointF(x + 2.5, y), QPointF(x + 9, y),
                                 QPointF(x + 9, y + 6.5), QPointF(x + 6.5, y + 6.5)});
    } else if (m_element == QLatin1String("closebutton2")) {
        p.drawLine(QPointF(x, y), QPointF(x + 9, y + 9));
        p.drawLine(QPointF(x + 9, y), QPointF(x, y + 9));
    }
}
