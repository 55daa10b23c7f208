#pragma once
// "hytable audio-info FILE": prints the audio information of one file.

class QString;
class QTextStream;

// Writes the key=value lines of the file's information to `out` and returns
// 0; returns 1 with a one-line message on `err` when the reader refuses the
// file. `codePage` decodes ID3v1 texts (the system's ANSI code page).
int RunAudioInfo(const QString& file, int codePage, QTextStream& out, QTextStream& err);
