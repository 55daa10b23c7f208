#include "ProgramIcon.h"

#include "LazyIcon.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap ProgramPixmap(int size, qreal devicePixelRatio) {
    const int pixels = qRound(size * devicePixelRatio);
    // The title strip's sizes were drawn from the SVG when the program was
    // built: the first picture of the window reads them instead.
    if (pixels == 16 || pixels == 32) {
        QPixmap stored(QStringLiteral(":/icons/%1x%1/Orbalume.png").arg(pixels));
        if (!stored.isNull()) {
            stored.setDevicePixelRatio(devicePixelRatio);
            return stored;
        }
    }
    static QSvgRenderer renderer(QStringLiteral(":/icons/Orbalume.svg"));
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
