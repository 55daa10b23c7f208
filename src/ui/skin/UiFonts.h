#pragma once
// The fonts of the interface. The design names Windows fonts: "微软雅黑" for
// the Chinese interface and "Tahoma" otherwise. Both are mapped to installed
// fonts of the same kind, so every window can keep asking for the design name.

#include <QFont>

// Starts filling the font database (every installed family, a few
// milliseconds) on a thread of its own; RegisterFontSubstitutions takes the
// families from it. Needs the application object; once per process.
void PrepareFontDatabase();
// Waits for a database filling begun by PrepareFontDatabase, if any: before
// the application object goes.
void WaitForFontDatabase();

// Maps "微软雅黑" to Noto Sans CJK SC (else WenQuanYi) and "Tahoma" and
// "Arial" to a plain sans-serif font, among the installed families. Once per
// process; later calls do nothing.
void RegisterFontSubstitutions();

// The window font of a language index: "微软雅黑" 9 pt for Chinese (0),
// "Tahoma" 12 pixels otherwise.
QFont WindowFont(int languageIndex);
