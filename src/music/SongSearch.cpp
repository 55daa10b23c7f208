#include "SongSearch.h"

#include "HyDataTable.h"
#include "MusicLibrary.h"

#include <algorithm>

namespace {

QString CellText(TRow& row, int index) {
    return index < row.CellCount() ? row.Cells(index).Text() : QString();
}

// The joint between title and artist. A query without its characters can
// only match inside the title or inside the artist, so the two are searched
// apart without building the joined text.
bool SpansJoint(const QString& query) {
    return query.contains(u' ') || query.contains(u'-');
}

} // namespace

bool SongMatches(TRow& song, const QString& query) {
    const QString title = CellText(song, scTitle);
    const QString artist = CellText(song, scArtist);
    if (!SpansJoint(query))
        return title.contains(query, Qt::CaseInsensitive) ||
               artist.contains(query, Qt::CaseInsensitive);
    return (title + QStringLiteral(" - ") + artist).contains(query, Qt::CaseInsensitive);
}

TSongHit SearchSongs(TMusicLibrary& library, const std::vector<int>& order, int start,
                     int startRow, const QString& query) {
    if (order.empty() || query.isEmpty()) return {};
    const auto found = std::find(order.begin(), order.end(), start);
    size_t first = 0;
    if (found != order.end()) {
        first = size_t(found - order.begin());
    } else {
        startRow = 0;
    }
    for (size_t k = 0; k < order.size(); ++k) {
        const int category = order[(first + k) % order.size()];
        TDataTable* songs = library.EnsureSongs(category);
        if (!songs) continue;
        for (int r = k == 0 ? std::max(0, startRow) : 0; r < songs->RowCount(); ++r)
            if (SongMatches(*songs->Rows(r), query)) return {category, r};
    }
    return {};
}
