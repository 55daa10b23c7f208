// Feeds arbitrary bytes to every reader of outside data in the storage layer:
// the file container (with and without check bytes), the table text parser and
// both record decipherers. The first byte picks the reader.

#include "HyCrypUtils.h"
#include "HyDataTable.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 5;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (mode) {
    case 0:
    case 1: {
        TDataTable table(QStringLiteral("fuzz"), HyColumns({1, 3}));
        table.CheckBytes = mode == 0;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        table.LoadFromStream(buffer);
        (void)table.AsText(true);
        break;
    }
    case 2: {
        TDataTable table(QString(), HyColumns({0, 2}));
        table.SetMultiLineColumns(HyColumns({2}));
        table.SetAsText(QString::fromUtf8(bytes));
        // Exercise the row operations on whatever came out.
        for (int i = 0; i < table.RowCount(); ++i) {
            TRow* row = table.Rows(i);
            for (int c = 0; c < row->CellCount(); ++c) {
                TCell cell = row->Cells(c);
                (void)cell.Text();
                try {
                    (void)cell.AsBoolean();
                } catch (const EConvertError&) {
                }
            }
        }
        if (table.RowCount() > 0) table.Rows(0)->Cells(0).SetText(QString::fromUtf8(bytes));
        const QString text = table.AsText(false);
        TDataTable again;
        again.SetAsText(text);
        break;
    }
    case 3:
        (void)DecryptText(QString::fromUtf8(bytes), QStringLiteral("pass"));
        break;
    default:
        (void)DecryptBytes(QStringLiteral("pass"), bytes);
        break;
    }
    return 0;
}
