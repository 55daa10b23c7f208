// The title strip and the parts of the main window for each skin's rule.

#include "TitleLayout.h"

#include <gtest/gtest.h>

TEST(TitleLayout, ButtonsPerSkin) {
    struct Case {
        const char* skin;
        int top;
        int close, maximize, minimize, menu; // left edges
    };
    // W = 720: the close button at 720 - 40 - 5 = 675.
    const Case cases[] = {
        // 2-pixel gaps: left = neighbour's left - own width - 2.
        {"Cool", 5, 675, 645, 615, 583},
        // One pixel of overlap: left = neighbour's left - own width + 1.
        {"Dawn", 1, 675, 648, 621, 592},
        {"Charm", 1, 675, 648, 621, 592},
        {"Laconic", 1, 675, 648, 621, 592},
    };
    for (const Case& c : cases) {
        const TTitleLayout l = LayoutTitleStrip(QString::fromLatin1(c.skin), QSize(720, 550));
        EXPECT_EQ(l.btnClose, QRect(c.close, c.top, 40, 19)) << c.skin;
        EXPECT_EQ(l.btnMaximize, QRect(c.maximize, c.top, 28, 19)) << c.skin;
        EXPECT_EQ(l.btnMinimize, QRect(c.minimize, c.top, 28, 19)) << c.skin;
        EXPECT_EQ(l.btnMenu, QRect(c.menu, c.top, 30, 19)) << c.skin;
    }
}

TEST(TitleLayout, PagesAndGripFollowTheWindowSize) {
    for (const QSize size : {QSize(720, 550), QSize(160, 120), QSize(1366, 768)}) {
        const TTitleLayout l = LayoutTitleStrip(QStringLiteral("Dawn"), size);
        EXPECT_EQ(l.pgMain, QRect(6, 27, size.width() - 12, size.height() - 57));
        EXPECT_EQ(l.lblCorner, QRect(size.width() - 14, size.height() - 14, 12, 12));
        EXPECT_EQ(l.image1.size(), QSize(16, 16));
        // The caption ends before the menu button.
        EXPECT_LE(l.lblCaption.right(), l.btnMenu.left());
    }
}
