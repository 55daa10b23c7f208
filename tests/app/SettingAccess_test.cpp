#include "Settings.h"

#include "DataSafety.h"
#include "HyDataTable.h"
#include "HyMsgText.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Settings of a table as it is created: 100 header cells, none modified.
struct SettingAccess : ::testing::Test {
    TGlobal g;

    void SetUp() override {
        SetMsgLanguage(2);
        LoadMsgText();
        TDataNotices::Instance().Reset();
        g.settingsFile = QStringLiteral("/data/Config.db");
        g.settings = std::make_unique<TDataTable>();
        g.settings->SetHeaderCount(100);
        g.settings->SetModified(false);
    }
    void TearDown() override { TDataNotices::Instance().Reset(); }

    int HeaderCells() const { return g.settings->HeaderRow()->CellCount(); }
};

} // namespace

TEST_F(SettingAccess, ReadsTextNumbersAndBooleans) {
    struct Case {
        QString stored;
        int integer; // with fallback 7
        bool boolean;
    };
    const Case cases[] = {
        {"", 7, false},   {"12", 12, true},  {" 12 ", 12, true}, {"0", 0, false},
        {"-1", -1, true}, {"abc", 7, false}, {"true", 7, true},  {"1.5", 7, false},
    };
    for (const Case& c : cases) {
        g.settings->Header(stAlpha).SetText(c.stored);
        EXPECT_EQ(SettingText(g, stAlpha), c.stored) << c.stored.toStdString();
        EXPECT_EQ(SettingInteger(g, stAlpha, 7), c.integer) << c.stored.toStdString();
        EXPECT_EQ(SettingBoolean(g, stAlpha), c.boolean) << c.stored.toStdString();
    }
    // Past the header row, before it and without settings: read as empty.
    for (int n : {-1, 100, 250}) {
        EXPECT_EQ(SettingText(g, n), QString()) << n;
        EXPECT_EQ(SettingInteger(g, n, 7), 7) << n;
        EXPECT_FALSE(SettingBoolean(g, n)) << n;
    }
    g.settings.reset();
    EXPECT_EQ(SettingText(g, stAlpha), QString());
    EXPECT_EQ(SettingInteger(g, stAlpha, 3), 3);
}

TEST_F(SettingAccess, StoresOnlyChangesAndOnlyWhereTheRowHoldsTheSetting) {
    // A stored value marks the table modified; the same value again does not.
    EXPECT_TRUE(SetSetting(g, stBackupFolder, QStringLiteral("/backups")));
    EXPECT_EQ(g.settings->Header(stBackupFolder).Text(), "/backups");
    EXPECT_TRUE(g.settings->Modified());
    g.settings->SetModified(false);
    EXPECT_TRUE(SetSetting(g, stBackupFolder, QStringLiteral("/backups")));
    EXPECT_FALSE(g.settings->Modified());
    EXPECT_TRUE(SetSettingBoolean(g, stTransparent, true));
    EXPECT_EQ(g.settings->Header(stTransparent).Text(), "-1");
    EXPECT_TRUE(SetSettingBoolean(g, stTransparent, false));
    EXPECT_EQ(g.settings->Header(stTransparent).Text(), "0");
    EXPECT_TRUE(TDataNotices::Instance().Pending().isEmpty());

    // A setting the row does not hold: nothing stored, the row keeps its
    // length, and the user is told which setting and which file.
    g.settings->SetModified(false);
    for (int n : {100, 150, -1}) {
        TDataNotices::Instance().Reset();
        EXPECT_FALSE(SetSetting(g, n, QStringLiteral("x"))) << n;
        EXPECT_EQ(HeaderCells(), 100) << n;
        ASSERT_EQ(TDataNotices::Instance().Pending().size(), 1) << n;
        const QString notice = TDataNotices::Instance().Pending().front();
        EXPECT_TRUE(notice.contains(QString::number(n))) << notice.toStdString();
        EXPECT_TRUE(notice.contains("Config.db")) << notice.toStdString();
    }
    EXPECT_FALSE(g.settings->Modified());

    // No settings loaded: refused and told as well.
    TDataNotices::Instance().Reset();
    g.settings.reset();
    EXPECT_FALSE(SetSettingBoolean(g, stTransparent, true));
    EXPECT_EQ(TDataNotices::Instance().Pending().size(), 1);
}
