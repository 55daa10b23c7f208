/*
 * Truncates text to a count of code points.
 */
#include "MsgInfo.h"

QString TMsgInfo::LimitText(const QString& text, int maxChars) {
    if (maxChars <= 0) return QString();
    if (text.size() <= maxChars) return text;
    qsizetype units = 0;
    int chars = 0;
    while (units < text.size() && chars < maxChars) {
        // A lone surrogate counts as one character; "a" followed by one emoji, with a limit of 2,
        // keeps 3 units.
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                          text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
        ++chars;
    }
    return text.left(units);
}
