#include "HyCrypUtils.h"
#include "HyDataTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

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

    EXPECT_EQ(table->LastLoad().state, TLoadState::Intact);

    // The wrong key yields garbage: no rows (not one empty row that would
    // look like a task), and the file counts as damaged.
    auto wrong = TaskTable("another key");
    wrong->LoadFromFile(TestData("Timers.dat"));
    EXPECT_EQ(wrong->RowCount(), 0);
    EXPECT_EQ(wrong->LastLoad().state, TLoadState::Damaged);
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

    EXPECT_EQ(zero.LastLoad().state, TLoadState::Missing);

    // Undecipherable bodies read as no rows and are reported damaged.
    for (const QByteArray& body : {QByteArray("short"), QByteArray(9, 'x')}) {
        WriteAll(dir.filePath("bad.dat"), body);
        TDataTable bad;
        bad.LoadFromFile(dir.filePath("bad.dat"));
        EXPECT_EQ(bad.RowCount(), 0);
        EXPECT_EQ(bad.LastLoad().state, TLoadState::Damaged);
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

    // A correctly enciphered body that is not a table text: what stands
    // before the damage in whole rows is kept, nothing after it.
    const struct {
        QByteArray text;
        TLoadState state;
        QString kept;
    } cases[] = {
        {"#header#row a,1|row b,2|row c\xff\xfe,3|row d,4", TLoadState::Salvaged,
         "#header#row a,1|row b,2"},
        {"#header#\xed\xa0\x80 and more", TLoadState::Salvaged, "#header#"},
        {"#header#\xc0\xaf and more", TLoadState::Salvaged, "#header#"},
        {"no header at all", TLoadState::Damaged, "#,,,,,,,,,#"},
        {"\xff#header#row a", TLoadState::Damaged, "#,,,,,,,,,#"},
        // Valid text whose last row has fewer cells than every row before
        // it: cut short; the whole rows stay.
        {"#header#row a,1,x|row b,2,y|row c", TLoadState::Salvaged, "#header#row a,1,x|row b,2,y"},
        {"#header#row a,1,x|row b,2,y|", TLoadState::Salvaged, "#header#row a,1,x"},
        {"#header#row a|row b,2,y", TLoadState::Intact, "#header#row a|row b,2,y"},
    };
    for (const auto& c : cases) {
        TDataTable raw("name");
        QBuffer stored;
        stored.setData(EncryptBytes(c.text, raw.FileKey(), 1, 2));
        stored.open(QIODevice::ReadOnly);
        raw.LoadFromStream(stored);
        EXPECT_EQ(raw.LastLoad().state, c.state) << c.text.toStdString();
        EXPECT_EQ(raw.AsText(false), c.kept) << c.text.toStdString();
    }
}

// A task file cut at any length, or with a bit flipped, keeps the rows that
// stand wholly before the damage exactly as written. (The container has no
// checksum: a bit flip garbles the rows from its cipher block on, and a cut
// the bytes after its last whole block; the reader keeps what stands before.)
TEST(HyTableFile, DamagedFilesKeepTheRowsBeforeTheDamage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Timers.dat");
    auto table = TaskTable("k3y");
    for (int i = 0; i < 12; ++i) {
        TRow* row = table->AddRowText(QString(24, u','));
        row->Cells(0).SetAsInteger(i);
        row->Cells(1).SetText(QStringLiteral("2026/12/%1 08:00:00").arg(i + 1));
        row->Cells(7).SetText(QStringLiteral("任务 %1, text | with separators").arg(i));
    }
    table->SaveToFile(path);
    const QByteArray whole = ReadAll(path);
    const QByteArray text = table->AsUtf8(false);
    constexpr qsizetype kRecordHead = 18; // salt, selectors, vector
    // Rows whose text ends before byte `offset` of the table text.
    const auto rowsBefore = [&](qsizetype offset) {
        int rows = 0;
        for (qsizetype end = text.indexOf('|'); end >= 0 && end < offset;
             end = text.indexOf('|', end + 1))
            ++rows;
        return rows;
    };
    // Loads the damaged bytes; the rows that must have survived are compared.
    const auto check = [&](const QByteArray& bytes, int mustKeep, bool cut,
                           const std::string& what) {
        WriteAll(path, bytes);
        auto back = TaskTable("k3y");
        back->LoadFromFile(path);
        // (A bit flip can garble a block into text with a "|" in it.)
        if (cut) {
            EXPECT_LE(back->RowCount(), table->RowCount()) << what;
        }
        const bool reported = back->LastLoad().Unreadable();
        // After a cut, salvaged rows are all exact; otherwise (and after a
        // bit flip) the rows that end before the damaged block are.
        const int exact = cut && reported ? back->RowCount() : std::min(back->RowCount(), mustKeep);
        for (int r = 0; r < exact; ++r)
            if (back->Rows(r)->StoredUtf8() != table->Rows(r)->StoredUtf8()) {
                ADD_FAILURE() << what << ": row " << r << " changed";
                break;
            }
        EXPECT_GE(back->RowCount(), mustKeep) << what;
        return back->RowCount();
    };
    for (qsizetype length = 1; length < whole.size(); ++length) {
        const qsizetype wholeBlocks = std::max<qsizetype>(0, length - kRecordHead) / 8 * 8;
        const int kept = check(whole.left(length), rowsBefore(wholeBlocks), true,
                               "cut at " + std::to_string(length));
        if (length == whole.size() / 2) {
            EXPECT_GE(kept, 4); // cut in half: about half of the rows stay
            EXPECT_LE(kept, 6);
        }
    }
    for (qsizetype bit = 0; bit < whole.size() * 8; bit += 61) {
        QByteArray flipped = whole;
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        const qsizetype at = bit / 8;
        const int mustKeep = at < kRecordHead + 8 ? 0 : rowsBefore((at - kRecordHead - 8) / 8 * 8);
        check(flipped, mustKeep, false, "bit " + std::to_string(bit));
    }
}

TEST(HyTableFile, SavedFilesArePrivateAndEverySaveIsReported) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    std::vector<std::pair<QString, bool>> told;
    SetTableSaveObserver(
        [&](const QString& file, bool ok, const QString&) { told.emplace_back(file, ok); });
    const mode_t oldMask = umask(022);
    TDataTable table;
    table.AddRowText("secret");
    table.SaveToFile(path);
    umask(oldMask);
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_THROW(table.SaveToFile(dir.filePath("no/such/t.dat")), EFileError);
    SetTableSaveObserver(nullptr);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], std::make_pair(path, true));
    EXPECT_EQ(told[1], std::make_pair(dir.filePath("no/such/t.dat"), false));
}
