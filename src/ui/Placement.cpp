/*
 * Turns the stored placement settings into the geometry the main window opens with, and turns the
 * window's state back into settings at save. ReadPlacement fills a TPlacementValues from the
 * header cells of the settings table. PlaceAtStart adjusts those values against the screen and
 * returns a rect and a maximise flag. PlaceAtSave records the state, position and size, and
 * WritePlacement stores them. The values struct is the only state the four functions share.
 */
#include "Placement.h"

#include "HyDataTable.h"
#include "Settings.h"

#include <exception>

namespace {

// Falls back when the header row is too short to hold the cell, or when reading the cell throws.
// For example, cell 21 of a 21-cell row gives the fallback.
int IntegerSetting(const TDataTable& settings, int number, int fallback) {
    if (settings.HeaderRow()->CellCount() <= number) return fallback;
    try {
        return settings.Header(number).AsInteger(); // an empty cell reads as 0
    } catch (const std::exception&) {
        return fallback;
    }
}

// Has the same guard for a short row, but no catch: the value comes straight from StoredBoolean.
bool BooleanSetting(const TDataTable& settings, int number, bool fallback) {
    if (settings.HeaderRow()->CellCount() <= number) return fallback;
    return StoredBoolean(settings.HeaderRow(), number);
}

} // namespace

TStartPlacement PlaceAtStart(TPlacementValues& v, const QSize& screen, const QSize& defaultSize) {
    // Integer division truncates toward zero, as the stored positions expect.
    const auto centredLeft = [&](int width) { return (screen.width() - width) / 2; };
    const auto centredTop = [&](int height) { return (screen.height() - height) / 2; };

    // Both coordinates at -1 is what ReadPlacement gives when the cells are missing. On a
    // 1920x1080 screen with the default size of 720x550, the window is placed at (600, 265).
    if (v.left == -1 && v.top == -1) {
        v.left = centredLeft(defaultSize.width());
        v.top = centredTop(defaultSize.height());
        v.width = defaultSize.width();
        v.height = defaultSize.height();
    }

    TStartPlacement result;
    if (v.restoreSize) {
        // A size that could not have been saved (empty or damaged cells)
        // would give an invisible window: take the default size instead.
        const int width = v.width >= kMinimumWindowWidth ? v.width : defaultSize.width();
        const int height = v.height >= kMinimumWindowHeight ? v.height : defaultSize.height();
        // A maximised window is centred for the size it returns to. With 800x600 on a 1920x1080
        // screen, it is placed at (560, 240).
        if (v.state == 2) {
            v.left = centredLeft(width);
            v.top = centredTop(height);
        }
        result.geometry = QRect(v.left, v.top, width, height);
        result.maximise = v.state == 2;
    } else {
        // In this branch, 0,0 is also taken as unplaced and centred. The stored size is ignored
        // and the default size is always used.
        if (v.left == 0 && v.top == 0) {
            v.left = centredLeft(defaultSize.width());
            v.top = centredTop(defaultSize.height());
        }
        result.geometry = QRect(QPoint(v.left, v.top), defaultSize);
    }
    return result;
}

void PlaceAtSave(TPlacementValues& v, bool maximised, const QPoint& topLeft, int width,
                 int normalHeight, const QSize& defaultSize, bool positionKnown) {
    v.state = maximised ? 2 : 0;
    if (positionKnown) {
        // Negative coordinates are stored as 0.
        v.left = topLeft.x() < 0 ? 0 : topLeft.x();
        v.top = topLeft.y() < 0 ? 0 : topLeft.y();
    }
    // While maximised, the default size is stored, so the next start that restores the size
    // centres a window of the default size.
    if (maximised) {
        v.width = defaultSize.width();
        v.height = defaultSize.height();
    } else {
        v.width = width;
        v.height = normalHeight;
    }
}

TPlacementValues ReadPlacement(const TDataTable& settings) {
    TPlacementValues v;
    v.restoreSize = BooleanSetting(settings, stRestorePlacement, true);
    v.state = IntegerSetting(settings, stWindowState, 0);
    v.left = IntegerSetting(settings, stLeft, -1);
    v.top = IntegerSetting(settings, stTop, -1);
    v.width = IntegerSetting(settings, stWidth, 0);
    v.height = IntegerSetting(settings, stHeight, 0);
    return v;
}

// Setting 5 is not written.
void WritePlacement(TDataTable& settings, const TPlacementValues& v) {
    settings.Header(stWindowState).SetAsInteger(v.state);
    settings.Header(stLeft).SetAsInteger(v.left);
    settings.Header(stTop).SetAsInteger(v.top);
    settings.Header(stWidth).SetAsInteger(v.width);
    settings.Header(stHeight).SetAsInteger(v.height);
}
