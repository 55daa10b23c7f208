// ANSI code pages of setting 1 and the texts they decode.

#include "AnsiText.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiText, EachCodePageDecodesItsOwnBytes) {
    struct Case {
        int codePage;
        const char* bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {936, "\xC4\xE3\xBA\xC3", "你好"},
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {932, "\x93\xFA\x96\x7B", "日本"},
        {949, "\xC7\xD1\xB1\xB9", "한국"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {1252, "Caf\xE9 \x80", "Café €"},
        {437, "Caf\xE9", "Café"}, // any other code page reads as windows-1252
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(DecodeAnsi(c.bytes, c.codePage), QString::fromUtf8(c.utf8));
    }
}

TEST(AnsiText, BrokenSequencesDoNotSwallowTheRest) {
    // A GBK lead byte followed by a byte that cannot trail it, and a lead
    // byte cut off at the end of the field.
    const QString inner = DecodeAnsi("\xC4 abc", 936);
    EXPECT_TRUE(inner.endsWith(" abc")) << inner.toStdString();
    const QString cut = DecodeAnsi("abc\xC4", 936);
    EXPECT_TRUE(cut.startsWith("abc")) << cut.toStdString();
    EXPECT_EQ(DecodeAnsi(QByteArray(), 936), QString());
}

} // namespace
