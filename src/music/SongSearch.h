#pragma once
// The music page's search: looks for a text in "title - artist" of every
// song, ignoring case, category by category in the tree's depth-first order.

#include <QByteArray>
#include <QString>

#include <vector>

class TMusicLibrary;
class TRow;

struct TSongHit {
    int category = -1;
    int row = -1;
};

// True when `query` occurs in title + " - " + artist, ignoring case.
bool SongMatches(TRow& song, const QString& query);

// The same test prepared once for many songs: a query of ASCII characters
// is looked for in the stored bytes without decoding the texts.
class TSongQuery {
public:
    explicit TSongQuery(const QString& text);
    bool Matches(TRow& song) const;

private:
    QString m_text;
    QByteArray m_needle; // the ASCII query in small letters
    bool m_ascii = false;
    bool m_spansJoint = false;
};

// Searches from row `startRow` of category `start`, then the following
// categories of `order` from their row 0, wrapping after the last category
// to the first; each category is visited once, so the rows of the starting
// category before `startRow` are not searched. A start that is not in
// `order` begins at its first category. Song tables are loaded as needed.
// Returns the first hit; category -1 when there is none.
TSongHit SearchSongs(TMusicLibrary& library, const std::vector<int>& order, int start, int startRow,
                     const QString& query);
