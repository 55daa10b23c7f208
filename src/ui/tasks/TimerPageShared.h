#pragma once
// What the parts of the task page share (TimerForm.cpp, TimerEditor.cpp,
// TimerList.cpp, TimerPass.cpp, TimerTaskActions.cpp): the cells of the
// task settings and of the skin it uses, and small readers of rows and
// widgets. Only these files include it.

#include "HyAccessibility.h"
#include "HyDataTable.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace TimerPage {

// Task settings written by the page.
constexpr int kSetSortColumn = 2;
constexpr int kSetSortFlags = 3;
constexpr int kSetMusicNoticeOff = 6;
constexpr int kSetColumnWidths = 8;

// Skin colour cells of the list.
constexpr int kSkinListBack = 4;
constexpr int kSkinListText = 5;
constexpr int kSkinCurrentBack = 6;
constexpr int kSkinCurrentText = 7;
constexpr int kSkinListLines = 8;
constexpr int kSkinSortArrow = 9;

constexpr int kMaxContentLength = 200;
// The play-time controls sit this far below the effects in the design and
// are moved up onto them, since a music task never shows effects.
constexpr int kPlayTimeLift = 180;

inline int CellInt(TRow& row, int column) {
    if (column >= row.CellCount()) return 0;
    bool ok = false;
    const int value = row.Cells(column).Text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The widget is not explicitly hidden (it shows whenever the page does).
inline bool Shown(const QWidget* widget) {
    return !widget->isHidden();
}

// The caption without a trailing colon, ASCII or full-width.
inline QString WithoutColon(QString caption) {
    caption = StripMnemonic(caption);
    while (caption.endsWith(u':') || caption.endsWith(u'\uFF1A')) caption.chop(1);
    return caption;
}

} // namespace TimerPage
