// ASCII-case-insensitive path set.

#include "SongPathSet.h"

#include "HyDataTable.h"
#include "MusicLibrary.h"

TSongPathSet::TSongPathSet(const TDataTable& songs) {
    m_keys.reserve(songs.RowCount());
    for (int i = 0; i < songs.RowCount(); ++i) {
        TRow* row = songs.Rows(i);
        // Rows too short to hold a path cell are skipped rather than added under an empty key.
        if (row->CellCount() > scPath) m_keys.insert(Key(row->Cells(scPath).Text()));
    }
}

bool TSongPathSet::Insert(const QString& path) {
    const qsizetype before = m_keys.size();
    m_keys.insert(Key(path));
    // QSet ignores duplicates, so an unchanged size means an equal key was already there.
    return m_keys.size() != before;
}

QString TSongPathSet::Key(const QString& path) {
    QString key = path;
    // Only touch the string (and detach it) when it holds a capital.
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key.at(i).unicode();
        // Only A to Z shift, by 32: "/Music/É.mp3" becomes "/music/É.mp3", with É untouched.
        if (c >= u'A' && c <= u'Z') key[i] = QChar(c + (u'a' - u'A'));
    }
    return key;
}
