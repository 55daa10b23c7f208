/*
 * Renders the program's SVG resource into square transparent pixmaps. The icon collects one pixmap
 * for each of eight sizes.
 */
#include "ProgramIcon.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap ProgramPixmap(int size, qreal devicePixelRatio) {
    static QSvgRenderer renderer(QStringLiteral(":/icons/Orbalume.svg"));
    // For size 32 at a ratio of 1.5, this gives 48 pixels, drawn at 32 logical pixels.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    renderer.render(&p);
    p.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(ProgramPixmap(size));
    return icon;
}
