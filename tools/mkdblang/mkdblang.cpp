// mkdblang: packs the message table source (resources/lang/messages.tsv) into
// the enciphered table file that the program carries as its "DbLang" resource.
//
// Input: one entry per line, "group<TAB>entry<TAB>Chinese<TAB>English", in
// UTF-8. Texts escape a line break as \n, a carriage return as \r, a tab as
// \t and a backslash as \\. Empty lines, lines starting with "#" and a first
// line naming the columns ("group ...") are skipped.
//
// Output: a TDataTable with an empty Name, text and multi-line columns 0-9;
// header cell g holds the number of entries of group g; the rows are the
// entries of group 0, then group 1, and so on; cell 0 the Chinese text, cell 1
// empty, cell 2 the English text. Entries missing inside a group are written
// empty so that every entry keeps its row; a group without entries counts 0.
//
// Exit codes: 0 written, 1 bad input or write failure, 2 usage error.

#include "HyDataTable.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace {

// Limits that keep a typing slip in a group or entry number from silently
// producing thousands of empty rows.
constexpr int kMaxGroup = 99;
constexpr int kMaxEntry = 9999;

struct InputError {
    int line;
    QString message;
};

struct Entry {
    QString chinese;
    QString english;
    int line = 0;
};

// Undoes the TSV escapes; false for a lone backslash or an unknown escape.
bool Unescape(const QString& field, QString& text) {
    text.clear();
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != u'\\') {
            text += c;
            continue;
        }
        if (++i >= field.size()) return false;
        switch (field[i].unicode()) {
        case u'n':
            text += u'\n';
            break;
        case u'r':
            text += u'\r';
            break;
        case u't':
            text += u'\t';
            break;
        case u'\\':
            text += u'\\';
            break;
        default:
            return false;
        }
    }
    return true;
}

int Number(const QString& field, int max, int line, const char* what) {
    bool ok = false;
    const int value = field.toInt(&ok);
    // toInt accepts surrounding blanks and a sign; a number column takes digits only.
    bool digits = !field.isEmpty();
    for (const QChar c : field) digits = digits && c >= u'0' && c <= u'9';
    if (!ok || !digits)
        throw InputError{line, QStringLiteral("%1 \"%2\" is not a number").arg(what, field)};
    if (value > max)
        throw InputError{
            line, QStringLiteral("%1 %2 is above the limit %3").arg(what).arg(value).arg(max)};
    return value;
}

using EntryMap = std::map<std::pair<int, int>, Entry>;

EntryMap ParseSource(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString source = decoder(bytes);
    if (decoder.hasError()) throw InputError{0, QStringLiteral("the file is not UTF-8")};
    EntryMap entries;
    const QStringList lines = source.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        QString line = lines[i];
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (entries.empty() && line.startsWith(QLatin1String("group"), Qt::CaseInsensitive))
            continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 4)
            throw InputError{
                lineNo,
                QStringLiteral("expected 4 tab-separated fields, found %1").arg(fields.size())};
        const int group = Number(fields[0], kMaxGroup, lineNo, "group");
        const int entry = Number(fields[1], kMaxEntry, lineNo, "entry");
        Entry value;
        value.line = lineNo;
        if (!Unescape(fields[2], value.chinese))
            throw InputError{lineNo, QStringLiteral("bad escape in the Chinese text")};
        if (!Unescape(fields[3], value.english))
            throw InputError{lineNo, QStringLiteral("bad escape in the English text")};
        const auto [it, inserted] = entries.emplace(std::make_pair(group, entry), value);
        if (!inserted)
            throw InputError{lineNo, QStringLiteral("duplicate entry (%1, %2), first on line %3")
                                         .arg(group)
                                         .arg(entry)
                                         .arg(it->second.line)};
    }
    if (entries.empty()) throw InputError{0, QStringLiteral("no entries")};
    return entries;
}

void BuildTable(const EntryMap& entries, TDataTable& table) {
    const int groups = entries.rbegin()->first.first + 1;
    std::vector<int> counts(size_t(groups), 0);
    for (const auto& [key, entry] : entries)
        counts[size_t(key.first)] = std::max(counts[size_t(key.first)], key.second + 1);

    table.BeginUpdate();
    table.SetHeaderCount(groups);
    for (int g = 0; g < groups; ++g) table.Header(g).SetAsInteger(counts[size_t(g)]);
    for (int g = 0; g < groups; ++g) {
        for (int n = 0; n < counts[size_t(g)]; ++n) {
            TRow* row = table.AddRowText(QStringLiteral(",,"));
            const auto it = entries.find({g, n});
            if (it == entries.end()) continue;
            row->Cells(0).SetText(it->second.chinese);
            row->Cells(2).SetText(it->second.english);
        }
    }
    table.EndUpdate(cmTableInit);
}

int Fail(const QString& message) {
    std::cerr << "mkdblang: " << message.toStdString() << '\n';
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: mkdblang MESSAGES.tsv OUTPUT\n";
        return 2;
    }
    const QString inputName = QString::fromLocal8Bit(argv[1]);
    const QString outputName = QString::fromLocal8Bit(argv[2]);

    QFile input(inputName);
    if (!input.open(QIODevice::ReadOnly)) return Fail(inputName + ": " + input.errorString());

    EntryMap entries;
    try {
        entries = ParseSource(input.readAll());
    } catch (const InputError& e) {
        const QString where =
            e.line > 0 ? QStringLiteral("%1:%2").arg(inputName).arg(e.line) : inputName;
        return Fail(where + ": " + e.message);
    }

    TDataTable table(QString(), HyColumns({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    table.SetMultiLineColumns(HyColumns({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    table.Encrypted = true;
    table.CheckBytes = false;
    BuildTable(entries, table);
    try {
        table.SaveToFile(outputName);
    } catch (const EFileError& e) {
        return Fail(QString::fromStdString(e.what()));
    }
    return 0;
}
