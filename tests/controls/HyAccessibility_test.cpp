// Captions read as names: mnemonic markers go, "&&" stays one "&".

#include "HyAccessibility.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

namespace {

// The application lives until the process ends.
QApplication& App() {
    static int argc = 1;
    static char name[] = "HyAccessibility_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace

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

// Drop-down lists are named from the box or its label without being made;
// a list made later, or put in by setView, gets the name as it comes.
TEST(NameComboLists, ListsGetTheirNameWhenTheyAreMade) {
    App();
    QWidget root;
    auto* label = new QLabel(QStringLiteral("&Kind:"), &root);
    auto* kind = new QComboBox(&root);
    label->setBuddy(kind);
    auto* named = new QComboBox(&root);
    named->setAccessibleName(QStringLiteral("Unit"));
    auto* opened = new QComboBox(&root);
    opened->setAccessibleName(QStringLiteral("Early"));
    ASSERT_NE(opened->view(), nullptr); // its list exists before the naming
    auto* nameless = new QComboBox(&root);

    NameComboLists(&root);
    EXPECT_EQ(kind->findChild<QAbstractItemView*>(), nullptr);
    EXPECT_EQ(opened->view()->accessibleName(), QStringLiteral("Early"));
    EXPECT_EQ(kind->view()->accessibleName(), QStringLiteral("Kind"));
    EXPECT_EQ(named->view()->accessibleName(), QStringLiteral("Unit"));
    EXPECT_TRUE(nameless->view()->accessibleName().isEmpty());
    auto* replaced = new QListView;
    kind->setView(replaced);
    EXPECT_EQ(replaced->accessibleName(), QStringLiteral("Kind"));
}
