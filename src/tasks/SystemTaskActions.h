#pragma once
// The task actions that need no window: file test, sound length, starting
// programs and opening documents and web pages through the system helpers.
// The task page derives from it and adds its reminder windows, alarm timer,
// music page, list and timer.

#include "TaskActions.h"

class TSystemTaskActions : public ITaskActions {
public:
    // A regular file (not a folder).
    bool FileExists(const QString& fileName) override;
    // The WAV length helper: -1 for anything but a plain WAV file.
    qint64 SoundLength(const QString& fileName) override;
    // Parameters are split by shell quoting rules; no shell runs them.
    void RunProgram(const QString& program, const QString& parameters) override;
    // With the desktop's default application for the file's type.
    void OpenDocument(const QString& fileName) override;
    // In the default web browser.
    void OpenWebPage(const QString& address) override;
};
