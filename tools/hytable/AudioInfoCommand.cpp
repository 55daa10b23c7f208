// The audio-info command of the table tool: a thin wrapper over the reader.

#include "AudioInfoCommand.h"

#include "AudioInfoText.h"
#include "HyAudio.h"

#include <QFileInfo>
#include <QTextStream>

int RunAudioInfo(const QString& file, int codePage, QTextStream& out, QTextStream& err) {
    TMusicFileInfo info;
    if (!ReadAudioInfo(file, info, codePage)) {
        if (!QFileInfo::exists(file))
            err << "audio-info: no such file: " << file << '\n';
        else
            err << "audio-info: not a readable MP3, WMA or WAV file: " << file << '\n';
        err.flush();
        return 1;
    }
    out << AudioInfoText(info);
    out.flush();
    return 0;
}
