// Feeds arbitrary bytes to the command port's request line reader, as any
// local process of the user may send them.

#include "CommandPort.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    const TCommandPortRequest request = ParseCommandPortLine(line);
    // A command is only ever read from one whole, short line.
    if (request.kind != TCommandPortRequest::Invalid && (!line.endsWith('\n') || size > 1024))
        __builtin_trap();
    (void)ParseCommandPortLine(line + '\n');
    return 0;
}
