// Feeds arbitrary bytes to the calendar file reader, as "task import" reads
// any file a user names: every entry comes out whole or skipped.

#include "TaskCalendar.h"

#include "HyDataTable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QDateTime now(QDate(2027, 3, 10), QTime(14, 30, 15));
    const TCalendarRead read = ReadCalendar(bytes, now);
    for (const TCalendarEntry& entry : read.entries) {
        // An entry that is not skipped is one the task's own test accepts.
        if (entry.skipped.isEmpty() && !BuildRequestRow(entry.request, now, TFormatSettings()))
            __builtin_trap();
    }
    return 0;
}
