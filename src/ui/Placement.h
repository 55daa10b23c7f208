#pragma once
// Where the main window opens and what is remembered of it: the placement
// rules at start and at save over the placement settings (5 and 20 to 24),
// free of widgets so that they run against any screen size.

#include <QPoint>
#include <QRect>
#include <QSize>

class TDataTable;

// Settings 5 and 20 to 24 as numbers.
struct TPlacementValues {
    bool restoreSize = true; // setting 5
    int state = 0;           // setting 20: 0 normal, 2 maximised
    int left = -1;           // setting 21; -1 with top -1: never placed
    int top = -1;            // setting 22
    int width = 0;           // setting 23
    int height = 0;          // setting 24
    bool operator==(const TPlacementValues&) const = default;
};

struct TStartPlacement {
    QRect geometry;        // the normal geometry the window takes first
    bool maximise = false; // then maximise it
};

// The default size of the window, and its smallest width.
constexpr QSize kDefaultWindowSize{720, 550};
constexpr int kMinimumWindowWidth = 160;
constexpr int kMinimumWindowHeight = 120;

// Placement at start on a primary screen of `screen` size. Updates the values
// the rules change (left, top, and width and height at the first start); a
// stored position is used unchanged, also when it lies off the screen.
TStartPlacement PlaceAtStart(TPlacementValues& values, const QSize& screen,
                             const QSize& defaultSize = kDefaultWindowSize);

// Placement at save: state, position (negative coordinates as 0), and the
// size (the default size while maximised, else width and the normal height).
// Without `positionKnown` (native Wayland, where the compositor places the
// window and the position read back is always 0,0) the stored position is
// kept.
void PlaceAtSave(TPlacementValues& values, bool maximised, const QPoint& topLeft, int width,
                 int normalHeight, const QSize& defaultSize = kDefaultWindowSize,
                 bool positionKnown = true);

// The values from the settings table; an empty cell reads as 0 (false), a
// cell that is not a number as the value of a window never placed.
TPlacementValues ReadPlacement(const TDataTable& settings);
// Writes settings 20 to 24 (setting 5 belongs to the options dialog).
void WritePlacement(TDataTable& settings, const TPlacementValues& values);
