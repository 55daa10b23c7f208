#include "TaskSongs.h"

#include "HyDataTable.h"
#include "MusicLibrary.h"
#include "TableCells.h"

// Finds the song a task names. Text that parses as a category/row position is taken as that row,
// if that category's songs load and the row is in range. Otherwise the trimmed text is compared
// case-insensitively with every title, category by category and row by row, and the first match is
// returned with its stored title. Empty text or no match gives nothing.
std::optional<TSongRef> FindLibrarySong(TMusicLibrary& library, const QString& text) {
    const auto titleOf = [](TDataTable& songs, int row) {
        return CellText(songs.Rows(row), scTitle);
    };
    if (const std::optional<TSongRef> position = SongByPosition(text)) {
        TDataTable* songs = library.EnsureSongs(position->category);
        if (!songs || position->row < 0 || position->row >= songs->RowCount()) return std::nullopt;
        return TSongRef{position->category, position->row, titleOf(*songs, position->row)};
    }
    const QString title = text.trimmed();
    if (title.isEmpty()) return std::nullopt;
    for (int category = 0; category < library.CategoryCount(); ++category) {
        TDataTable* songs = library.EnsureSongs(category);
        if (!songs) continue;
        for (int row = 0; row < songs->RowCount(); ++row)
            if (titleOf(*songs, row).compare(title, Qt::CaseInsensitive) == 0)
                return TSongRef{category, row, titleOf(*songs, row)};
    }
    return std::nullopt;
}
