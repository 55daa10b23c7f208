#pragma once
// Reading and writing the freedesktop.org key files the desktop uses for
// applications (".desktop" files) and default applications ("mimeapps.list"):
// groups of key=value lines, the string escapes of values, and the Exec key
// with its quoting and field codes.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A parsed key file: group name -> key -> raw (still escaped) value. The
// first occurrence of a group or key wins; comments and blank lines are
// dropped; lines outside any group are ignored.
class TKeyFile {
public:
    static TKeyFile Parse(const QByteArray& utf8);
    // An empty key file when the file cannot be read.
    static TKeyFile Load(const QString& fileName);

    bool HasGroup(const QString& group) const { return m_groups.contains(group); }
    // Raw value, or none when the group or key is missing.
    std::optional<QString> RawValue(const QString& group, const QString& key) const;
    // Value with the string escapes (\s \n \t \r \\) resolved; empty when missing.
    QString Value(const QString& group, const QString& key) const;
    // A list value split at unescaped ";", empty items dropped.
    QStringList List(const QString& group, const QString& key) const;

private:
    QHash<QString, QHash<QString, QString>> m_groups;
};

// Resolves the string escapes of a key-file value: \s \n \t \r \\.
QString UnescapeKeyFileValue(const QString& raw);
// The inverse: writes a text as a single-line key-file value.
QString EscapeKeyFileValue(const QString& text);

// The argument list of an Exec value (already unescaped as a string) with the
// document put in: the file and URL codes %f %F %u %U become the document
// (as a word of its own when the code stands alone), %% becomes %, and the
// other codes (%i %c %k and the deprecated ones) are dropped. When the value
// has no file or URL code, the document is appended as the last argument.
// None when the value does not split into words, names no program, or would
// put the document in the program's place.
std::optional<QStringList> ExpandExec(const QString& exec, const QString& document);

// One argument written for an Exec value: in double quotes when it holds a
// character the Exec rules reserve, with "%" doubled so it is not a field code.
QString QuoteExecArgument(const QString& argument);
// An Exec value that runs the program with the arguments, before string
// escaping (pass it through EscapeKeyFileValue to write it).
QString BuildExec(const QString& program, const QStringList& arguments);
