#include "ProgramIcon.h"

#include "LazyIcon.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap ProgramPixmap(int size, qreal devicePixelRatio) {
    static QSvgRenderer renderer(QStringLiteral(":/icons/Orbalume.svg"));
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
    // Drawn from the SVG at each size the first time that size is asked for
    // (a window's icon, the tray, the about box), not at every size up front.
    return RenderedIcon([](int pixels) { return ProgramPixmap(pixels); });
}
