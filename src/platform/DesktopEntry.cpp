/*
 * Parses freedesktop key files into a table of group, key and raw value, resolves and writes the
 * value escapes, and turns Exec values into argument lists and back. Parse fills the table once,
 * and the lookups read from it afterwards: RawValue finds a key, Value unescapes what RawValue
 * returns, and List splits at unescaped ";" before unescaping each item, so an escaped ";"
 * survives inside an item. ExpandExec takes its words from SplitCommandLine and then places the
 * document. QuoteExecArgument and BuildExec go the other way and write the Exec text.
 */
#include "DesktopEntry.h"

#include "ShellSplit.h"

#include <QFile>

TKeyFile TKeyFile::Parse(const QByteArray& utf8) {
    TKeyFile file;
    QHash<QString, QString>* group = nullptr;
    const QString text = QString::fromUtf8(utf8);
    // Splitting at "\n" and then chopping a trailing "\r" accepts both LF and CRLF files.
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // The group is reset first, so keys after a malformed header such as "[Foo" or after a
            // repeated header are skipped until the next valid one.
            group = nullptr;
            if (!line.endsWith(u']')) continue;
            // Strips the brackets; "[]" gives an empty name, which is still stored as a group.
            const QString name = line.mid(1, line.size() - 2).toString();
            if (!file.m_groups.contains(name)) group = &file.m_groups[name];
            // A repeated group is ignored as a whole, so its keys cannot
            // override the first one's.
            continue;
        }
        if (!group) continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines with no "=" (index -1) and lines that start with "=" (index 0), since they
        // name no key.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toString();
        // Blanks around the key name are trimmed, and a key seen before in the same group keeps
        // its first value.
        if (key.isEmpty() || group->contains(key)) continue;
        QStringView value = line.mid(eq + 1);
        // Only the blanks right after "=" are removed; trailing ones are already gone through the
        // trimmed() on the whole line. For example, "Name =  a b " gives key "Name" and value "a
        // b".
        while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t'))
            value = value.mid(1);
        group->insert(key, value.toString());
    }
    return file;
}

TKeyFile TKeyFile::Load(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Key files are small; a huge one is not a key file.
    return Parse(file.read(1 << 20));
}

std::optional<QString> TKeyFile::RawValue(const QString& group, const QString& key) const {
    const auto g = m_groups.constFind(group);
    if (g == m_groups.cend()) return std::nullopt;
    const auto k = g->constFind(key);
    if (k == g->cend()) return std::nullopt;
    return *k;
}

QString TKeyFile::Value(const QString& group, const QString& key) const {
    const auto raw = RawValue(group, key);
    return raw ? UnescapeKeyFileValue(*raw) : QString();
}

QStringList TKeyFile::List(const QString& group, const QString& key) const {
    const auto raw = RawValue(group, key);
    if (!raw) return {};
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < raw->size(); ++i) {
        const QChar c = raw->at(i);
        // "\;" becomes a literal ";" in the item, while other escapes wait for
        // UnescapeKeyFileValue. For example, "a\;b;c;;" gives ["a;b", "c"].
        if (c == u'\\' && i + 1 < raw->size() && raw->at(i + 1) == u';') {
            item += u';';
            ++i;
        } else if (c == u';') {
            if (!item.isEmpty()) items << UnescapeKeyFileValue(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.isEmpty()) items << UnescapeKeyFileValue(item);
    return items;
}

QString UnescapeKeyFileValue(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar e = raw[++i];
        switch (e.unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        default: // unknown escapes stay as written
            out += c;
            out += e;
        }
    }
    return out;
}

QString EscapeKeyFileValue(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u' ':
            // Leading blanks would be eaten by the reader.
            out += i == 0 ? QStringLiteral("\\s") : QStringLiteral(" ");
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<QStringList> ExpandExec(const QString& exec, const QString& document) {
    // Split first and put the document in afterwards: the document is one
    // argument whatever blanks, quotes or "%" it contains.
    const auto words = SplitCommandLine(exec);
    if (!words || words->isEmpty()) return std::nullopt;
    QStringList args;
    bool placed = false;
    static const QString kFileCodes = QStringLiteral("fFuU");
    for (const QString& word : *words) {
        // A lone file code becomes exactly one argument whatever the document holds; if no program
        // came before it, the value is rejected.
        if (word.size() == 2 && word[0] == u'%' && kFileCodes.contains(word[1])) {
            if (args.isEmpty()) return std::nullopt;
            args << document;
            placed = true;
            continue;
        }
        QString out;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            // A "%" at the end of a word has no code after it and stays literal.
            if (word[i] != u'%' || i + 1 >= word.size()) {
                out += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == u'%') {
                out += u'%';
            } else if (kFileCodes.contains(code)) {
                out += document;
                placed = true;
            } else {
                dropped = true; // %i %c %k and deprecated codes
            }
        }
        // For example, with exec "viewer --open=%f %i" and document "/tmp/a b.txt", the result is
        // ["viewer", "--open=/tmp/a b.txt"]: the word "%i" vanishes, and nothing is appended
        // because a code placed the document.
        if (out.isEmpty() && dropped) continue; // the word was only dropped codes
        args << out;
        // The document never becomes (part of) the program itself.
        if (args.size() == 1 && placed) return std::nullopt;
    }
    // An empty first word, such as from a quoted "" program, names no program.
    if (args.isEmpty() || args.first().isEmpty()) return std::nullopt;
    if (!placed) args << document;
    return args;
}

QString QuoteExecArgument(const QString& argument) {
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped = argument;
    // "%" is doubled whether or not the argument is quoted, so "50%" becomes 50%% without quotes.
    escaped.replace(u'%', QStringLiteral("%%"));
    // An empty argument is written as "" so that it stays a word of its own.
    bool reserved = argument.isEmpty();
    for (const QChar c : argument) {
        if (kReserved.contains(c)) {
            reserved = true;
            break;
        }
    }
    if (!reserved) return escaped;
    QString quoted;
    quoted.reserve(escaped.size() + 4);
    quoted += u'"';
    for (const QChar c : escaped) {
        // Inside double quotes these four characters need a backslash, so a"b is written as
        // "a\"b".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QString BuildExec(const QString& program, const QStringList& arguments) {
    QStringList words{QuoteExecArgument(program)};
    for (const QString& a : arguments) words << QuoteExecArgument(a);
    return words.join(u' ');
}
