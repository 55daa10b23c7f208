// key=value form of TMusicFileInfo.

#include "AudioInfoText.h"

#include "HyAudio.h"
#include "HySysUtils.h"

// Builds the record in the fixed order of the array, one "key=value\n" line per entry. Numbers are
// written in decimal by QString::number, so a field never read shows as 0, and an empty string
// gives a bare "key=" line.
QString AudioInfoText(const TMusicFileInfo& info) {
    const std::pair<const char*, QString> fields[] = {
        {"format", info.format},
        {"file_size", QString::number(info.fileSize)},
        {"sample_rate", QString::number(info.sampleRate)},
        {"bit_rate", QString::number(info.bitRate)},
        {"bits_per_sample", QString::number(info.bitsPerSample)},
        {"duration_ms", QString::number(info.duration)},
        {"channels", QString::number(info.channels)},
        {"title", info.title},
        {"artist", info.artist},
        {"album", info.album},
        {"composer", info.composer},
        {"year", info.year},
        {"genre", info.genre},
        {"genre_id", QString::number(info.genreId)},
        {"track", info.track},
        {"version", info.version},
        {"comment", info.comment},
        {"copyright", info.copyright},
        {"lyrics", info.lyrics},
    };
    QString text;
    for (const auto& [key, value] : fields) {
        text += QLatin1String(key);
        text += u'=';
        // Only values go through EscapeText; keys are plain ASCII literals written as they stand.
        text += EscapeText(value);
        text += u'\n';
    }
    return text;
}
