// Window placement at start and at save, over a table of screens and
// stored settings.

#include "Placement.h"

#include "HyDataTable.h"
#include "Settings.h"

#include <gtest/gtest.h>

namespace {

// Builds the values in the order restoreSize, state, left, top, width, height. The tables use it
// both for what is stored before a call and for what must be there after it. A state of 2 marks a
// maximised window.
TPlacementValues Stored(bool restoreSize, int state, int left, int top, int width, int height) {
    TPlacementValues v;
    v.restoreSize = restoreSize;
    v.state = state;
    v.left = left;
    v.top = top;
    v.width = width;
    v.height = height;
    return v;
}

} // namespace

// Each case passes stored values and a screen size to PlaceAtStart, then checks the rectangle, the
// maximise flag and what the call left in the values. Centring gives half the spare room to each
// side. On 1366 x 768 with the default 720 x 550 that is (1366 - 720) / 2 = 323 and (768 - 550) /
// 2 = 109. On 640 x 480 the spare room is negative, giving -40 and -35.
TEST(Placement, AtStart) {
    struct Case {
        const char* what;
        QSize screen;
        TPlacementValues stored;
        QRect geometry;
        bool maximise;
        TPlacementValues after;
    };
    const QSize wide(1366, 768);
    const Case cases[] = {
        {"first start is centred at the default size", wide, Stored(true, 0, -1, -1, 0, 0),
         QRect(323, 109, 720, 550), false, Stored(true, 0, 323, 109, 720, 550)},
        {"first start on a narrow screen starts partly off it", QSize(640, 480),
         Stored(true, 0, -1, -1, 0, 0), QRect(-40, -35, 720, 550), false,
         Stored(true, 0, -40, -35, 720, 550)},
        {"stored place and size come back", wide, Stored(true, 0, 100, 50, 900, 700),
         QRect(100, 50, 900, 700), false, Stored(true, 0, 100, 50, 900, 700)},
        {"maximised: centred at its stored size, then maximised", wide,
         Stored(true, 2, 0, 0, 720, 550), QRect(323, 109, 720, 550), true,
         Stored(true, 2, 323, 109, 720, 550)},
        {"a position off every screen is used unchanged", wide,
         Stored(true, 0, 3000, 2000, 800, 600), QRect(3000, 2000, 800, 600), false,
         Stored(true, 0, 3000, 2000, 800, 600)},
        {"the top-left corner is kept while sizes are restored", wide,
         Stored(true, 0, 0, 0, 800, 600), QRect(0, 0, 800, 600), false,
         Stored(true, 0, 0, 0, 800, 600)},
        {"without size restore only the position comes back", wide,
         Stored(false, 0, 100, 50, 900, 700), QRect(100, 50, 720, 550), false,
         Stored(false, 0, 100, 50, 900, 700)},
        {"without size restore the maximised state is dropped", wide,
         Stored(false, 2, 100, 50, 900, 700), QRect(100, 50, 720, 550), false,
         Stored(false, 2, 100, 50, 900, 700)},
        {"without size restore the top-left corner means centre", wide,
         Stored(false, 0, 0, 0, 900, 700), QRect(323, 109, 720, 550), false,
         Stored(false, 0, 323, 109, 900, 700)},
        {"damaged sizes give the default size", wide, Stored(true, 0, 10, 20, 0, -5),
         QRect(10, 20, 720, 550), false, Stored(true, 0, 10, 20, 0, -5)},
    };
    for (const Case& c : cases) {
        // PlaceAtStart writes into its first argument, so each case works on a copy. A centred
        // start stores the place it chose, as 323, 109 in the first case. Damaged sizes stay as
        // read, although the window gets the default size.
        TPlacementValues v = c.stored;
        const TStartPlacement p = PlaceAtStart(v, c.screen);
        EXPECT_EQ(p.geometry, c.geometry) << c.what;
        EXPECT_EQ(p.maximise, c.maximise) << c.what;
        EXPECT_EQ(v, c.after) << c.what;
    }
}

// Each case gives the maximised flag, the top-left, the width, the normal height and whether the
// position is known. A maximised window stores state 2 with the default 720 x 550, not the 1366 x
// 768 it reports.
TEST(Placement, AtSave) {
    struct Case {
        const char* what;
        bool maximised;
        QPoint topLeft;
        int width;
        int normalHeight;
        bool positionKnown;
        TPlacementValues after;
    };
    const Case cases[] = {
        {"normal window: place, width and normal height", false, QPoint(40, 60), 900, 640, true,
         Stored(true, 0, 40, 60, 900, 640)},
        {"negative coordinates are stored as 0", false, QPoint(-40, -35), 720, 550, true,
         Stored(true, 0, 0, 0, 720, 550)},
        {"maximised stores the default size and state 2", true, QPoint(0, 0), 1366, 768, true,
         Stored(true, 2, 0, 0, 720, 550)},
        // Native Wayland: the compositor places the window and reports 0,0.
        {"the 0,0 of native Wayland is not saved; the stored place stays", false, QPoint(0, 0),
         900, 640, false, Stored(true, 0, 1, 2, 900, 640)},
        {"maximised on native Wayland: state and default size, the stored place stays", true,
         QPoint(0, 0), 1366, 768, false, Stored(true, 2, 1, 2, 720, 550)},
    };
    for (const Case& c : cases) {
        // Every case starts from 1, 2, 3, 4, so a field the call leaves alone still shows in
        // after. When positionKnown is false, left and top keep 1 and 2.
        TPlacementValues v = Stored(true, 0, 1, 2, 3, 4);
        PlaceAtSave(v, c.maximised, c.topLeft, c.width, c.normalHeight, kDefaultWindowSize,
                    c.positionKnown);
        EXPECT_EQ(v, c.after) << c.what;
    }
}

// Saving while maximised writes state 2 and 720 x 550. The next start therefore centres that size
// at 323, 109 on the same screen and then maximises it. The 100, 100, 900 x 700 stored before does
// not come back.
TEST(Placement, ExitWhileMaximisedReopensCentredAndMaximised) {
    TPlacementValues v = Stored(true, 0, 100, 100, 900, 700);
    PlaceAtSave(v, true, QPoint(0, 0), 1366, 768);
    const TStartPlacement p = PlaceAtStart(v, QSize(1366, 768));
    EXPECT_EQ(p.geometry, QRect(323, 109, 720, 550));
    EXPECT_TRUE(p.maximise);
}

// The settings are text cells in the table's header, indexed by the st constants. A left or top
// that is not a usable number reads as -1. The -1 in the restore cell still reads as restoreSize
// true.
TEST(Placement, SettingsCells) {
    TDataTable settings;
    settings.InitEmpty(10, 50);
    settings.SetHeaderCount(100);
    // Damaged cells read as a window never placed.
    settings.Header(stRestorePlacement).SetText(QStringLiteral("-1"));
    settings.Header(stLeft).SetText(QStringLiteral("abc"));
    settings.Header(stTop).SetText(QStringLiteral("1e9"));
    TPlacementValues v = ReadPlacement(settings);
    EXPECT_TRUE(v.restoreSize);
    EXPECT_EQ(v.left, -1);
    EXPECT_EQ(v.top, -1);
    EXPECT_EQ(v.width, 0); // empty reads as 0

    WritePlacement(settings, Stored(false, 2, -3, 7, 720, 550));
    EXPECT_EQ(settings.Header(stWindowState).Text(), "2");
    EXPECT_EQ(settings.Header(stLeft).Text(), "-3");
    EXPECT_EQ(settings.Header(stTop).Text(), "7");
    EXPECT_EQ(settings.Header(stWidth).Text(), "720");
    EXPECT_EQ(settings.Header(stHeight).Text(), "550");
    // Setting 5 belongs to the options dialog.
    EXPECT_EQ(settings.Header(stRestorePlacement).Text(), "-1");
    // The values read back equal what was written, except restoreSize. It comes from the untouched
    // "-1" restore cell and so reads as true, not the false that was passed in.
    EXPECT_EQ(ReadPlacement(settings), Stored(true, 2, -3, 7, 720, 550));
}
