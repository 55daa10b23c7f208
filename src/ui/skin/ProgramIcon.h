#pragma once
// The program's icon, drawn from its SVG source ":/icons/Orbalume.svg".

#include <QIcon>
#include <QPixmap>

// The icon at any size, each drawn when it is first wanted.
QIcon ProgramIcon();
// The icon as a square picture of `size` device-independent pixels.
QPixmap ProgramPixmap(int size, qreal devicePixelRatio = 1.0);
