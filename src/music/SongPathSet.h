#pragma once
// The paths of a song table as a set that ignores the case of ASCII letters,
// the identity rule of songs within a category. Adding many files to a big
// category tests each path against it instead of scanning the table.

#include <QSet>
#include <QString>

class TDataTable;

class TSongPathSet {
public:
    TSongPathSet() = default;
    // The paths (cell 9) of every row of a song table.
    explicit TSongPathSet(const TDataTable& songs);

    bool Contains(const QString& path) const { return m_keys.contains(Key(path)); }
    // False when an equal path was already there.
    bool Insert(const QString& path);
    qsizetype Size() const { return m_keys.size(); }

    // `path` with the ASCII capitals A-Z made small; other characters unchanged.
    static QString Key(const QString& path);

private:
    QSet<QString> m_keys;
};
