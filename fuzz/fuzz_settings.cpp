// Feeds arbitrary bytes to the settings check. The input is split into three
// parts (settings file, newest copy, older copy) at the first two 0xFF bytes;
// each part is read as a settings container and, enciphered as the writer
// does, as the table text inside one, so the shape checks and the key vote
// see texts a random container would almost never decipher to. Whatever the
// input, the choice must hold a key of the right shape, or no key.

#include "HyDataTable.h"
#include "Settings.h"

#include <cstddef>
#include <cstdint>

namespace {

std::optional<QByteArray> Part(const QByteArray& bytes, int index, bool wrap) {
    const QList<QByteArray> parts = bytes.split('\xFF');
    if (index >= parts.size()) return std::nullopt;
    if (!wrap) return parts[index];
    TDataTable table;
    table.CheckBytes = true;
    return table.ContainerBytes(parts[index]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool wrap = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString key;
    const int source =
        ElectSettingsSource(Part(bytes, 0, wrap), Part(bytes, 1, wrap), Part(bytes, 2, wrap), &key);
    if (source < -1 || source > 2) __builtin_trap();
    if (!key.isEmpty() && !IsDataFileKey(key)) __builtin_trap();
    if (source == -1 && !key.isEmpty()) __builtin_trap();
    return 0;
}
