#include "HyCrypUtils.h"
#include "HyDataTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

QString TestData(const QString& name) {
    return QStringLiteral(ORBALUME_TESTDATA) + u'/' + name;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString TimersKey() {
    return QString::fromUtf8(ReadAll(TestData("Timers.dat.key")).trimmed());
}

std::unique_ptr<TDataTable> SettingsTable() {
    auto table = std::make_unique<TDataTable>();
    table->CheckBytes = true;
    return table;
}

std::unique_ptr<TDataTable> TaskTable(const QString& key) {
    auto table = std::make_unique<TDataTable>(key, HyColumns({7, 12}));
    table->SetMultiLineColumns(HyColumns({7}));
    return table;
}

} // namespace

TEST(HyTableText, Parsing) {
    struct Case {
        const char* text;
        QString header;   // header row's stored join after parsing
        QStringList rows; // each row's stored join
    };
    const Case cases[] = {
        {"", "keep,me", {""}},          {"##", "", {}},
        {"#h#a|", "h", {"a", ""}},      {"#,#1,a|2,b", ",", {"1,a", "2,b"}},
        {"a|b", "keep,me", {"a", "b"}}, {"#no second mark", "keep,me", {"#no second mark"}},
        {"#h#|", "h", {"", ""}},        {"#x,y#", "x,y", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDataTable table;
        table.HeaderRow()->SetText("keep,me", u',');
        table.AddRowText("old,row");
        table.SetAsText(QString::fromUtf8(c.text));
        EXPECT_EQ(table.HeaderRow()->GetText(false, u','), c.header);
        QStringList rows;
        for (int i = 0; i < table.RowCount(); ++i) rows << table.Rows(i)->GetText(false, u',');
        EXPECT_EQ(rows, c.rows);
        if (c.text[0] == '#' && QByteArray(c.text).indexOf('#', 1) > 0) {
            EXPECT_EQ(table.AsText(false), QString::fromUtf8(c.text));
        }
    }
}

TEST(HyTableText, WritingAndEvents) {
    TDataTable table;
    table.SetHeaderCount(2);
    table.AddRowText("1,a");
    table.AddRowText("2,b");
    EXPECT_EQ(table.AsText(false), "#,#1,a|2,b");

    std::vector<TDataTableChangeMode> modes;
    table.OnDataChanged = [&](TDataTable*, TDataTableChangeMode m, TRow*, TCell, int, int) {
        modes.push_back(m);
    };
    table.SetAsText("#h#x|y|z");
    EXPECT_EQ(modes, std::vector<TDataTableChangeMode>{cmTableInit});
    EXPECT_EQ(table.Rows(2)->ID(), 3); // rows take fresh IDs in text order

    TDataTable texts(QString(), HyColumns({1}));
    texts.AddRowText("1,x")->Cells(1).SetText("a,b|c");
    EXPECT_EQ(texts.AsText(true), "#,,,,,,,,,#1,a,b|c");
    EXPECT_EQ(texts.AsText(false), "#,,,,,,,,,#1,a" + QString(QChar(26)) + "b" + QChar(27) + "c");
}

TEST(HyTableFile, GoldenSettingsFile) {
    auto table = SettingsTable();
    table->LoadFromFile(TestData("Config.db"));
    EXPECT_EQ(table->AsUtf8(false), ReadAll(TestData("Config.db.txt")));
    EXPECT_FALSE(table->Modified());

    auto bad = SettingsTable();
    bad->LoadFromFile(TestData("Config-bad-trailer.db"));
    EXPECT_EQ(bad->RowCount(), 0);
    EXPECT_EQ(bad->AsText(false), "#,,,,,,,,,#"); // header untouched: settings created anew

    // Without check bytes the same file is not a table.
    TDataTable plain;
    plain.LoadFromFile(TestData("Config.db"));
    EXPECT_NE(plain.AsUtf8(false), ReadAll(TestData("Config.db.txt")));
}

TEST(HyTableFile, GoldenTaskFile) {
    auto table = TaskTable(TimersKey());
    table->LoadFromFile(TestData("Timers.dat"));
    EXPECT_EQ(table->AsUtf8(false), ReadAll(TestData("Timers.dat.txt")));
    ASSERT_GE(table->RowCount(), 1);
    // Column 7 is a multi-line text column: the line break survives.
    EXPECT_TRUE(table->Rows(0)->Cells(7).Text().contains(u'\n'));

    // The wrong key yields garbage, read as one row of one empty cell.
    auto wrong = TaskTable("another key");
    wrong->LoadFromFile(TestData("Timers.dat"), 3, 3);
    ASSERT_EQ(wrong->RowCount(), 1);
    EXPECT_EQ(wrong->Rows(0)->CellCount(), 1);
}

TEST(HyTableFile, RoundTripKeepsTextColumnsAndFreshBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Timers.dat");
    auto table = TaskTable("k3y");
    TRow* row = table->AddRowText(",,,,,,,,,,,,,");
    row->Cells(7).SetText(QString::fromUtf8("会议, 下午|三点\n第二行"));
    row->Cells(12).SetText("a,b");
    row->Cells(13).SetText("x,y"); // not a text column: becomes two cells
    table->SaveToFile(path);
    EXPECT_FALSE(table->Modified());
    const QByteArray first = ReadAll(path);
    table->Save(true);
    const QByteArray second = ReadAll(path);
    EXPECT_NE(first, second); // new salt and vector every write

    auto back = TaskTable("k3y");
    back->LoadFromFile(path);
    ASSERT_EQ(back->RowCount(), 1);
    EXPECT_EQ(back->Rows(0)->CellCount(), 15);
    EXPECT_EQ(back->Rows(0)->Cells(7).Text(), QString::fromUtf8("会议, 下午|三点\n第二行"));
    EXPECT_EQ(back->Rows(0)->Cells(12).Text(), "a,b");
    EXPECT_EQ(back->Rows(0)->Cells(13).Text(), "x");
    EXPECT_EQ(back->Rows(0)->Cells(14).Text(), "y");

    // An empty table is written as two "#" and reads back without rows.
    TDataTable empty;
    empty.SetHeaderCount(1);
    empty.SaveToFile(dir.filePath("empty.dat"));
    TDataTable emptyBack;
    emptyBack.LoadFromFile(dir.filePath("empty.dat"));
    EXPECT_EQ(emptyBack.RowCount(), 0);
    EXPECT_EQ(emptyBack.HeaderRow()->CellCount(), 1);
    EXPECT_EQ(emptyBack.AsText(false), "##");
}

TEST(HyTableFile, SettingsContainerCheckBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.db");
    auto table = SettingsTable();
    table->SetHeaderCount(72);
    table->Header(1).SetText("936");
    table->SaveToFile(path);
    const QByteArray bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 6);
    const auto b = [&](qsizetype i) { return quint8(bytes[i < 0 ? bytes.size() + i : i]); };
    EXPECT_EQ(quint8(b(-3) - b(2)), 0x4F);
    EXPECT_EQ(quint8(b(-2) - b(1)), 0xB2);
    EXPECT_EQ(quint8(b(-1) - b(0)), 0x1D);
    for (int i = 0; i < 3; ++i) EXPECT_LE(b(i), 254);

    auto back = SettingsTable();
    back->LoadFromFile(path);
    EXPECT_EQ(back->Header(1).Text(), "936");

    // Every single trailer byte change, and short files, give an empty table.
    for (qsizetype pos : {bytes.size() - 3, bytes.size() - 2, bytes.size() - 1, qsizetype(0)}) {
        QByteArray broken = bytes;
        broken[pos] = char(broken[pos] + 1);
        WriteAll(path, broken);
        auto t = SettingsTable();
        t->LoadFromFile(path);
        EXPECT_EQ(t->RowCount(), 0) << "changed byte " << pos;
        EXPECT_EQ(t->HeaderRow()->CellCount(), 10);
    }
    // Six bytes that satisfy the check but leave no body are still too short.
    WriteAll(path, QByteArray("\x01\x02\x03\x52\xB4\x1E", 6));
    auto shortFile = SettingsTable();
    shortFile->LoadFromFile(path);
    EXPECT_EQ(shortFile->RowCount(), 0);
}

TEST(HyTableFile, LoadFailureRules) {
    QTemporaryDir dir;
    // Missing file: InitEmpty fills it and the table is modified, so the next
    // save creates the file.
    TDataTable missing;
    std::vector<TDataTableChangeMode> modes;
    missing.OnDataChanged = [&](TDataTable*, TDataTableChangeMode m, TRow*, TCell, int, int) {
        modes.push_back(m);
    };
    missing.LoadFromFile(dir.filePath("none.dat"), 2, 3);
    EXPECT_EQ(missing.RowCount(), 2);
    EXPECT_TRUE(missing.Modified());
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.front(), cmLoad);
    missing.Save();
    EXPECT_TRUE(QFile::exists(dir.filePath("none.dat")));

    // Empty file: same as missing.
    WriteAll(dir.filePath("zero.dat"), QByteArray());
    TDataTable zero;
    zero.LoadFromFile(dir.filePath("zero.dat"));
    EXPECT_EQ(zero.RowCount(), 0);

    // Undecipherable bodies read as one row of one empty cell.
    for (const QByteArray& body : {QByteArray("short"), QByteArray(9, 'x')}) {
        WriteAll(dir.filePath("bad.dat"), body);
        TDataTable bad;
        bad.LoadFromFile(dir.filePath("bad.dat"), 5, 5);
        ASSERT_EQ(bad.RowCount(), 1);
        EXPECT_EQ(bad.Rows(0)->CellCount(), 1);
        EXPECT_FALSE(bad.Modified());
    }

    // A folder in place of the file cannot be opened: the error reaches the
    // caller, and cmLoad is still reported.
    QDir(dir.path()).mkdir("folder.dat");
    TDataTable unreadable;
    modes.clear();
    unreadable.OnDataChanged = [&](TDataTable*, TDataTableChangeMode m, TRow*, TCell, int, int) {
        modes.push_back(m);
    };
    EXPECT_THROW(unreadable.LoadFromFile(dir.filePath("folder.dat")), EFileError);
    EXPECT_EQ(modes, std::vector<TDataTableChangeMode>{cmLoad});
}

TEST(HyTableFile, SaveWritesOnlyWhenNeeded) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    TDataTable memoryOnly;
    memoryOnly.AddRowText("a");
    memoryOnly.Save(true); // no file name: nothing happens
    memoryOnly.SaveToFile(QString());
    EXPECT_TRUE(memoryOnly.FileName().isEmpty());

    TDataTable table;
    table.AddRowText("a");
    table.SaveToFile(path);
    const QByteArray saved = ReadAll(path);
    table.Save(); // not modified
    EXPECT_EQ(ReadAll(path), saved);
    table.Rows(0)->Cells(0).SetText("b");
    table.Save();
    EXPECT_NE(ReadAll(path), saved);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.dat"}); // no leftovers
}

TEST(HyTableFile, FailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    TDataTable table;
    table.AddRowText("original");
    table.SaveToFile(path);
    const QByteArray before = ReadAll(path);

    // A file-size limit makes the write of a large table fail half-way (root
    // ignores folder permissions, so this is the dependable way to fail).
    for (int i = 0; i < 5000; ++i) table.AddRowText("a row that makes the table large enough");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    bool threw = false;
    try {
        table.Save();
    } catch (const EFileError&) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_TRUE(table.Modified());
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.dat"});

    TDataTable nowhere;
    nowhere.AddRowText("x");
    EXPECT_THROW(nowhere.SaveToFile(dir.filePath("no/such/folder/t.dat")), EFileError);
}

TEST(HyTableFile, StreamRoundTripAndGarbage) {
    TDataTable table("name");
    table.CheckBytes = true;
    table.AddRowText("1,2,3");
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    table.WriteToStream(table.AsText(false), buffer);
    TDataTable back("name");
    back.CheckBytes = true;
    back.LoadFromStream(buffer);
    EXPECT_EQ(back.AsText(false), table.AsText(false));

    // A correctly enciphered body that is not UTF-8 reads as one row of one
    // empty cell, like any other body that does not decipher to a text.
    for (const QByteArray& text : {QByteArray("#h#a\xff\xfe,b|c"), QByteArray("#h#\xed\xa0\x80"),
                                   QByteArray("#h#\xc0\xaf")}) {
        TDataTable raw("name");
        QBuffer garbage;
        garbage.setData(EncryptBytes(text, raw.FileKey(), 1, 2));
        garbage.open(QIODevice::ReadOnly);
        raw.LoadFromStream(garbage);
        ASSERT_EQ(raw.RowCount(), 1);
        EXPECT_EQ(raw.Rows(0)->CellCount(), 1);
        EXPECT_EQ(raw.Header(0).Text(), "");
    }
}
