// Memory held by a loaded 50,000-row table compared with its text size.
// Prints the resident-set growth while the table is held and the peak growth
// during the load (file bytes, deciphered text and table together).

#include "BenchTables.h"
#include "HyDataTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

namespace {

long StatusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ')[0].toLong();
    return -1;
}

void ResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

} // namespace

int main() {
    QTemporaryDir dir;
    const QString path = dir.filePath("large.dat");
    qsizetype textSize = 0;
    {
        const QByteArray text = LargeTableText();
        textSize = text.size();
        TDataTable t(QStringLiteral("Ab3dE9xZ"), LargeTextColumns());
        t.SetAsUtf8(text);
        t.SaveToFile(path);
    }
    malloc_trim(0);
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const long peakBefore = StatusKb("VmHWM:");
    auto table = std::make_unique<TDataTable>(QStringLiteral("Ab3dE9xZ"), LargeTextColumns());
    table->LoadFromFile(path);
    malloc_trim(0);
    const long held = StatusKb("VmRSS:") - before;
    const long peak = StatusKb("VmHWM:") - peakBefore;
    std::printf("text size        %8.2f MB\n", textSize / 1e6);
    std::printf("rows             %8d\n", table->RowCount());
    std::printf("held (RSS delta) %8.2f MB  = %.2f x text\n", held * 1024 / 1e6,
                double(held) * 1024 / double(textSize));
    std::printf("peak during load %8.2f MB  = %.2f x text\n", peak * 1024 / 1e6,
                double(peak) * 1024 / double(textSize));
    return 0;
}
