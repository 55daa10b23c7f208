#pragma once
// Texts stored in the system's ANSI code page (setting 1), such as ID3v1 tag
// fields, decoded into Unicode.

#include <QByteArray>
#include <QString>

// The encoding name of a Windows ANSI code page: 936 GBK, 950 Big5, 932
// Shift_JIS, 949 EUC-KR, 1251 windows-1251; every other value windows-1252.
const char* AnsiCodePageEncoding(int codePage);

// `bytes` decoded in the code page. Uses the Qt (ICU) decoder and falls back
// to iconv when Qt does not know the encoding; Latin-1 as the last resort.
QString DecodeAnsi(const QByteArray& bytes, int codePage);
