// Feeds arbitrary bytes to the skin file reader (zlib stream of a style
// sheet) and expands colours into whatever sheet comes out.

#include "Settings.h"
#include "Skins.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<TDataTable> skins = CreateSkinsTable();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QString> sheet = DecodeSkin(bytes))
        (void)ExpandSkinColours(*sheet, *skins->Rows(0));
    (void)ExpandSkinColours(QString::fromUtf8(bytes), *skins->Rows(2));
    return 0;
}
