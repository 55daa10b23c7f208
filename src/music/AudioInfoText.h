#pragma once
// The audio information record as "key=value" lines, one per field, for the
// audio-info command of the table tool and for scripts that inspect files.

#include <QString>

struct TMusicFileInfo;

// The lines format, file_size, sample_rate, bit_rate, bits_per_sample,
// duration_ms, channels, title, artist, album, composer, year, genre,
// genre_id, track, version, comment, copyright, lyrics, each ended by "\n".
// In values "\" is written "\\", a line feed "\n", a carriage return "\r"
// and a tab "\t", so that every field stays on its line.
QString AudioInfoText(const TMusicFileInfo& info);
