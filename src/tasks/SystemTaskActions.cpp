#include "SystemTaskActions.h"

#include "HyFileUtils.h"
#include "HySysUtils.h"

#include <QFileInfo>

bool TSystemTaskActions::FileExists(const QString& fileName) {
    return !fileName.isEmpty() && QFileInfo(fileName).isFile();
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
