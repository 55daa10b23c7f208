#pragma once
// Reader of the header objects of an Advanced Systems Format (WMA) file: the
// File Properties, audio Stream Properties, Header Extension, Content
// Description, Extended Content Description and Stream Bitrate Properties
// objects, with the validity rules the music library applies.

#include <QByteArray>
#include <QString>

class QIODevice;

struct TAsfInfo {
    qint64 fileSize = 0; // bytes of the whole file
    int sampleRate = 0;
    int bitRate = 0; // bit/s
    int bitsPerSample = 0;
    int durationMs = 0; // play duration less the preroll
    int channels = 0;
    // Content Description
    QString title;
    QString author;
    QString copyright;
    QString description;
    // Extended Content Description attributes, names compared ignoring case
    QString album;       // WM/AlbumTitle
    QString trackNumber; // WM/TrackNumber
    QString year;        // WM/Year
    QString genre;       // WM/Genre
    QString composer;    // WM/Composer
    QString lyrics;      // WM/Lyrics
    QString sdkVersion;  // WMFSDKVersion
};

// Headers larger than this are refused rather than read into memory.
constexpr qint64 kAsfMaxHeaderSize = 64 * 1024 * 1024;

// Parses the bytes of a Header object (from its GUID on). True when it holds
// a File Properties object, an audio Stream Properties object and a Header
// Extension object, and the audio has 1 to 6 channels, 8000 to 96000 Hz and 8
// to 32 bits per sample. `info.fileSize` is left alone.
bool ParseAsfHeader(const QByteArray& header, TAsfInfo& info);

// Reads the file on `device` from its start: the Header object, which the
// Data object must follow directly, then ParseAsfHeader.
bool ReadAsf(QIODevice& device, TAsfInfo& info);
