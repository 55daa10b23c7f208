#include "SongSearch.h"

#include "HyDataTable.h"
#include "MusicLibrary.h"
#include "TableCells.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace {

// The joint between title and artist. A query without its characters can
// only match inside the title or inside the artist, so the two are searched
// apart without building the joined text.
bool SpansJoint(const QString& query) {
    return query.contains(u' ') || query.contains(u'-');
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool ContainsAsciiNoCase(const char* hay, qsizetype n, const QByteArray& needle) {
    const qsizetype m = needle.size();
    if (m == 0) return true;
    const char first = needle[0];
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (AsciiLower(hay[i]) != first) continue;
        qsizetype k = 1;
        while (k < m && AsciiLower(hay[i + k]) == needle[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

// The byte range of a cell in a row's stored text (cells joined by ",").
bool StoredCell(const QByteArray& data, int index, qsizetype& begin, qsizetype& end) {
    begin = 0;
    for (int i = 0; i < index; ++i) {
        const qsizetype comma = data.indexOf(',', begin);
        if (comma < 0) return false;
        begin = comma + 1;
    }
    end = data.indexOf(',', begin);
    if (end < 0) end = data.size();
    return true;
}

// Characters outside ASCII whose case folding is an ASCII letter (KELVIN
// SIGN, LATIN SMALL LETTER LONG S): a text holding them takes the slow path.
bool HasAsciiFolding(const char* text, qsizetype n) {
    const QByteArrayView view(text, n);
    return view.contains(QByteArrayView("\xE2\x84\xAA")) ||
           view.contains(QByteArrayView("\xC5\xBF"));
}

} // namespace

TSongQuery::TSongQuery(const QString& text) : m_text(text), m_spansJoint(SpansJoint(text)) {
    m_ascii = !text.isEmpty();
    for (QChar c : text)
        if (c.unicode() >= 0x80 || c == u',' || c == u'|') m_ascii = false;
    if (m_ascii) m_needle = text.toLatin1().toLower();
}

bool TSongQuery::Matches(TRow& song) const {
    if (!m_ascii) return SongMatches(song, m_text);
    // An ASCII query is looked for in the stored UTF-8 bytes themselves:
    // ASCII bytes never occur inside the bytes of other characters.
    const QByteArray& data = song.StoredUtf8();
    qsizetype tb = 0, te = 0, ab = 0, ae = 0;
    if (!StoredCell(data, scTitle, tb, te) || !StoredCell(data, scArtist, ab, ae) ||
        HasAsciiFolding(data.constData() + tb, ae - tb))
        return SongMatches(song, m_text);
    const char* d = data.constData();
    if (ContainsAsciiNoCase(d + tb, te - tb, m_needle) ||
        ContainsAsciiNoCase(d + ab, ae - ab, m_needle))
        return true;
    if (!m_spansJoint) return false;
    // Across the joint: the end of the title, " - ", the start of the artist.
    const qsizetype keep = m_needle.size() - 1;
    const qsizetype tail = std::min(keep, te - tb);
    const qsizetype head = std::min(keep, ae - ab);
    QVarLengthArray<char, 256> joint(tail + 3 + head);
    std::memcpy(joint.data(), d + te - tail, size_t(tail));
    std::memcpy(joint.data() + tail, " - ", 3);
    std::memcpy(joint.data() + tail + 3, d + ab, size_t(head));
    return ContainsAsciiNoCase(joint.constData(), joint.size(), m_needle);
}

bool SongMatches(TRow& song, const QString& query) {
    const QString title = CellText(song, scTitle);
    const QString artist = CellText(song, scArtist);
    if (!SpansJoint(query))
        return title.contains(query, Qt::CaseInsensitive) ||
               artist.contains(query, Qt::CaseInsensitive);
    return (title + QStringLiteral(" - ") + artist).contains(query, Qt::CaseInsensitive);
}

TSongHit SearchSongs(TMusicLibrary& library, const std::vector<int>& order, int start, int startRow,
                     const QString& query) {
    if (order.empty() || query.isEmpty()) return {};
    const TSongQuery matcher(query);
    const auto found = std::find(order.begin(), order.end(), start);
    size_t first = 0;
    if (found != order.end()) {
        first = size_t(found - order.begin());
    } else {
        startRow = 0;
    }
    // Song tables not loaded yet are read a few categories ahead at once.
    constexpr size_t kPreload = 8;
    for (size_t k = 0; k < order.size(); ++k) {
        const int category = order[(first + k) % order.size()];
        if (!library.LoadedSongs(category)) {
            std::vector<int> ahead;
            for (size_t j = k; j < order.size() && ahead.size() < kPreload; ++j)
                ahead.push_back(order[(first + j) % order.size()]);
            library.PreloadSongs(ahead);
        }
        TDataTable* songs = library.EnsureSongs(category);
        if (!songs) continue;
        for (int r = k == 0 ? std::max(0, startRow) : 0; r < songs->RowCount(); ++r)
            if (matcher.Matches(*songs->Rows(r))) return {category, r};
    }
    return {};
}
