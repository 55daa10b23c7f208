// Feeds arbitrary bytes to every reader of audio files: the ASF header
// parser and file reader, the canonical WAV header reader, the MPEG VBR
// header parser, the whole audio information reader for each extension and
// the ANSI code page decoder. The first byte picks the reader.

#include "AnsiText.h"
#include "AsfReader.h"
#include "AudioInfoText.h"
#include "HyAudio.h"
#include "HyFileUtils.h"
#include "MpegVbrHeader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 9;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (mode) {
    case 0: {
        TAsfInfo info;
        (void)ParseAsfHeader(bytes, info);
        break;
    }
    case 1: {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TAsfInfo info;
        (void)ReadAsf(buffer, info);
        break;
    }
    case 2:
        (void)ParseWavHeader(bytes);
        break;
    case 3: {
        const int flags = bytes.isEmpty() ? 0 : uchar(bytes[0]);
        (void)ParseMpegVbrHeader(bytes, flags & 1, flags & 2, flags & 4);
        break;
    }
    case 4:
    case 5:
    case 6: {
        static const char* const names[] = {"fuzz.mp3", "fuzz.wma", "fuzz.wav"};
        TMusicFileInfo info;
        if (ReadAudioInfoFromBytes(bytes, QString::fromLatin1(names[mode - 4]), info, 936))
            (void)AudioInfoText(info);
        break;
    }
    case 7: {
        // An MP3 made of an ID3v1 tag behind the input, in every code page.
        static const int pages[] = {936, 950, 932, 949, 1251, 1252};
        const int page = pages[bytes.isEmpty() ? 0 : uchar(bytes[0]) % 6];
        TMusicFileInfo info;
        (void)ReadAudioInfoFromBytes(bytes + QByteArray("TAG") + bytes.left(125), "f.mp3", info,
                                     page);
        break;
    }
    default: {
        static const int pages[] = {936, 950, 932, 949, 1251, 1252};
        (void)DecodeAnsi(bytes, pages[bytes.isEmpty() ? 0 : uchar(bytes[0]) % 6]);
        break;
    }
    }
    return 0;
}
