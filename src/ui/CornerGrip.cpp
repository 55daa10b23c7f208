/*
 * A label that paints its own grip dots in gripColor and turns a left-button drag into a resize of
 * its top-level window. A press records the pointer position and sets m_resizing, each move
 * resizes by the offset from that point, and a release clears the flag. Events from other buttons,
 * and moves without a press, go to QLabel.
 */
#include "CornerGrip.h"

#include <QMouseEvent>
#include <QPainter>

TCornerGrip::TCornerGrip(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("lblCorner"));
    setProperty("skinElement", QStringLiteral("rightbottomlabel"));
    setCursor(Qt::SizeFDiagCursor);
    resize(12, 12);
}

void TCornerGrip::SetGripColor(const QColor& colour) {
    m_gripColor = colour;
    update();
}

void TCornerGrip::paintEvent(QPaintEvent*) {
    // Six dots in a triangle towards the corner.
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(m_gripColor);
    for (int row = 0; row < 3; ++row)
        for (int col = 2 - row; col < 3; ++col) p.drawRect(2 + col * 3, 2 + row * 3, 2, 2);
}

void TCornerGrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    m_resizing = true;
    m_press = event->position().toPoint();
    event->accept();
}

void TCornerGrip::mouseMoveEvent(QMouseEvent* event) {
    if (!m_resizing) return QLabel::mouseMoveEvent(event);
    QWidget* w = window();
    // A maximized window is left as it is, but the drag state stays set until the button is
    // released.
    if (w->isMaximized()) return;
    const QPoint at = event->position().toPoint();
    // The grip moves with the corner, so each move adds the pointer's offset
    // from the press point.
    w->resize(w->width() + at.x() - m_press.x(), w->height() + at.y() - m_press.y());
    event->accept();
}

void TCornerGrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    m_resizing = false;
    event->accept();
}
