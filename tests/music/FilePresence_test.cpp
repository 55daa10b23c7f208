/*
 * Checks that TFilePresence, built once from a list of paths, answers IsFile for every path
 * exactly as QFileInfo::isFile does on the real file system. The list mixes present and missing
 * files in a crowded folder and a sparse one, a hidden file, a directory named like a song,
 * working and dangling symbolic links, a case variant, a Windows-style path and ten paths in a
 * folder that does not exist.
 */
#include "FilePresence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates an empty file that QFile closes when it leaves scope; a failed open returns from this
// helper only, so the test goes on.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Listed folders must answer exactly as asking for each file does.
TEST(FilePresence, AgreesWithAskingForEachFile) {
    QTemporaryDir dir;
    const QString many = dir.path() + QStringLiteral("/many");
    const QString few = dir.path() + QStringLiteral("/few");
    // mkpath makes sub.mp3 a directory, which must not count as a file.
    QDir().mkpath(many + QStringLiteral("/sub.mp3"));
    QDir().mkpath(few);
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        const QString path = many + QStringLiteral("/song%1.mp3").arg(i);
        if (i % 3 != 0) Touch(path); // every third one is missing
        paths << path;
    }
    Touch(many + QStringLiteral("/.hidden.mp3"));
    Touch(few + QStringLiteral("/one.mp3"));
    ASSERT_TRUE(
        QFile::link(many + QStringLiteral("/song1.mp3"), many + QStringLiteral("/link.mp3")));
    ASSERT_TRUE(
        QFile::link(many + QStringLiteral("/gone.mp3"), many + QStringLiteral("/broken.mp3")));
    paths << many + QStringLiteral("/.hidden.mp3") << many + QStringLiteral("/sub.mp3")
          << many + QStringLiteral("/link.mp3") << many + QStringLiteral("/broken.mp3")
          << many + QStringLiteral("/SONG1.mp3") << few + QStringLiteral("/one.mp3")
          << few + QStringLiteral("/two.mp3") << QStringLiteral("C:\\\\Music\\\\x.mp3");
    for (int i = 0; i < 10; ++i) paths << dir.path() + QStringLiteral("/nowhere/%1.mp3").arg(i);

    const TFilePresence presence(paths);
    int present = 0;
    for (const QString& path : paths) {
        EXPECT_EQ(presence.IsFile(path), QFileInfo(path).isFile()) << path.toStdString();
        present += presence.IsFile(path) ? 1 : 0;
    }
    // Of song0 to song11, the ones at 0, 3, 6 and 9 are skipped, leaving 8; the case variant,
    // broken link, sub folder, two.mp3 and Windows path all count as absent.
    EXPECT_EQ(present, 8 + 1 + 1 + 1); // songs, hidden, link, one.mp3
}

} // namespace
