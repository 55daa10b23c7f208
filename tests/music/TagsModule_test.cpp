// The MP3 reader's module as the program loads it: found by its name in a
// folder and read through, and missing without a crash.

#include "AudioFixtures.h"
#include "HyAudio.h"
#include "tags/TagsModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// 24 frames of 417 bytes (MPEG-1 Layer III, 128 kbit/s, 44100 Hz: 626 ms)
// and an ID3v1.1 tag whose genre name comes from TagLib's table.
QByteArray TaggedMp3() {
    QByteArray bytes;
    for (int i = 0; i < 24; ++i) bytes += MpegFrame(9, 0, JointStereo, 417);
    return bytes + Id3v1("Title", "Artist", "Album", "1999", "Note", 7, 17);
}

class TagsModuleFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_mp3 = m_dir.filePath("song.mp3");
        ASSERT_TRUE(WriteAll(m_mp3, TaggedMp3()));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("modules")));
    }
    // The usual places again for the other tests of the program.
    void TearDown() override { SetTagsModuleFolder(QString()); }

    QString ModuleFolder() const { return m_dir.filePath("modules"); }

    QTemporaryDir m_dir;
    QString m_mp3;
};

TEST_F(TagsModuleFolder, ReadsThroughTheModuleFoundByItsNameInTheFolder) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBALUME_TAGS_MODULE),
                            ModuleFolder() + "/" + kTagsModuleName));
    SetTagsModuleFolder(ModuleFolder());
    TMusicFileInfo info;
    ASSERT_TRUE(ReadAudioInfo(m_mp3, info, 1252));
    EXPECT_EQ(info.format, "MP3");
    EXPECT_EQ(info.duration, 626);
    EXPECT_EQ(info.bitRate, 128);
    EXPECT_EQ(info.title, "Title");
    EXPECT_EQ(info.track, "7");
    EXPECT_EQ(info.genre, "Rock");
    TMusicFileInfo fromBytes;
    ASSERT_TRUE(ReadAudioInfoFromBytes(TaggedMp3(), "song.mp3", fromBytes, 1252));
    EXPECT_EQ(fromBytes.title, "Title");
    EXPECT_EQ(fromBytes.duration, 626);
}

TEST_F(TagsModuleFolder, WithoutTheModuleAnMp3IsRefusedAndToldOnce) {
    TMusicFileInfo info;
    ASSERT_TRUE(ReadAudioInfo(m_mp3, info, 1252)); // readable where the module is found
    SetTagsModuleFolder(ModuleFolder());           // an empty folder
    info.fileName = "song.mp3";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadAudioInfo(m_mp3, info, 1252));
    EXPECT_FALSE(ReadAudioInfoFromBytes(TaggedMp3(), "song.mp3", info, 1252));
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    // Refused like an unreadable file: the fields cleared, the name kept.
    EXPECT_EQ(info.fileName, "song.mp3");
    EXPECT_TRUE(info.format.isEmpty());
    EXPECT_TRUE(info.title.isEmpty());
    EXPECT_EQ(info.duration, 0);
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(kTagsModuleName)) << err.toStdString();
}

} // namespace
