/*
 * Builds, in memory, the table texts the storage benchmarks load, and the column set that marks
 * their text columns. Each text starts with a header enclosed in '#' characters, followed by rows
 * separated by '|' and cells separated by ','. The cell values come from the row number, so every
 * call returns the same bytes.
 */
#pragma once
// Tables of realistic shape for the storage benchmarks.

#include "HyDataTable.h"

#include <QString>

// 50,000 rows of 20 cells, four of them text columns (1, 5, 9, 13): about
// 8 MB of table text.
inline TColumnSet LargeTextColumns() {
    return HyColumns({1, 5, 9, 13});
}

inline QByteArray LargeTableText() {
    // The reserve covers the whole text up front, so appending about 8 MB does not keep regrowing
    // the buffer.
    QByteArray text = "#50000,3,,,,,,,,#";
    text.reserve(8'500'000);
    for (int r = 0; r < 50000; ++r) {
        // '|' goes only between rows and ',' only between cells, so each row holds exactly 20
        // cells and the text never ends with a separator.
        if (r > 0) text.append('|');
        for (int c = 0; c < 20; ++c) {
            if (c > 0) text.append(',');
            switch (c) {
            case 1:
                // The artist number cycles through 97 values, for example row 100 gives "Artist
                // 3/Track 100.mp3".
                text.append("/home/user/Music/Artist ").append(QByteArray::number(r % 97));
                text.append("/Track ").append(QByteArray::number(r)).append(".mp3");
                break;
            case 5:
                // Non-ASCII title text, so the text cells hold multi-byte UTF-8.
                text.append(QString::fromUtf8("歌曲标题 ").toUtf8()).append(QByteArray::number(r));
                break;
            case 9:
                text.append("Album\x1a Vol. ").append(QByteArray::number(r % 13));
                break;
            case 13:
                text.append("2026/12/13 08:00:00");
                break;
            default:
                // The number cells are (r*31 + c*7) % 10000; for r = 2 and c = 3 that is 62 + 21 =
                // 83.
                text.append(QByteArray::number((r * 31 + c * 7) % 10000));
            }
        }
    }
    return text;
}

// 10,000 task rows of 25 cells, text columns 7 and 12.
inline QByteArray TaskTableText() {
    QByteArray text = "#,,,10000,2026/12/01 09:00:00,,,,,10#";
    for (int r = 0; r < 10000; ++r) {
        if (r > 0) text.append('|');
        // The appends below write cells 0 to 24 of a task row; cell 7 is the reminder text and
        // cell 12 is left empty.
        text.append(QByteArray::number(r % 10)).append(",2026/12/13 08:00:00,,");
        text.append(QByteArray::number(r % 6)).append(",3,,2026/12/13 08:00:00,");
        // Cell 7 holds a 0x1a byte and a newline inside its text.
        text.append("Reminder number ").append(QByteArray::number(r)).append("\x1a please\n check");
        text.append(",10,0,86400,14400,,,,,0,0,");
        text.append(QByteArray::number(r + 1)).append(",,,,,,");
    }
    return text;
}
