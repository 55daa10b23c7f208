#pragma once
// A button of the main window's title strip. Its glyph follows its skin
// element ("menubutton2", "minimizebutton2", "maximizebutton2",
// "restorebutton2", "closebutton2"); the skin's style sheet paints the
// button's background and sets the glyph colours through the properties.

#include <QColor>
#include <QToolButton>

class TTitleButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QColor glyphColor READ GlyphColor WRITE SetGlyphColor)
    Q_PROPERTY(QColor glyphHoverColor READ GlyphHoverColor WRITE SetGlyphHoverColor)
public:
    TTitleButton(const QString& skinElement, QWidget* parent = nullptr);

    QString SkinElement() const { return m_element; }
    // Switches the element; style sheets see it as the property "skinElement".
    void SetSkinElement(const QString& element);

    QColor GlyphColor() const { return m_glyphColor; }
    void SetGlyphColor(const QColor& colour);
    QColor GlyphHoverColor() const { return m_glyphHoverColor; }
    void SetGlyphHoverColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_element;
    QColor m_glyphColor{80, 80, 100};
    QColor m_glyphHoverColor{40, 40, 60};
};
