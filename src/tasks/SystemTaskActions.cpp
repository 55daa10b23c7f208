#include "SystemTaskActions.h"

#include "HyFileUtils.h"
#include "HySysUtils.h"

#include <QFileInfo>

bool TSystemTaskActions::FileExists(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    if (QFileInfo(fileName).isFile()) return true;
    // A program named the way a shell user names it ("touch", "backup.sh
    // --full") is there when it is found on PATH.
    const std::optional<TProgramCall> call = ResolveProgram(fileName);
    return call && QFileInfo(call->program).isFile();
}

qint64 TSystemTaskActions::SoundLength(const QString& fileName) {
    return WavLength(fileName);
}

void TSystemTaskActions::RunProgram(const QString& program, const QString& parameters) {
    ::RunProgram(program, parameters);
}

void TSystemTaskActions::OpenDocument(const QString& fileName) {
    OpenWithAssociatedProgram(fileName, false);
}

void TSystemTaskActions::OpenWebPage(const QString& address) {
    OpenWithAssociatedProgram(address, true);
}
