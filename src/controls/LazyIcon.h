#pragma once
// Icons made when they are first drawn rather than when they are set: the
// start-up sets many icons that are only painted once their page or window
// is shown, if ever.

#include <QIcon>
#include <QPixmap>
#include <QStyle>

#include <functional>

class QWidget;

// An icon whose pixmaps come from `render`, called with the side in device
// pixels the first time each size is wanted (and kept). The icon is
// scalable: it lists no fixed sizes.
QIcon RenderedIcon(std::function<QPixmap(int pixels)> render);

// The standard icon `which` of `widget`'s style, looked up when it is first
// drawn.
QIcon LazyStandardIcon(QWidget* widget, QStyle::StandardPixmap which);
