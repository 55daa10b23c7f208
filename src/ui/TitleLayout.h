#pragma once
// Geometry of the main window's parts for a window size and skin: the title
// strip with its icon, caption and four buttons, the page control, the
// footer and the corner grip.

#include <QRect>
#include <QSize>
#include <QString>

struct TTitleLayout {
    QRect pnlTitle;    // band behind the title strip
    QRect image1;      // program icon, 16 x 16
    QRect lblCaption;  // window caption, from the icon to the menu button
    QRect btnMenu;     // 30 x 19
    QRect btnMinimize; // 28 x 19
    QRect btnMaximize; // 28 x 19
    QRect btnClose;    // 40 x 19
    QRect pgMain;      // page control at 6, 27
    QRect pnlFooter;   // band below the page control
    QRect lblCorner;   // 12 x 12 grip, 2 pixels from the right and bottom edges
};

// The layout for a window of `window` size. The "Cool" skin spaces its title
// buttons 2 pixels apart at top 5; every other skin lets them overlap by one
// pixel at top 1.
TTitleLayout LayoutTitleStrip(const QString& skinKey, const QSize& window);
