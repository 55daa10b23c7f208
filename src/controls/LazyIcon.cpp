/*
 * Two QIcon engines that put off their work until an icon is first painted or asked for a pixmap.
 * The rendered engine calls a function with a square side in device pixels, keeps each normal
 * pixmap by that side, and has the application style derive the disabled and selected looks from
 * it. The standard engine resolves a style's standard icon on its first call and hands that call
 * and every later one to it. The two free functions wrap each engine in a QIcon, which takes the
 * engine over.
 */
#include "LazyIcon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace {

// Draws from a function, one pixmap per side, made on first use.
class TRenderedIconEngine : public QIconEngine {
public:
    explicit TRenderedIconEngine(std::function<QPixmap(int)> render) : m_render(std::move(render)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // paint gets a rect in logical pixels, so the size is scaled to device pixels first: a
        // 16x16 rect on a device of ratio 2 asks for side 32, and the ratio set on the pixmap
        // makes drawPixmap fit it back into the rect.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    // pixmap() has no device to ask, so the requested size is taken as device pixels at ratio 1.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        Q_UNUSED(state);
        // A request that is not square uses its shorter side, so 32x24 gives a 24-pixel square; a
        // side of zero or less returns a null pixmap without calling the render function.
        const int side = qMin(size.width(), size.height());
        if (side <= 0) return QPixmap();
        // The cache is keyed by side alone and holds only the normal look, so other modes are
        // derived again from it on each call; a null pixmap from render is stored but looks like a
        // miss, so render runs again next time.
        QPixmap pm = m_drawn.value(side);
        if (pm.isNull()) {
            pm = m_render(side);
            m_drawn.insert(side, pm);
        }
        if (mode != QIcon::Normal && qApp) {
            // Disabled and selected looks as the style makes them for any icon.
            QStyleOption option;
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        // The ratio tells painters the logical size, e.g. a 32-pixel pixmap at scale 2 is drawn as
        // 16 logical pixels.
        if (pm.devicePixelRatio() != scale) pm.setDevicePixelRatio(scale);
        return pm;
    }

    // Matches scaledPixmap, which always makes a square of the shorter side.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TRenderedIconEngine"); }
    // The copy carries the render function and every pixmap already drawn.
    QIconEngine* clone() const override { return new TRenderedIconEngine(*this); }

private:
    std::function<QPixmap(int)> m_render;
    QHash<int, QPixmap> m_drawn;
};

// Looks the style's icon up on first use and hands every call to it.
class TStandardIconEngine : public QIconEngine {
public:
    TStandardIconEngine(QWidget* widget, QStyle::StandardPixmap which)
        : m_widget(widget), m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // QIcon::pixmap with a ratio expects a logical size, so the device size is divided back:
        // 32x32 at scale 2 asks for 16x16; a scale of zero or less passes the size unchanged.
        return Icon().pixmap(scale > 0 ? size / scale : size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("TStandardIconEngine"); }
    QIconEngine* clone() const override { return new TStandardIconEngine(*this); }

private:
    // Resolved once and kept; later style changes are not picked up. The widget is held weakly, so
    // if it is gone before the first call the application style is used, and with no style at all
    // the icon stays empty.
    const QIcon& Icon() {
        if (!m_icon) {
            QStyle* style = m_widget ? m_widget->style() : QApplication::style();
            m_icon = style ? style->standardIcon(m_which) : QIcon();
        }
        return *m_icon;
    }

    QPointer<QWidget> m_widget;
    QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

} // namespace

// The QIcon owns the engine from here; copies of the icon share it, and clone copies it along with
// its cache.
QIcon RenderedIcon(std::function<QPixmap(int pixels)> render) {
    return QIcon(new TRenderedIconEngine(std::move(render)));
}

QIcon LazyStandardIcon(QWidget* widget, QStyle::StandardPixmap which) {
    return QIcon(new TStandardIconEngine(widget, which));
}
