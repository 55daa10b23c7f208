// Table text format and the file container of TDataTable.

#include "AtomicFile.h"
#include "HyCrypUtils.h"
#include "HyDataTable.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace {

// Shift constants of the trailer: T1 = H3 + c1, T2 = H2 + c2, T3 = H1 + c3.
constexpr quint8 kTrailerShift1 = 0x4F;
constexpr quint8 kTrailerShift2 = 0xB2;
constexpr quint8 kTrailerShift3 = 0x1D;
constexpr qsizetype kCheckByteCount = 3;
// Block length of the file cipher: a body cut short garbles at most its last
// partial block.
constexpr qsizetype kBlockSize = 8;

// Cipher and hash of every file body.
constexpr int kFileCipher = hcCast128;
constexpr int kFileHash = hhSha1;

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF):
// the length of the longest prefix made of whole, valid characters, that is
// the position of the first byte that does not decode.
qsizetype ValidUtf8Prefix(const QByteArray& bytes) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* p = begin;
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Skip ASCII eight bytes at a time.
        while (end - p >= 8) {
            quint64 chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p >= end) break;
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return p - begin;
        }
        if (end - p <= extra) return p - begin;
        if (p[1] < lo || p[1] > hi) return p - begin;
        for (int k = 2; k <= extra; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF) return p - begin;
        p += extra + 1;
    }
    return bytes.size();
}

// Whether a text reads as a whole table: "#" header "#", and every row that
// ends after `trusted` (inside a last partial cipher block, which a cut
// garbles) has at least as many cells as the fewest of the rows that end
// before it. A text cut short ends in a row with fewer cells.
bool TextShapeIsSound(const QByteArray& text, qsizetype trusted) {
    if (text.isEmpty() || text[0] != '#') return false;
    const qsizetype second = text.indexOf('#', 1);
    if (second < 0) return false;
    qsizetype fewest = -1;
    qsizetype from = second + 1;
    qsizetype cells = 1;
    for (qsizetype i = from; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == ',') {
            ++cells;
            continue;
        }
        if (i < text.size() && text[i] != '|') continue;
        // A row ends at i.
        if (i < trusted || trusted >= text.size()) {
            if (i == text.size()) return fewest < 0 || cells >= fewest; // the last row
            if (fewest < 0 || cells < fewest) fewest = cells;
        } else if (fewest >= 0 && cells < fewest) {
            return false;
        }
        cells = 1;
    }
    return true;
}

TTableSaveObserver& SaveObserver() {
    static TTableSaveObserver observer;
    return observer;
}

std::string Describe(const QString& fileName, const QString& reason) {
    return QStringLiteral("%1: %2").arg(fileName, reason).toStdString();
}

} // namespace

void SetTableSaveObserver(TTableSaveObserver observer) {
    SaveObserver() = std::move(observer);
}

QString TDataTable::FileKey() const {
    if (!m_fileKeyReady) {
        m_fileKey = NameKey(m_name);
        m_fileKeyReady = true;
    }
    return m_fileKey;
}

QByteArray TDataTable::AsUtf8(bool plain) const {
    if (plain) return AsText(true).toUtf8();
    qsizetype size = m_header->m_data.size() + 2;
    for (const auto& row : m_rows) size += row->m_data.size() + 1;
    QByteArray text;
    text.reserve(size);
    text.append('#');
    text.append(m_header->m_data);
    text.append('#');
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i > 0) text.append('|');
        text.append(m_rows[i]->m_data);
    }
    return text;
}

QString TDataTable::AsText(bool plain) const {
    if (!plain) return QString::fromUtf8(AsUtf8(false));
    QString text = u'#' + m_header->GetText(true, u',') + u'#';
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i > 0) text += u'|';
        text += m_rows[i]->GetText(true, u',');
    }
    return text;
}

void TDataTable::SetAsText(const QString& text) {
    SetAsUtf8(text.toUtf8());
}

void TDataTable::ParseRowsUtf8(const char* begin, const char* end) {
    qsizetype count = 1;
    for (const char* p = begin;
         (p = static_cast<const char*>(std::memchr(p, '|', size_t(end - p)))); ++p)
        ++count;
    m_rows.reserve(m_rows.size() + size_t(count));
    const char* p = begin;
    while (true) {
        const auto* bar = static_cast<const char*>(std::memchr(p, '|', size_t(end - p)));
        const char* pieceEnd = bar ? bar : end;
        auto row = std::make_unique<TRow>(this);
        row->AssignStoredJoin(QByteArray(p, pieceEnd - p));
        // Pieces are in stored form already: no conversion, and the table's
        // update depth swallows the per-row report.
        row->m_id = m_nextRowId++;
        m_rows.push_back(std::move(row));
        if (!bar) break;
        p = bar + 1;
    }
}

void TDataTable::SetAsUtf8(const QByteArray& utf8) {
    BeginUpdate();
    try {
        Clear();
        if (utf8.isEmpty()) {
            ParseRowsUtf8(utf8.constData(), utf8.constData());
        } else {
            const char* const begin = utf8.constData();
            const char* const end = begin + utf8.size();
            const char* rowStart = begin;
            if (*begin == '#') {
                const auto* second =
                    static_cast<const char*>(std::memchr(begin + 1, '#', size_t(end - begin - 1)));
                if (second) {
                    m_header->BeginUpdate();
                    const qsizetype length = second - begin - 1;
                    if (length == 0) {
                        m_header->Clear();
                        m_header->AppendStored(QByteArray());
                    } else {
                        m_header->AssignStoredJoin(QByteArray(begin + 1, length));
                    }
                    m_header->EndUpdate(cmRowInit);
                    rowStart = second + 1;
                }
            }
            if (rowStart < end) ParseRowsUtf8(rowStart, end);
        }
    } catch (...) {
        EndUpdate(cmTableInit);
        throw;
    }
    EndUpdate(cmTableInit);
}

QByteArray TDataTable::ContainerBytes(const QByteArray& utf8) const {
    const QByteArray body =
        Encrypted ? EncryptBytes(utf8, FileKey(), kFileCipher, kFileHash) : utf8;
    if (!CheckBytes) return body;
    QByteArray out;
    out.reserve(body.size() + 2 * kCheckByteCount);
    quint8 head[3];
    for (quint8& h : head) h = quint8(QRandomGenerator::system()->bounded(255));
    out.append(reinterpret_cast<const char*>(head), 3);
    out.append(body);
    out.append(char(quint8(head[2] + kTrailerShift1)));
    out.append(char(quint8(head[1] + kTrailerShift2)));
    out.append(char(quint8(head[0] + kTrailerShift3)));
    return out;
}

bool TDataTable::ReadContainer(const QByteArray& bytes, QByteArray& utf8) const {
    return !ReadContainer(bytes, utf8, 0).Unreadable();
}

TLoadResult TDataTable::ReadContainer(const QByteArray& bytes, QByteArray& utf8, int) const {
    TLoadResult result;
    result.state = TLoadState::Intact;
    utf8.clear();
    const auto damaged = [&](const char* reason) {
        result.state = TLoadState::Damaged;
        result.reason = QString::fromLatin1(reason);
        utf8.clear();
        return result;
    };
    QByteArray body;
    if (CheckBytes) {
        if (bytes.size() < 2 * kCheckByteCount + 1) return damaged("too short");
        const auto* b = reinterpret_cast<const quint8*>(bytes.constData());
        const qsizetype n = bytes.size();
        if (quint8(b[n - 3] - b[2]) != kTrailerShift1 ||
            quint8(b[n - 2] - b[1]) != kTrailerShift2 || quint8(b[n - 1] - b[0]) != kTrailerShift3)
            return damaged("check bytes do not match");
        body = bytes.mid(kCheckByteCount, n - 2 * kCheckByteCount);
    } else {
        body = bytes;
    }
    QByteArray text = body;
    qsizetype trusted = body.size(); // bytes of text that a cut cannot have garbled
    if (Encrypted) {
        text = DecryptBytes(FileKey(), body);
        if (text.isEmpty()) return damaged("does not decipher");
        // A body cut short deciphers to the right text up to its last whole
        // block; the partial block after it is garbled.
        trusted = text.size() - text.size() % kBlockSize;
    }
    const qsizetype valid = ValidUtf8Prefix(text);
    if (valid == text.size() && TextShapeIsSound(text, trusted)) {
        utf8 = std::move(text);
        return result;
    }
    // Damaged: keep the header and the rows that end before the damage.
    const qsizetype cut = std::min(valid, trusted);
    result.state = TLoadState::Damaged;
    result.reason = valid < text.size() ? QStringLiteral("does not decipher to a table text")
                                        : QStringLiteral("cut short");
    if (cut < 2 || text[0] != '#') return damaged("does not decipher to a table text");
    const qsizetype second = text.indexOf('#', 1);
    if (second < 0 || second >= cut) return damaged("does not decipher to a table text");
    const qsizetype lastBar = text.lastIndexOf('|', cut - 1);
    const qsizetype end = lastBar > second ? lastBar : second + 1;
    utf8 = text.left(end);
    result.state = TLoadState::Salvaged;
    return result;
}

void TDataTable::LoadFromStream(QIODevice& stream) {
    BeginUpdate();
    try {
        if (!stream.isSequential()) stream.seek(0);
        QByteArray utf8;
        m_lastLoad = ReadContainer(stream.readAll(), utf8, 0);
        // A text without rows after its header gives no rows, so a body
        // that did not decipher never looks like one empty task.
        Clear();
        if (!utf8.isEmpty()) SetAsUtf8(utf8);
        m_lastLoad.keptRows = RowCount();
    } catch (...) {
        EndUpdate(cmTableInit);
        throw;
    }
    EndUpdate(cmTableInit);
}

void TDataTable::LoadFromFile(const QString& fileName, int rows, int columns) {
    m_fileName = fileName;
    m_lastLoad = TLoadResult();
    BeginUpdate();
    try {
        Clear();
        QFile file(fileName);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                throw EFileError(Describe(fileName, file.errorString()));
            if (file.size() > 0) LoadFromStream(file);
        }
    } catch (...) {
        EndUpdate(cmLoad);
        throw;
    }
    EndUpdate(cmLoad);
    SetModified(false);
    if (RowCount() == 0) InitEmpty(rows, columns);
}

void TDataTable::WriteToStream(const QByteArray& utf8, QIODevice& stream) const {
    const QByteArray bytes = ContainerBytes(utf8);
    if (stream.write(bytes) != bytes.size()) throw EFileError(stream.errorString().toStdString());
}

void TDataTable::WriteToStream(const QString& text, QIODevice& stream) const {
    WriteToStream(text.toUtf8(), stream);
}

void TDataTable::Save(bool force) {
    if (m_fileName.isEmpty()) return;
    if (!force && !m_modified) return;
    const QByteArray bytes = ContainerBytes(AsUtf8(false));
    // A crash during a save leaves the old file or the new one, never a torn
    // one; a failed save keeps the old file and the changes stay pending.
    QString reason;
    const bool ok = WriteFileAtomically(m_fileName, bytes, &reason);
    if (SaveObserver()) SaveObserver()(m_fileName, ok, reason);
    if (!ok) throw EFileError(Describe(m_fileName, reason));
    SetModified(false);
}

void TDataTable::SaveToFile(const QString& fileName) {
    if (fileName.isEmpty()) return;
    m_fileName = fileName;
    Save(true);
}
