#pragma once
// Audio file information: the technical properties and tags of an MP3, WMA
// or WAV file, read once when a song is added to the library.

#include <QByteArray>
#include <QString>

// One file's information. Bit rates: kbit/s for "MP3", bit/s for "WMA" and
// "WAV". The library keeps format, sample rate, bit rate, duration, channels,
// title, artist, album and track; the rest is read for display and tools.
struct TMusicFileInfo {
    QString fileName;    // not filled by the reader
    QString format;      // "MP3", "WMA" or "WAV"
    qint64 fileSize = 0; // bytes (MP3 and WMA only)
    int sampleRate = 0;  // Hz
    int bitRate = 0;
    int bitsPerSample = 0; // WMA and WAV
    int duration = 0;      // ms
    int channels = 0;      // 1 mono, 2 or more otherwise
    QString title;
    QString artist;
    QString album;
    QString composer;
    QString year;
    QString genre;
    quint8 genreId = 0; // ID3v1 genre number; 0 otherwise
    QString track;
    QString version; // tag or format version
    QString comment;
    QString copyright;
    QString lyrics; // WMA only
};

// Reads the file at `path`, chosen by its extension ignoring case (".mp3",
// ".wma", ".wav"). True when the file was recognised and its properties read;
// on false the tag fields are left empty and the song is not to be added.
// `codePage` is the system's ANSI code page (setting 1) for ID3v1 texts.
bool ReadAudioInfo(const QString& path, TMusicFileInfo& info, int codePage);

// The same reader over bytes in memory; `fileName` only supplies the
// extension. Used by the fuzz target and by tests of damaged files.
bool ReadAudioInfoFromBytes(const QByteArray& bytes, const QString& fileName, TMusicFileInfo& info,
                            int codePage);

// The upper-case extension of a path's file name without its dot ("MP3"),
// empty when the name has no ".".
QString AudioExtension(const QString& path);
