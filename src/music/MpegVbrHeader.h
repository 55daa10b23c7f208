#pragma once
// The variable-bit-rate headers some encoders put into the first MPEG audio
// frame: "Xing" (variable), "Info" (the same layout written for a constant
// bit rate) and "VBRI". They give the frame count and the stream size, from
// which the exact length and the average bit rate follow.

#include <QByteArray>
#include <QtGlobal>

struct TMpegVbrHeader {
    enum Kind { None, Xing, Info, Vbri };
    Kind kind = None;
    bool hasFrames = false;
    quint32 frames = 0;
    bool hasBytes = false;
    quint32 bytes = 0;
};

// Looks for a header in the bytes of the first frame (from its 4-byte frame
// header on). `mpeg1` and `mono` place the Xing header after the side
// information; `crc` allows for the 2 check bytes after the frame header.
TMpegVbrHeader ParseMpegVbrHeader(const QByteArray& frame, bool mpeg1, bool mono, bool crc);
