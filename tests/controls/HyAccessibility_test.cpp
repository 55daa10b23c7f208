// Captions read as names: mnemonic markers go, "&&" stays one "&".

#include "HyAccessibility.h"

#include <gtest/gtest.h>

TEST(StripMnemonic, MarkersGoAndTheRestStays) {
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        {"&Start", "Start"},
        {"开始时间(&S):", "开始时间:"},
        {"(&S)(&T)x", "x"}, // each bracketed key goes
        {"((&S))", "()"},   // only the bracketed key, not the outer pair
        {"(&&)", "(&)"},    // "&&" is a literal "&", not a key
        {"Save && Exit", "Save & Exit"},
        {"(&S", "(S"},      // unclosed: only the marker goes
        {"end(&", "end(&"}, // a trailing "&" stays: nothing follows it
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripMnemonic(QString::fromUtf8(c.text)), QString::fromUtf8(c.plain)) << c.text;
    EXPECT_EQ(PlainCaption(QString::fromUtf8(" 开始时间(&S)： ")), QString::fromUtf8("开始时间"));
    EXPECT_EQ(PlainCaption(QStringLiteral("&Open...")), QStringLiteral("Open"));
}
