// The MP3 reader of orbalume-tags.so: TagLib finds the first frame, parses
// its header and the ID3v2 tag; the VBR header and the ID3v1 fields are read
// here. Reads a file through TPreadStream, or bytes in memory.

#include "TagsModule.h"

#include "AnsiText.h"
#include "AudioMath.h"
#include "MpegVbrHeader.h"
#include "PreadStream.h"

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>

namespace {

const TTagsHost* g_host = nullptr;

qint64 DivRoundHalfEven(qint64 num, qint64 den) {
    return g_host->divRoundHalfEven(num, den);
}

// TagLib reports damaged files on stderr; a reader of arbitrary files keeps quiet.
class SilentDebugListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

void SilenceTagLib() {
    static SilentDebugListener listener;
    static const bool done = [] {
        TagLib::setDebugListener(&listener);
        return true;
    }();
    (void)done;
}

QString ToQString(const TagLib::String& s) {
    return QString::fromUtf8(s.toCString(true));
}

QString FrameText(const TagLib::ID3v2::Tag& tag, const char* id) {
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    const auto it = frames.find(id);
    if (it == frames.end() || it->second.isEmpty()) return QString();
    return ToQString(it->second.front()->toString());
}

QString TrackText(unsigned int track) {
    return track ? QString::number(track) : QString();
}

void TakeId3v2(const TagLib::ID3v2::Tag& tag, TMusicFileInfo& info) {
    info.title = ToQString(tag.title());
    info.artist = ToQString(tag.artist());
    info.album = ToQString(tag.album());
    info.year = FrameText(tag, "TDRC");
    info.genre = ToQString(tag.genre());
    info.track = TrackText(tag.track());
    info.comment = ToQString(tag.comment());
    info.copyright = FrameText(tag, "TCOP");
    info.composer = FrameText(tag, "TCOM");
    info.version = QString::number(tag.header()->majorVersion());
}

// An ID3v1 text field: up to the first zero byte, in the ANSI code page, trimmed.
QString Id3v1Text(const TagLib::ByteVector& tag, int at, int length, int codePage) {
    QByteArray bytes(tag.data() + at, length);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    return DecodeAnsi(bytes, codePage).trimmed();
}

// The 128-byte ID3v1 tag at the end of the file; ID3v1.1 when byte 125 is
// zero and byte 126 (the track) is not.
bool TakeId3v1(TagLib::MPEG::File& file, TMusicFileInfo& info, int codePage) {
    if (file.length() < 128) return false;
    file.seek(-128, TagLib::File::End);
    const TagLib::ByteVector tag = file.readBlock(128);
    if (tag.size() != 128 || !tag.startsWith("TAG")) return false;
    const auto byte = [&](int at) { return quint8(tag[at]); };
    const bool v11 = byte(125) == 0 && byte(126) != 0;
    info.title = Id3v1Text(tag, 3, 30, codePage);
    info.artist = Id3v1Text(tag, 33, 30, codePage);
    info.album = Id3v1Text(tag, 63, 30, codePage);
    info.year = Id3v1Text(tag, 93, 4, codePage);
    info.comment = Id3v1Text(tag, 97, v11 ? 28 : 30, codePage);
    info.track = v11 ? QString::number(byte(126)) : QString();
    info.genreId = byte(127);
    info.genre = ToQString(TagLib::ID3v1::genre(byte(127)));
    info.version = v11 ? QStringLiteral("1") : QStringLiteral("0");
    return true;
}

bool ReadMp3(TagLib::IOStream* stream, TMusicFileInfo& info, int codePage) {
    SilenceTagLib();
    TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isOpen() || !file.isValid()) return false;
    const long first = file.firstFrameOffset();
    if (first < 0) return false;
    const TagLib::MPEG::Header header(&file, first, true);
    if (!header.isValid() || header.sampleRate() <= 0 || header.samplesPerFrame() <= 0)
        return false;

    const qint64 fileLength = file.length();
    const bool mono = header.channelMode() == TagLib::MPEG::Header::SingleChannel;
    const bool mpeg1 = header.version() == TagLib::MPEG::Header::Version1;

    // The audio stream runs from the first frame to the trailing tags.
    qint64 streamEnd = fileLength;
    if (file.hasID3v1Tag()) streamEnd -= 128;
    if (file.hasAPETag()) streamEnd -= file.APETag()->footer()->completeTagSize();
    const qint64 streamBytes = qMax<qint64>(0, streamEnd - first);

    file.seek(first);
    const TagLib::ByteVector frameBytes = file.readBlock(qMax(header.frameLength(), 64));
    const TMpegVbrHeader vbr = ParseMpegVbrHeader(QByteArray(frameBytes.data(), frameBytes.size()),
                                                  mpeg1, mono, header.protectionEnabled());

    const qint64 sampleRate = header.sampleRate();
    const qint64 samplesPerFrame = header.samplesPerFrame();
    qint64 durationMs = 0;
    qint64 bitRate = header.bitrate(); // kbit/s
    if (vbr.kind != TMpegVbrHeader::None && vbr.hasFrames && vbr.frames > 0) {
        const qint64 samples = qint64(vbr.frames) * samplesPerFrame;
        durationMs = DivRoundHalfEven(samples * 1000, sampleRate);
        if (vbr.kind != TMpegVbrHeader::Info) {
            // Variable bit rate: the average over the whole stream.
            const qint64 bytes = vbr.hasBytes && vbr.bytes > 0 ? qint64(vbr.bytes) : streamBytes;
            bitRate = DivRoundHalfEven(bytes * 8 * sampleRate, samples * 1000);
        } else {
            // Constant bit rate: the frame that holds the "Info" header may
            // be written at a higher rate than the audio to make room for
            // it; the first audio frame after it has the stream's rate.
            const TagLib::MPEG::Header audio(&file, first + header.frameLength(), false);
            if (audio.isValid() && audio.bitrate() > 0 && audio.version() == header.version() &&
                audio.layer() == header.layer() && audio.sampleRate() == header.sampleRate())
                bitRate = audio.bitrate();
        }
    } else if (bitRate > 0) {
        // Constant bit rate: the stream's bits over the frame header's rate.
        durationMs = DivRoundHalfEven(streamBytes * 8, bitRate);
    }

    info.format = QStringLiteral("MP3");
    info.fileSize = fileLength;
    info.sampleRate = int(sampleRate);
    info.bitRate = ClampToInt(bitRate);
    info.duration = ClampToInt(durationMs);
    info.channels = mono ? 1 : 2;
    // ID3v2 wins over ID3v1 for every field, also those it leaves empty.
    if (file.hasID3v2Tag())
        TakeId3v2(*file.ID3v2Tag(), info);
    else if (file.hasID3v1Tag())
        TakeId3v1(file, info, codePage);
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void OrbalumeTagsInit(const TTagsHost* host) {
    g_host = host;
}

extern "C" __attribute__((visibility("default"))) bool
OrbalumeTagsReadFile(const QString& path, TMusicFileInfo* info, int codePage) {
    TPreadStream stream(path);
    return stream.isOpen() && ReadMp3(&stream, *info, codePage);
}

extern "C" __attribute__((visibility("default"))) bool
OrbalumeTagsReadBytes(const QByteArray& bytes, TMusicFileInfo* info, int codePage) {
    TagLib::ByteVectorStream stream(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
    return ReadMp3(&stream, *info, codePage);
}
