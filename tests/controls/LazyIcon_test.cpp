#include "LazyIcon.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class LazyIconTest : public ::testing::Test {
protected:
    void SetUp() override { TestWidgetApp(); }
};

// Each side is drawn once, when it is first asked for, and none up front:
// a window icon or the tray then costs only the sizes they show.
TEST_F(LazyIconTest, RenderedIconDrawsEachSideOnFirstUse) {
    std::vector<int> drawn;
    const QIcon icon = RenderedIcon([&drawn](int pixels) {
        drawn.push_back(pixels);
        QPixmap pm(pixels, pixels);
        pm.fill(QColor(0x20, 0x40, 0x60));
        return pm;
    });
    EXPECT_TRUE(drawn.empty());
    EXPECT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().isEmpty()); // scalable: no fixed sizes

    struct Case {
        QSize asked;
        qreal ratio;
        std::vector<int> drawnAfter;
    };
    const Case cases[] = {
        {QSize(32, 32), 1.0, {32}},
        {QSize(32, 32), 1.0, {32}},     // kept
        {QSize(16, 24), 1.0, {32, 16}}, // square on the shorter side
        {QSize(16, 16), 2.0, {32, 16}}, // 32 device pixels: kept as well
        {QSize(0, 0), 1.0, {32, 16}},   // nothing to draw
    };
    for (const Case& c : cases) {
        const QPixmap pm = icon.pixmap(c.asked, c.ratio);
        EXPECT_EQ(drawn, c.drawnAfter) << c.asked.width() << "x" << c.asked.height();
        if (c.asked.isEmpty()) {
            EXPECT_TRUE(pm.isNull());
            continue;
        }
        const int side = qRound(qMin(c.asked.width(), c.asked.height()) * c.ratio);
        EXPECT_EQ(pm.size(), QSize(side, side));
        EXPECT_EQ(pm.devicePixelRatio(), c.ratio);
        EXPECT_EQ(pm.toImage().pixelColor(0, 0), QColor(0x20, 0x40, 0x60));
    }
    // A disabled look is made from the same drawing, as for any icon.
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    EXPECT_EQ(drawn, (std::vector<int>{32, 16}));
    EXPECT_NE(disabled.pixelColor(0, 0), QColor(0x20, 0x40, 0x60));

    // Painted into a rectangle, it fills it with the side of that rectangle.
    QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(0, 0, 24, 24));
    painter.end();
    EXPECT_EQ(drawn, (std::vector<int>{32, 16, 24}));
    EXPECT_EQ(canvas.pixelColor(23, 23), QColor(0x20, 0x40, 0x60));
}

// The standard icon looked up late is the one the style gives at once.
TEST_F(LazyIconTest, StandardIconMatchesTheStyles) {
    QWidget owner;
    for (QStyle::StandardPixmap which :
         {QStyle::SP_MediaPlay, QStyle::SP_MediaStop, QStyle::SP_TitleBarCloseButton}) {
        const QIcon lazy = LazyStandardIcon(&owner, which);
        const QIcon now = owner.style()->standardIcon(which);
        EXPECT_EQ(lazy.isNull(), now.isNull()) << which;
        EXPECT_EQ(lazy.pixmap(16).toImage(), now.pixmap(16).toImage()) << which;
        EXPECT_EQ(lazy.pixmap(QSize(16, 16), QIcon::Disabled).toImage(),
                  now.pixmap(QSize(16, 16), QIcon::Disabled).toImage())
            << which;
    }
}

} // namespace
