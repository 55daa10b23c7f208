// Xing/Info and VBRI headers.

#include "MpegVbrHeader.h"

namespace {

// Reads four bytes big-endian starting at `at`; the caller must already have checked that four
// bytes are there.
quint32 Be32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// Sets `h` only when the four bytes at `at` are "Xing" or "Info". Bit 0 of the flags announces the
// frame count and bit 1 the byte count, in that order. A field cut off by the end of the frame is
// left unset rather than rejecting the header.
bool ReadXing(const QByteArray& frame, qsizetype at, TMpegVbrHeader& h) {
    if (at < 0 || frame.size() - at < 8) return false;
    const QByteArrayView id(frame.constData() + at, 4);
    if (id == "Xing")
        h.kind = TMpegVbrHeader::Xing;
    else if (id == "Info")
        h.kind = TMpegVbrHeader::Info;
    else
        return false;
    const quint32 flags = Be32(frame, at + 4);
    qsizetype pos = at + 8;
    if ((flags & 1) && frame.size() - pos >= 4) {
        h.hasFrames = true;
        h.frames = Be32(frame, pos);
        pos += 4;
    }
    if ((flags & 2) && frame.size() - pos >= 4) {
        h.hasBytes = true;
        h.bytes = Be32(frame, pos);
    }
    return true;
}

} // namespace

TMpegVbrHeader ParseMpegVbrHeader(const QByteArray& frame, bool mpeg1, bool mono, bool crc) {
    TMpegVbrHeader h;
    // Side information: 32 bytes (MPEG-1 stereo), 17 (MPEG-1 mono or MPEG-2
    // stereo), 9 (MPEG-2 mono).
    const qsizetype sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    // Without CRC the tag sits after the 4 header bytes and the side information, e.g. at 36 for
    // MPEG-1 stereo; with CRC it is tried 2 bytes later as well.
    if (ReadXing(frame, 4 + sideInfo, h)) return h;
    if (crc && ReadXing(frame, 6 + sideInfo, h)) return h;
    // VBRI: always 32 bytes after the frame header; bytes at +10, frames at +14.
    constexpr qsizetype vbri = 36;
    // Asks for 18 bytes from the tag so that the 4-byte frame count at +14 can be read in full.
    if (frame.size() >= vbri + 18 && QByteArrayView(frame.constData() + vbri, 4) == "VBRI") {
        h.kind = TMpegVbrHeader::Vbri;
        h.hasBytes = true;
        h.bytes = Be32(frame, vbri + 10);
        h.hasFrames = true;
        h.frames = Be32(frame, vbri + 14);
    }
    return h;
}
