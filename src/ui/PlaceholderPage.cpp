/*
 * A focusable page that shows only a centred, enlarged caption and carries a page code. The
 * caption also serves as the accessible name, and SetCaption keeps the two in step.
 */
#include "PlaceholderPage.h"

#include <QLabel>
#include <QVBoxLayout>

TPlaceholderPage::TPlaceholderPage(int pageCode, const QString& caption, QWidget* parent)
    : QWidget(parent), m_pageCode(pageCode), m_caption(new QLabel(caption, this)) {
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    // The page takes the focus: a reader names it by its caption.
    setAccessibleName(caption);
    m_caption->setAlignment(Qt::AlignCenter);
    QFont font = m_caption->font();
    // Scaled by 1.6 in whichever unit the font uses: a 10-pixel font becomes 16 pixels, and a
    // 9-point font becomes 14.4 points.
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 8 / 5);
    else
        font.setPointSizeF(font.pointSizeF() * 1.6);
    m_caption->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
}

void TPlaceholderPage::FocusList() {
    // Focusing the list means focusing the page itself, because the page holds no list.
    setFocus(Qt::OtherFocusReason);
}

void TPlaceholderPage::SetCaption(const QString& caption) {
    m_caption->setText(caption);
    setAccessibleName(caption);
}
