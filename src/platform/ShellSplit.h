#pragma once
// Splitting a parameter text into program arguments the way a POSIX shell
// splits words, without ever handing the text to a shell: no expansion (but
// the home tilde on request), no redirection, no command separators; only quoting decides the
// words.

#include <QString>
#include <QStringList>

#include <optional>

// Words of the text separated by blanks (space, tab, line feed). Single
// quotes keep everything up to the next single quote literally; double quotes
// keep everything literally except a backslash before `"`, `\`, `$`, `` ` ``
// or a line feed; outside quotes a backslash keeps the next character
// literally. Adjacent quoted and unquoted pieces form one word; "" and ''
// give an empty word. None for an unterminated quote or a trailing backslash.
// With `expandTilde`, an unquoted ~ that opens a word and stands alone or
// before a / is the home folder, the one expansion a shell user counts on in
// a file argument.
std::optional<QStringList> SplitCommandLine(const QString& text, bool expandTilde = false);

// The argument written so that SplitCommandLine gives it back unchanged:
// unchanged when it holds only safe characters, else in single quotes.
QString QuoteShellArgument(const QString& argument);
