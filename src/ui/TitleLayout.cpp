/*
 * Computes fixed pixel rectangles for the main window's title strip, page area, footer and corner
 * grip from the window size and skin name. The close button sits 5 pixels from the right edge,
 * each other title button is placed leftward from its neighbour, and the caption's width follows
 * the menu button.
 */
#include "TitleLayout.h"

TTitleLayout LayoutTitleStrip(const QString& skinKey, const QSize& window) {
    const int w = window.width();
    const int h = window.height();
    const bool cool = skinKey == QLatin1String("Cool");
    const int top = cool ? 5 : 1;
    // Left of a button from its right neighbour's left: 2 pixels apart, or
    // overlapping it by one pixel.
    const auto leftOf = [cool](const QRect& neighbour, int width) {
        return cool ? neighbour.left() - width - 2 : neighbour.left() - width + 1;
    };

    TTitleLayout l;
    l.btnClose = QRect(w - 40 - 5, top, 40, 19);
    l.btnMaximize = QRect(leftOf(l.btnClose, 28), top, 28, 19);
    l.btnMinimize = QRect(leftOf(l.btnMaximize, 28), top, 28, 19);
    l.btnMenu = QRect(leftOf(l.btnMinimize, 30), top, 30, 19);
    l.pnlTitle = QRect(1, 1, w - 2, 26);
    l.image1 = QRect(8, 6, 16, 16);
    // For a 600-wide window with a skin other than "Cool": close at 555, maximize 528, minimize
    // 501, menu 472, so the caption is 472 - 6 - 30 = 436 wide.
    l.lblCaption = QRect(30, 4, l.btnMenu.left() - 6 - 30, 20);
    // The page control starts below the title band at 27 and ends where the footer begins, since
    // 27 + (h - 57) = h - 30.
    l.pgMain = QRect(6, 27, w - 12, h - 57);
    l.pnlFooter = QRect(1, h - 30, w - 2, 29);
    l.lblCorner = QRect(w - 14, h - 14, 12, 12);
    return l;
}
