#pragma once
// The music page's settings: cell k of row 5 of the settings table is music
// setting k. The first-run defaults are written by the settings store.

// Cells of the music settings row.
enum TMusicSetting : int {
    msLastFolder = 1,    // folder last used by the add-file dialog
    msPlayMode = 2,      // 0 single, 1 in order, 2 random (default 1)
    msRepeat = 3,        // bool (default true)
    msVolume = 4,        // 0 to 100 (default 55)
    msCategoryWidth = 6, // width of the category pane in pixels (default 190)
    msColumnWidths = 8,  // song-list column widths in percent joined by "." ("60.28.0")
};

// Play modes of music setting 2.
enum TPlayMode : int { pmSingle = 0, pmInOrder = 1, pmRandom = 2 };
