#pragma once
// The skins: each is a Qt style sheet stored as a ".skn" file, the zlib
// stream (RFC 1950) of its UTF-8 text. "Dawn" is built into the program; the
// others are read from "Skin/<key>.skn" in the program folder. A sheet may
// name colours of its row of the skins table as @cN@ (cell N), so that the
// colours the options dialog edits reach the look too.

#include <QColor>
#include <QString>

#include <optional>

class QByteArray;
class TDataTable;
class TRow;

// The skin that is always there.
inline const QString kBuiltInSkin = QStringLiteral("Dawn");

// Largest style sheet a skin file may unpack to; a larger or damaged file
// is refused rather than read.
constexpr qsizetype kMaxSkinSheetBytes = 4 * 1024 * 1024;

// The style sheet of a ".skn" file's bytes, or nothing when they are not a
// complete zlib stream of UTF-8 text within the size limit.
std::optional<QString> DecodeSkin(const QByteArray& skn);
// The ".skn" bytes of a style sheet (level 9).
QByteArray EncodeSkin(const QString& styleSheet);

// Program folder + "Skin/" + key + ".skn".
QString SkinFilePath(const QString& programFolder, const QString& key);
// "Dawn" always; another key when its file exists in the program folder.
bool SkinAvailable(const QString& programFolder, const QString& key);
// The skin's style sheet: the built-in one for "Dawn", else the file's.
// Nothing when the file is missing or damaged.
std::optional<QString> ReadSkinSheet(const QString& programFolder, const QString& key);

// Row of `key` in column 0 of the skins table, -1 when absent.
int SkinRowIndex(const TDataTable& skins, const QString& key);
// Cell `cell` of a skin row as a colour (the cell holds a Windows colour
// value 0x00BBGGRR in decimal); invalid when empty or not such a value.
QColor SkinColour(const TRow& row, int cell);
// The sheet with every @cN@ replaced by the colour of cell N ("#rrggbb", or
// "transparent" for a cell without a colour).
QString ExpandSkinColours(const QString& styleSheet, const TRow& row);
