#include "ProgramIcon.h"

#include "LazyIcon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

QPixmap ProgramPixmap(int size, qreal devicePixelRatio) {
    const int pixels = qRound(size * devicePixelRatio);
    // The title strip's sizes were drawn from the SVG when the program was
    // built: the first picture of the window reads their pixels instead.
    if (pixels == 16 || pixels == 32) {
        QFile stored(QStringLiteral(":/icons/Orbalume-%1.argb").arg(pixels));
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        if (stored.open(QIODevice::ReadOnly) && stored.size() == image.sizeInBytes() &&
            stored.read(reinterpret_cast<char*>(image.bits()), image.sizeInBytes()) ==
                image.sizeInBytes()) {
            QPixmap pixmap = QPixmap::fromImage(std::move(image));
            pixmap.setDevicePixelRatio(devicePixelRatio);
            return pixmap;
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
