#pragma once
// Small data folders and hand-made backup files for the backup and restore
// tests: a backup is assembled piece by piece, so a test can damage exactly
// the part it is about.

#include "DataBackup.h"
#include "HyCrypUtils.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace backupfixtures {

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QByteArray Deflate(const QByteArray& data, int level = 9) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), level);
    out.resize(qsizetype(size));
    return out;
}

// Every regular file under a folder (relative path -> content), hidden
// files and sub-folders included.
inline QMap<QString, QByteArray> Snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), ReadFile(path));
    }
    return files;
}

// One packed file of a hand-made backup: the row as listed and the bytes
// actually packed.
struct RawItem {
    QString folder;
    QString name;
    QByteArray stream;   // the packed bytes as stored
    qint64 listedPacked; // cell 2
    qint64 listedSize;   // cell 3
    QString absolute = QStringLiteral("0");
};

inline RawItem Packed(const QString& folder, const QString& name, const QByteArray& content) {
    const QByteArray stream = Deflate(content);
    return RawItem{folder, name, stream, stream.size(), content.size()};
}

// The table text of a list of rows (stored form, text column 1).
inline QString ListText(const std::vector<RawItem>& items) {
    QString text = QStringLiteral("#,,,,,,,,,#");
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += u'|';
        const RawItem& r = items[i];
        QString name = r.name;
        name.replace(u',', QChar(26)).replace(u'|', QChar(27));
        text += r.folder + u',' + name + u',' + QString::number(r.listedPacked) + u',' +
                QString::number(r.listedSize) + QStringLiteral(",0,") + r.absolute;
    }
    return text;
}

struct Trailer {
    QString passwordDigest; // kind 1 when 10 or more characters
    QString salt = QStringLiteral("chlavsnS");
    int kind = -1; // -1: from the digest
};

inline QByteArray AssembleBackup(const std::vector<RawItem>& items, const QString& listText,
                                 const Trailer& t = {}) {
    QByteArray bytes;
    for (const RawItem& r : items) bytes += r.stream;
    const bool password = t.passwordDigest.size() >= 10;
    const QByteArray record =
        EncryptText(listText, password ? t.passwordDigest : QString(), hcBlowfish, hhHaval)
            .toLatin1();
    bytes += record;
    char length[4];
    qToLittleEndian<qint32>(qint32(record.size()), length);
    bytes.append(length, 4);
    if (password)
        bytes += (t.passwordDigest.left(10) + t.passwordDigest.right(10)).toLatin1();
    else
        bytes += char(10);
    if (t.salt.isEmpty())
        bytes += char(20);
    else
        bytes += t.salt.toLatin1();
    bytes += char(t.kind >= 0 ? t.kind : (password ? 1 : 2));
    return bytes;
}

inline QByteArray AssembleBackup(const std::vector<RawItem>& items, const Trailer& t = {}) {
    return AssembleBackup(items, ListText(items), t);
}

// A small data folder of every kind of file a backup holds and some it
// leaves out.
inline void MakeDataFolder(const QString& data, const QByteArray& variant = "A") {
    WriteFile(data + "/Config.db", "settings " + variant);
    WriteFile(data + "/Timers.dat", "tasks " + variant + QByteArray(3000, 't'));
    WriteFile(data + "/Music.dat", "categories " + variant);
    WriteFile(data + "/Share.db", "other db " + variant);
    WriteFile(data + "/Music/1.dat", "songs one " + variant);
    WriteFile(data + "/Music/2.dat", QByteArray(70000, char(variant[0])));
    WriteFile(data + "/Advert/a.dat", "advert " + variant);
    WriteFile(data + "/notes.txt", "not backed up");
    WriteFile(data + "/.hidden.dat", "not backed up");
    WriteFile(data + "/Temp/t.dat", "not backed up");
}

} // namespace backupfixtures
