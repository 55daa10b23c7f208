/*
 * Scans the text once, character by character, building the current word. The inWord flag tells
 * "no word yet" apart from "an empty word begun by quotes", so '' yields an empty argument while
 * blanks yield none. QuoteShellArgument is the inverse for a single argument.
 */
#include "ShellSplit.h"

#include <QDir>

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

} // namespace

std::optional<QStringList> SplitCommandLine(const QString& text, bool expandTilde) {
    QStringList words;
    QString word;
    bool inWord = false; // a word has started, even if it is still empty ("")
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        // Blanks close a word only if one has started, so runs of blanks give no empty words; `a
        // ''  b` gives "a", "", "b".
        if (IsBlank(c)) {
            if (inWord) {
                words << word;
                word.clear();
                inWord = false;
            }
            ++i;
        } else if (c == u'\'') {
            // Single-quoted text is copied verbatim with no escapes, so the first following quote
            // ends it.
            const qsizetype close = text.indexOf(u'\'', i + 1);
            if (close < 0) return std::nullopt;
            word += QStringView(text).mid(i + 1, close - i - 1);
            inWord = true;
            i = close + 1;
        } else if (c == u'"') {
            inWord = true;
            ++i;
            for (;;) {
                if (i >= n) return std::nullopt;
                const QChar d = text[i];
                if (d == u'"') {
                    ++i;
                    break;
                }
                // A backslash before any other character stays literal together with that
                // character, so "\x" in double quotes keeps both.
                if (d == u'\\' && i + 1 < n) {
                    const QChar e = text[i + 1];
                    if (e == u'"' || e == u'\\' || e == u'$' || e == u'`') {
                        word += e;
                        i += 2;
                        continue;
                    }
                    if (e == u'\n') { // line continuation
                        i += 2;
                        continue;
                    }
                }
                word += d;
                ++i;
            }
        } else if (c == u'\\') {
            // A backslash at the very end has nothing to escape and fails the whole split.
            if (i + 1 >= n) return std::nullopt;
            if (text[i + 1] != u'\n') { // backslash-newline joins lines
                word += text[i + 1];
                inWord = true;
            }
            i += 2;
        } else if (expandTilde && c == u'~' && !inWord &&
                   (i + 1 >= n || text[i + 1] == u'/' || IsBlank(text[i + 1]))) {
            // An unquoted ~ opening a word names the home folder.
            word += QDir::homePath();
            inWord = true;
            ++i;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord) words << word;
    return words;
}

QString QuoteShellArgument(const QString& argument) {
    // An empty argument must become '' or the splitter would drop it.
    if (argument.isEmpty()) return QStringLiteral("''");
    bool safe = true;
    for (const QChar c : argument) {
        const char16_t u = c.unicode();
        // ASCII letters, digits, a few punctuation marks and every non-ASCII character pass
        // unquoted; blanks, quotes, backslashes, ~ and the like trigger quoting.
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                           (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.' ||
                           u == u'/' || u == u',' || u == u':' || u == u'=' || u == u'+' ||
                           u == u'@' || u == u'%' || u > 0x7f;
        if (!plain) {
            safe = false;
            break;
        }
    }
    if (safe) return argument;
    QString quoted = argument;
    // Each embedded quote ends the quoted run, adds an escaped quote and reopens it, so it's
    // becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}
