/*
 * Reads a task row's cells as byte slices of its stored UTF-8 text, which the constructor splits
 * at commas once. Each reader uses the slice when the split was clean and the column lies inside
 * it. Otherwise, or when its quick parse fails, it asks the row's own cell accessors, and their
 * results and errors stand.
 */
#include "TaskRowView.h"

#include "HyDataTable.h"

#include <cstring>

// Direct reading needs exactly count minus one commas. For "a,,12" with three cells the starts are
// 0, 2 and 3, with 6 as the closing entry, so cell 1 is empty and cell 2 is the two bytes from 3.
TTaskRowView::TTaskRowView(TRow& row) : m_row(row) {
    m_count = row.CellCount();
    if (m_count == 0 || m_count > kMaxDirect) return;
    const QByteArray& data = row.StoredUtf8();
    m_data = data.constData();
    const char* const end = m_data + data.size();
    const char* p = m_data;
    int cell = 0;
    m_starts[0] = 0;
    while (true) {
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        if (!comma) break;
        if (++cell >= m_count) return; // more separators than cells: not a clean split
        m_starts[size_t(cell)] = int(comma - m_data) + 1;
        p = comma + 1;
    }
    if (cell != m_count - 1) return;
    // End plus one lets the last cell end, like every other, one byte before the next start.
    m_starts[size_t(m_count)] = int(data.size()) + 1;
    m_direct = true;
}

QByteArrayView TTaskRowView::Stored(int column) const {
    const int begin = m_starts[size_t(column)];
    return QByteArrayView(m_data + begin, m_starts[size_t(column) + 1] - 1 - begin);
}

bool TTaskRowView::IsEmpty(int column) const {
    if (Direct(column)) return Stored(column).isEmpty();
    return m_row.Cells(column).StoredText().isEmpty();
}

bool TTaskRowView::Equals(int column, QByteArrayView text) const {
    if (Direct(column)) return Stored(column) == text;
    return m_row.Cells(column).StoredText() == QString::fromUtf8(text);
}

// Only a sign followed by 1 to 18 digits is read here, so "-42" gives -42. Inputs such as "-",
// "12a" or 19 digits fall through to AsInt64, which gives its exact result or error.
qint64 TTaskRowView::Int64(int column) const {
    if (Direct(column)) {
        const QByteArrayView s = Stored(column);
        if (s.isEmpty()) return 0;
        qsizetype i = s[0] == '-' || s[0] == '+' ? 1 : 0;
        // Up to 18 digits cannot overflow; anything else takes the exact path.
        if (s.size() > i && s.size() - i <= 18) {
            qint64 value = 0;
            for (; i < s.size(); ++i) {
                const char c = s[i];
                if (c < '0' || c > '9') break;
                value = value * 10 + (c - '0');
            }
            if (i == s.size()) return s[0] == '-' ? -value : value;
        }
    }
    return m_row.Cells(column).AsInt64();
}

TDateTime TTaskRowView::DateTime(int column, const TFormatSettings& fs) const {
    if (Direct(column)) {
        const QByteArrayView s = Stored(column);
        char16_t buffer[64];
        // An ASCII byte is also its own UTF-16 unit, so a stack buffer takes the place of a
        // QString. A non-ASCII byte, text over 64 bytes or a failed try is read through
        // StrToDateTime instead.
        if (s.size() <= qsizetype(std::size(buffer))) {
            bool ascii = true;
            for (qsizetype i = 0; i < s.size(); ++i) {
                const auto c = static_cast<unsigned char>(s[i]);
                ascii = ascii && c < 0x80;
                buffer[i] = c;
            }
            if (ascii) {
                if (const auto value = TryStrToDateTime(QStringView(buffer, s.size()), fs))
                    return *value;
            }
        }
    }
    return StrToDateTime(m_row.Cells(column).Text(), fs);
}
