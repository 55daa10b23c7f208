#include "Settings.h"

#include "DataSafety.h"
#include "HyCrypUtils.h"
#include "HyMsgText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

TSystemFacts FactsIn(const QTemporaryDir& dir, const QString& locale = QStringLiteral("en_US"),
                     const QString& dateFormat = QStringLiteral("M/d/yy")) {
    TSystemFacts facts;
    facts.appDataFolder = dir.path() + u'/';
    facts.programFolder = dir.path() + u'/';
    facts.localeName = locale;
    facts.localeCodeset = QStringLiteral("UTF-8");
    facts.localeShortDateFormat = dateFormat;
    facts.osVersionText = QStringLiteral("6.1.0-test");
    facts.cpuArchitecture = QStringLiteral("x86_64");
    return facts;
}

// A fresh set of shared values started against the folder, as a start would.
std::unique_ptr<TGlobal> Start(const TSystemFacts& facts) {
    auto g = std::make_unique<TGlobal>();
    EXPECT_TRUE(InitFolders(*g, facts));
    InitFormatSettings(*g, facts);
    LoadSettings(*g, facts);
    ApplyFirstRunDefaults(*g);
    return g;
}

} // namespace

TEST(Settings, ShortDateFormatFromLocale) {
    struct Case {
        QString locale;
        QString format;
        QChar separator;
    };
    const Case cases[] = {
        // The C locale's: a blank parts no digits, so the program's own.
        {"d MMM yyyy", "yyyy/MM/dd", u'/'},
        {"d MMM yy", "yyyy/MM/dd", u'/'},
        {"dd-MMM-yy", "dd/MM/yyyy", u'-'},
        {"M/d/yy", "M/d/yy", u'/'}, // no "MMM": a two-digit year stays
        {"dd.MM.yy", "dd/MM/yy", u'.'},
        {"yyyy/M/d", "yyyy/M/d", u'/'},
        {"yyyy-MM-dd", "yyyy/MM/dd", u'-'},
        {"", "yyyy/MM/dd", u'/'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.toStdString());
        QChar sep;
        EXPECT_EQ(DeriveShortDateFormat(c.locale, &sep), c.format);
        EXPECT_EQ(sep, c.separator);
    }
}

TEST(Settings, CodePageFromLocale) {
    struct Case {
        const char* name;
        const char* codeset;
        int codePage;
    };
    const Case cases[] = {
        {"zh_CN", "UTF-8", 936},  {"zh_SG", "", 936},       {"en_US", "GB18030", 936},
        {"zh_TW", "UTF-8", 950},  {"zh_HK", "", 950},       {"ja_JP", "UTF-8", 932},
        {"ko_KR", "", 949},       {"ru_RU", "UTF-8", 1251}, {"uk_UA", "", 1251},
        {"de_DE", "UTF-8", 1252}, {"C", "", 1252},          {"en_US", "UTF-8", 1252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiCodePageForLocale(c.name, c.codeset), c.codePage) << c.name << c.codeset;
}

TEST(Settings, FirstAndSecondStart) {
    QTemporaryDir dir;
    const TSystemFacts facts = FactsIn(dir, "zh_CN", "yyyy/M/d");
    auto first = Start(facts);
    const TDataTable& s = *first->settings;
    EXPECT_TRUE(QFile::exists(first->settingsFile));
    EXPECT_EQ(s.HeaderRow()->CellCount(), 100);
    EXPECT_EQ(s.RowCount(), 10);
    EXPECT_EQ(s.Header(stCodePage).AsInteger(), 936);
    EXPECT_EQ(s.Header(stShortDateFormat).Text(), "yyyy/M/d");
    EXPECT_EQ(s.Header(stDateSeparator).Text(), "/");
    EXPECT_EQ(s.Header(stComputer).Text(), "6.1.0-test x86_64 32");
    EXPECT_EQ(s.Header(stFirstRun).AsInteger(), 1);
    EXPECT_EQ(s.Header(stAlpha).AsInteger(), 230);
    EXPECT_TRUE(s.Header(stRestorePlacement).AsBoolean());
    EXPECT_EQ(s.Header(stLeft).AsInteger(), -1);
    EXPECT_EQ(s.Header(stStartPage).AsInteger(), 2);
    EXPECT_EQ(s.Header(stSiteAddress).Text(), MakerDefaults().siteAddress);
    EXPECT_EQ(s.Rows(kTaskSettingsRow)->Cells(0).Text(), "alarm.wav");
    EXPECT_EQ(s.Rows(kTaskSettingsRow)->Cells(8).Text(), "22.22.12.32.0");
    EXPECT_EQ(s.Rows(kMusicSettingsRow)->Cells(3).Text(), "-1");
    EXPECT_EQ(s.Rows(kMusicSettingsRow)->Cells(8).Text(), "60.28.0");
    EXPECT_TRUE(QRegularExpression("^[0-9A-Za-z]{8}$").match(first->dataFileKey).hasMatch());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{40}$").match(first->passwordDigest).hasMatch());
    EXPECT_TRUE(CheckPassword(*first, "580794"));
    EXPECT_FALSE(CheckPassword(*first, "580795"));
    EXPECT_TRUE(CheckPasswordCheckText(*first, PasswordCheckText(first->passwordDigest)));
    EXPECT_FALSE(CheckPasswordCheckText(*first, QString(20, u'0')));
    EXPECT_FALSE(s.Modified()); // the defaults were saved at once

    // The key is on disk before anything else is written with it.
    TDataTable onDisk;
    onDisk.CheckBytes = true;
    onDisk.LoadFromFile(first->settingsFile);
    EXPECT_EQ(onDisk.Header(stDataFileKey).Text(), first->dataFileKey);

    // A second start keeps key and digest, even after the locale changed.
    auto second = Start(FactsIn(dir, "en_US", "M/d/yy"));
    EXPECT_EQ(second->dataFileKey, first->dataFileKey);
    EXPECT_EQ(second->passwordDigest, first->passwordDigest);
    EXPECT_EQ(second->settings->Header(stCodePage).AsInteger(), 936);
    EXPECT_EQ(second->formats.shortDateFormat, "yyyy/M/d");
    EXPECT_FALSE(ApplyFirstRunDefaults(*second));
}

TEST(Settings, LostSettingsGiveANewKey) {
    QTemporaryDir dir;
    const TSystemFacts facts = FactsIn(dir);
    auto first = Start(facts);
    EXPECT_EQ(first->settings->Header(stCodePage).AsInteger(), 1252);
    EXPECT_EQ(first->formats.shortDateFormat, "M/d/yy");

    // A task file written with the first key...
    TDataTable tasks(first->dataFileKey, HyColumns({7, 12}));
    tasks.AddRowText("1,2,3");
    tasks.SaveToFile(first->dataFolder + "Timers.dat");

    // ...cannot be read after the settings file was deleted (a reset the
    // user asked for): no rows, reported as damaged.
    QFile::remove(first->settingsFile);
    QFile::remove(SettingsCopyFile(*first, 0));
    QFile::remove(SettingsCopyFile(*first, 1));
    auto second = Start(facts);
    EXPECT_NE(second->dataFileKey, first->dataFileKey);
    TDataTable again(second->dataFileKey, HyColumns({7, 12}));
    again.LoadFromFile(second->dataFolder + "Timers.dat");
    EXPECT_EQ(again.RowCount(), 0);
    EXPECT_EQ(again.LastLoad().state, TLoadState::Damaged);
}

// The settings hold the only key of the data files: a damaged settings file
// is set aside and its last good copy read instead, so the task file still
// opens. Only when both are damaged are new settings made.
TEST(Settings, DamagedSettingsComeBackFromTheLastGoodCopy) {
    QTemporaryDir dir;
    const TSystemFacts facts = FactsIn(dir);
    auto first = Start(facts);
    ASSERT_TRUE(QFileInfo::exists(SettingsCopyFile(*first)));
    const auto damage = [](const QString& file, qsizetype at) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        bytes[at < 0 ? bytes.size() + at : at] ^= 0x01; // one flipped bit
        f.seek(0);
        f.write(bytes);
    };
    const auto damagedCopies = [&] {
        return QDir(first->dataFolder).entryList({"Config.db*.damaged-*"}, QDir::Files, QDir::Name);
    };
    // A flipped bit in the trailer, in the body: the key survives.
    for (const qsizetype at : {qsizetype(-1), qsizetype(40)}) {
        damage(first->settingsFile, at);
        auto next = Start(facts);
        EXPECT_EQ(next->dataFileKey, first->dataFileKey) << at;
        EXPECT_EQ(next->settings->LastLoad().state, TLoadState::Intact);
        EXPECT_EQ(next->settings->FileName(), first->settingsFile);
        // The settings file is whole again.
        TDataTable check;
        check.CheckBytes = true;
        check.LoadFromFile(first->settingsFile);
        EXPECT_EQ(check.LastLoad().state, TLoadState::Intact) << at;
    }
    EXPECT_EQ(damagedCopies().size(), 2) << damagedCopies().join(' ').toStdString();

    // All damaged (the file and both generations of its copy): new settings,
    // and every file stays aside for the user.
    QThread::sleep(1); // a new time in the set-aside name
    damage(first->settingsFile, -2);
    damage(SettingsCopyFile(*first, 0), -2);
    damage(SettingsCopyFile(*first, 1), -2);
    auto fresh = Start(facts);
    EXPECT_NE(fresh->dataFileKey, first->dataFileKey);
    EXPECT_EQ(damagedCopies().size(), 5) << damagedCopies().join(' ').toStdString();
}

namespace {

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

void WriteAll(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString KeyOf(const QByteArray& bytes) {
    TDataTable table;
    table.CheckBytes = true;
    QByteArray text;
    EXPECT_TRUE(table.ReadContainer(bytes, text));
    table.SetAsUtf8(text);
    return table.Header(stDataFileKey).Text();
}

} // namespace

// The container has no checksum: a flipped bit in the first cipher block
// reads as whole settings with other cells. No single flipped bit anywhere in
// a real settings file may cost the data-file key, with both generations of
// the copy beside it or only the newest.
TEST(Settings, NoFlippedBitOfTheSettingsFileLosesTheKey) {
    const QByteArray golden = ReadAll(QStringLiteral(ORBALUME_TESTDATA "/Config.db"));
    const QString key = KeyOf(golden);
    ASSERT_EQ(key, "chlavsnS");
    int readAsIntact = 0;
    for (qsizetype at = 0; at < golden.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = golden;
            flipped[at] = char(flipped[at] ^ (1 << bit));
            QString chosen;
            const int source = ElectSettingsSource(flipped, golden, golden, &chosen);
            ASSERT_EQ(chosen, key) << "byte " << at << " bit " << bit;
            ASSERT_GE(source, 0);
            const int oneCopy = ElectSettingsSource(flipped, golden, std::nullopt, &chosen);
            ASSERT_EQ(chosen, key) << "byte " << at << " bit " << bit << " (one copy)";
            if (source == 0) ++readAsIntact;
            // A damaged copy is outvoted by the settings file and the other copy.
            ASSERT_EQ(ElectSettingsSource(golden, flipped, golden, &chosen), 0);
            ASSERT_EQ(chosen, key);
            ASSERT_EQ(ElectSettingsSource(golden, golden, flipped, &chosen), 0);
            ASSERT_EQ(chosen, key);
            (void)oneCopy;
        }
    }
    // Flips in cells that hold no key or digest still read as the settings
    // file (a changed skin name is not told apart from a chosen one).
    EXPECT_GT(readAsIntact, 0);
}

TEST(Settings, SettingsShapeChecks) {
    QByteArray text;
    {
        TDataTable golden;
        golden.CheckBytes = true;
        ASSERT_TRUE(
            golden.ReadContainer(ReadAll(QStringLiteral(ORBALUME_TESTDATA "/Config.db")), text));
    }
    const auto problem = [&](const std::function<void(TDataTable&)>& change) {
        TDataTable t;
        t.SetAsUtf8(text);
        change(t);
        return SettingsTableProblem(t);
    };
    EXPECT_EQ(problem([](TDataTable&) {}), QString());
    struct Case {
        const char* what;
        std::function<void(TDataTable&)> change;
    };
    const Case cases[] = {
        {"key too short", [](TDataTable& t) { t.Header(stDataFileKey).SetText("chlavsn"); }},
        {"key outside the alphabet",
         [](TDataTable& t) { t.Header(stDataFileKey).SetText("chla-snS"); }},
        {"key empty", [](TDataTable& t) { t.Header(stDataFileKey).SetText(""); }},
        {"digest lowercase",
         [](TDataTable& t) {
             t.Header(stPasswordDigest).SetText(t.Header(stPasswordDigest).Text().toLower());
         }},
        {"digest short", [](TDataTable& t) { t.Header(stPasswordDigest).SetText("E81F"); }},
        {"marker 0 with a key", [](TDataTable& t) { t.Header(stFirstRun).SetText("0"); }},
        {"marker not a number", [](TDataTable& t) { t.Header(stFirstRun).SetText("q"); }},
        {"code page not a number", [](TDataTable& t) { t.Header(stCodePage).SetText("9x6"); }},
        {"a row missing", [](TDataTable& t) { t.Delete(9); }},
        {"header cut", [](TDataTable& t) { t.SetHeaderCount(99); }},
        {"row cut", [](TDataTable& t) { t.Rows(4)->SetText(QString(40, u','), u','); }},
    };
    for (const Case& c : cases) EXPECT_FALSE(problem(c.change).isEmpty()) << c.what;
}

// The key never changes after the first start: settings whose key differs
// from their copies' give way to the copy, a missing settings file comes back
// from it, and the copies are never written over with another key.
TEST(Settings, TheCopiesKeepTheKey) {
    QTemporaryDir dir;
    const TSystemFacts facts = FactsIn(dir);
    auto first = Start(facts);
    auto second = Start(facts); // the newest copy moves to the older generation
    ASSERT_TRUE(QFileInfo::exists(SettingsCopyFile(*first, 1)));
    const QString key = first->dataFileKey;
    EXPECT_EQ(KeyOf(ReadAll(SettingsCopyFile(*first, 0))), key);
    EXPECT_EQ(KeyOf(ReadAll(SettingsCopyFile(*first, 1))), key);

    // Another well-formed key in the settings file.
    second->settings->Header(stDataFileKey).SetText("Zz9Zz9Zz");
    second->settings->Save(true);
    auto third = Start(facts);
    EXPECT_EQ(third->dataFileKey, key);
    EXPECT_EQ(KeyOf(ReadAll(first->settingsFile)), key);
    // A copy is not renewed from settings with another key.
    third->settings->Header(stDataFileKey).SetText("Zz9Zz9Zz");
    third->settings->Save(true);
    EXPECT_FALSE(KeepSettingsCopy(*third));
    EXPECT_EQ(KeyOf(ReadAll(SettingsCopyFile(*first, 0))), key);
    EXPECT_EQ(KeyOf(ReadAll(SettingsCopyFile(*first, 1))), key);

    // A missing settings file comes back with its key.
    QFile::remove(first->settingsFile);
    auto fourth = Start(facts);
    EXPECT_EQ(fourth->dataFileKey, key);
    EXPECT_EQ(KeyOf(ReadAll(first->settingsFile)), key);

    // A damaged newest copy is outvoted and renewed.
    QByteArray copy = ReadAll(SettingsCopyFile(*first, 0));
    TDataTable other;
    other.CheckBytes = true;
    QByteArray text;
    ASSERT_TRUE(other.ReadContainer(copy, text));
    other.SetAsUtf8(text);
    other.Header(stDataFileKey).SetText("Zz9Zz9Zz");
    WriteAll(SettingsCopyFile(*first, 0), other.ContainerBytes(other.AsUtf8(false)));
    auto fifth = Start(facts);
    EXPECT_EQ(fifth->dataFileKey, key);
    EXPECT_EQ(KeyOf(ReadAll(SettingsCopyFile(*first, 0))), key);
}

TEST(Settings, SkinsTable) {
    auto skins = CreateSkinsTable();
    ASSERT_EQ(skins->RowCount(), 4);
    const QStringList keys{"Charm", "Laconic", "Dawn", "Cool"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(skins->Rows(i)->Cells(0).Text(), keys[i]);
        EXPECT_EQ(skins->Rows(i)->CellCount(), 30);
        EXPECT_TRUE(skins->Rows(i)->Cells(10).Text().isEmpty());
    }
    EXPECT_EQ(skins->Rows(2)->Cells(1).Text(), QString::fromUtf8("曙光银白"));
    EXPECT_EQ(skins->Rows(2)->Cells(3).AsInteger(), 8341319);
    EXPECT_EQ(skins->Rows(3)->Cells(7).AsInteger(), 16323920);
    EXPECT_EQ(skins->Rows(3)->Cells(13).AsInteger(), 0);
    EXPECT_EQ(skins->Rows(0)->Cells(12).AsInteger(), 32768);
}

// A last good copy that cannot be renewed is told as a failed save, like any
// data file; a write that works again clears it.
TEST(Settings, AFailedRenewalOfTheCopyIsTold) {
    QTemporaryDir dir;
    const TSystemFacts facts = FactsIn(dir);
    auto first = Start(facts);
    TDataNotices::Instance().Reset();
    const QString older = SettingsCopyFile(*first, 1);
    QFile::remove(older);
    ASSERT_TRUE(QDir().mkpath(older)); // a folder where the copy belongs
    auto second = Start(facts);
    EXPECT_EQ(second->dataFileKey, first->dataFileKey);
    EXPECT_EQ(TDataNotices::Instance().FailingWrites().count(older), 1u);
    ASSERT_FALSE(TDataNotices::Instance().Pending().isEmpty());
    EXPECT_TRUE(
        TDataNotices::Instance().Pending().last().contains(QDir::toNativeSeparators(older)));
    ASSERT_TRUE(QDir(older).removeRecursively());
    EXPECT_TRUE(KeepSettingsCopy(*second));
    EXPECT_EQ(TDataNotices::Instance().FailingWrites().count(older), 0u);
    TDataNotices::Instance().Reset();
}

// Settings whose every copy is damaged in a way that still shows the old key
// (here: a malformed password digest) get a new key. A data file written
// with the old key is then read with it, told, and saved with the new key,
// instead of being set aside as undecipherable. A file no earlier key reads
// is still set aside.
TEST(Settings, ADataFileReadsWithTheKeyOfAnEarlierCopy) {
    SetMsgLanguage(HyLanguageEnglish);
    LoadMsgText();
    QTemporaryDir dir;
    const TSystemFacts facts = FactsIn(dir);
    auto first = Start(facts);
    auto second = Start(facts); // both generations of the copy exist
    const QString oldKey = first->dataFileKey;
    const QString timers = first->dataFolder + "Timers.dat";
    const QString stranger = first->dataFolder + "Other.dat";
    {
        TDataTable tasks(oldKey, HyColumns({7, 12}));
        tasks.AddRowText("1,2,keep me");
        tasks.SaveToFile(timers);
        TDataTable other(QStringLiteral("Qq1Qq1Qq"), HyColumns({7, 12}));
        other.AddRowText("1,2,3");
        other.SaveToFile(stranger);
    }
    for (const QString& file :
         {first->settingsFile, SettingsCopyFile(*first, 0), SettingsCopyFile(*first, 1)}) {
        TDataTable s;
        s.CheckBytes = true;
        QByteArray text;
        ASSERT_TRUE(s.ReadContainer(ReadAll(file), text)) << file.toStdString();
        s.SetAsUtf8(text);
        s.Header(stPasswordDigest).SetText("not a digest");
        WriteAll(file, s.ContainerBytes(s.AsUtf8(false)));
    }
    TDataNotices::Instance().Reset();
    auto third = Start(facts);
    ASSERT_NE(third->dataFileKey, oldKey);

    TDataTable tasks(third->dataFileKey, HyColumns({7, 12}));
    const TLoadResult load = LoadDataTable(tasks, timers);
    EXPECT_EQ(load.state, TLoadState::Intact);
    ASSERT_EQ(tasks.RowCount(), 1);
    EXPECT_EQ(tasks.Rows(0)->Cells(2).Text(), "keep me");
    EXPECT_TRUE(TDataNotices::Instance().Pending().join('\n').contains(
        QDir::toNativeSeparators(timers) + QStringLiteral("\" could not be read with the current")));
    // On disk under the key in use now; nothing was set aside.
    TDataTable again(third->dataFileKey, HyColumns({7, 12}));
    again.LoadFromFile(timers);
    EXPECT_EQ(again.LastLoad().state, TLoadState::Intact);
    EXPECT_EQ(again.RowCount(), 1);
    EXPECT_TRUE(QDir(first->dataFolder).entryList({"Timers.dat.damaged-*"}, QDir::Files).isEmpty());

    TDataTable other(third->dataFileKey, HyColumns({7, 12}));
    EXPECT_EQ(LoadDataTable(other, stranger).state, TLoadState::Damaged);
    EXPECT_EQ(QDir(first->dataFolder).entryList({"Other.dat.damaged-*"}, QDir::Files).size(), 1);
    TDataNotices::Instance().Reset();
    SetEarlierDataFileKeys({});
}
