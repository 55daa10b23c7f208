// Feeds arbitrary bytes to the key-file reader as a desktop entry and as a
// mimeapps.list, then expands the Exec line the way a document is opened.

#include "DesktopEntry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TKeyFile file = TKeyFile::Parse(bytes);
    // mimeapps.list
    for (const char* group : {"Default Applications", "Added Associations", "Removed Associations"})
        for (const char* type : {"audio/mpeg", "text/plain", "x-scheme-handler/http"})
            (void)file.List(QString::fromLatin1(group), QString::fromLatin1(type));
    // desktop entry
    const QString exec = file.Value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    (void)ExpandExec(exec, QStringLiteral("/home/user/a b%.mp3"));
    (void)ExpandExec(QString::fromUtf8(bytes), QStringLiteral("doc"));
    // What is written comes back unchanged.
    const QString value = QString::fromUtf8(bytes);
    if (UnescapeKeyFileValue(EscapeKeyFileValue(value)) != value) __builtin_trap();
    return 0;
}
