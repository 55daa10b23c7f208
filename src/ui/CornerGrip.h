#pragma once
// The 12 x 12 grip in the main window's bottom-right corner ("lblCorner",
// skin element "rightbottomlabel"): dragging it resizes the window by the
// pointer's movement since the press.

#include <QColor>
#include <QLabel>

class TCornerGrip : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor gripColor READ GripColor WRITE SetGripColor)
public:
    explicit TCornerGrip(QWidget* parent = nullptr);

    QColor GripColor() const { return m_gripColor; }
    void SetGripColor(const QColor& colour);
    bool Resizing() const { return m_resizing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_gripColor{150, 150, 160};
    bool m_resizing = false;
    QPoint m_press; // (X0, Y0) in the grip's coordinates
};
