/*
 * Exercises the startup globals: where folders and files go for a given TSystemFacts, the shared
 * table file that holds rows of several programs, the check for conflicting processes, the
 * language and title lookup, and handing a start over to an instance already running through a
 * TCommandPort. The setup tests fill one TGlobal step by step with InitFolders,
 * InitFormatSettings, LoadSettings and InitLanguageAndSharedRow, in that order. The installation
 * code carries over to a second TGlobal because it is read back from the shared file. Tests that
 * touch files keep them inside a QTemporaryDir.
 */
#include "Global.h"

#include "CommandPort.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// Points both the application-data folder and the program folder at the temporary folder, each
// with a trailing slash, and fixes the locale so results do not depend on the machine. Under zh_CN
// the language index comes out as 0.
TSystemFacts FactsIn(const QTemporaryDir& dir) {
    TSystemFacts facts;
    facts.appDataFolder = dir.path() + u'/';
    facts.programFolder = dir.path() + u'/';
    facts.localeName = QStringLiteral("zh_CN");
    facts.localeShortDateFormat = QStringLiteral("yyyy/M/d");
    return facts;
}

} // namespace

TEST(Global, FoldersOfAFirstStart) {
    QTemporaryDir dir;
    TGlobal g;
    ASSERT_TRUE(InitFolders(g, FactsIn(dir)));
    // The data folder nests two levels below the application-data folder, while the shared table
    // file sits one level up, beside the data folder.
    EXPECT_EQ(g.dataFolder, dir.path() + "/Quintor/Orbalume/");
    EXPECT_EQ(g.settingsFile, g.dataFolder + "Config.db");
    EXPECT_EQ(g.sharedTableFile, dir.path() + "/Quintor/Share1.db");
    // The temporary folder exists on disk, not only as a name.
    EXPECT_TRUE(QFileInfo(g.tempFolder).isDir());
    EXPECT_TRUE(g.tempFolder.endsWith("Orbalume/Temp/"));
}

TEST(Global, SharedRowIsCreatedOnceWithAnInstallationCode) {
    QTemporaryDir dir;
    TGlobal g;
    const TSystemFacts facts = FactsIn(dir);
    InitFolders(g, facts);
    InitFormatSettings(g, facts);
    LoadSettings(g, facts);
    InitLanguageAndSharedRow(g);
    EXPECT_EQ(g.languageIndex, 0);
    EXPECT_EQ(g.instanceTitle, QString::fromUtf8("青禾时序管家"));
    ASSERT_TRUE(g.sharedRow);
    // The shared row has ten cells, and cell 3 holds a six-digit installation code.
    EXPECT_EQ(g.sharedRow->CellCount(), 10);
    const QString code = g.sharedRow->Cells(3).Text();
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(code).hasMatch()) << code.toStdString();

    // A second start over the same folders, this time without InitFormatSettings, must read back
    // the same code rather than make a new one.
    TGlobal again;
    InitFolders(again, facts);
    LoadSettings(again, facts);
    InitLanguageAndSharedRow(again);
    EXPECT_EQ(again.sharedRow->Cells(3).Text(), code);
}

TEST(Global, SharedTableOperations) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Share1.db");
    // With no file yet, reading any row gives nullptr.
    EXPECT_EQ(ReadSharedRow(file, "Orbalume"), nullptr);

    // Other programs' rows are kept; keys match ignoring ASCII case.
    UpdateSharedCells(file, "OtherTool", 1, "77");
    // This form sets two cells in one call, 1 and 4, and the row is padded to ten cells, as the
    // nine commas of the expected text show.
    UpdateSharedCells(file, "Orbalume", 1, "12345", "x", 4);
    auto row = ReadSharedRow(file, "ORBALUME");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->GetText(false, u','), "Orbalume,12345,,,x,,,,,");
    EXPECT_EQ(ReadSharedRow(file, "othertool")->Cells(1).Text(), "77");

    // Nothing changed: the file is not rewritten.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // Writing values equal to the stored ones must leave the file's bytes as they were.
    UpdateSharedCells(file, "Orbalume", 1, "12345");
    WriteSharedRow(file, "Orbalume", *row);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    row->Cells(1).SetText("999");
    // A key written in another case replaces the existing row instead of adding a new one, so the
    // file still holds two rows.
    WriteSharedRow(file, "orbalume", *row);
    EXPECT_EQ(ReadSharedRow(file, "Orbalume")->Cells(1).Text(), "999");
    TDataTable table;
    table.LoadFromFile(file);
    EXPECT_EQ(table.RowCount(), 2);
}

TEST(Global, ConflictingProcesses) {
    struct Case {
        QStringList names;
        bool conflict;
    };
    const Case cases[] = {
        {{"bash", "systemd"}, false},
        {{"bash", "KXETRAY.EXE"}, true},
        {{"kavsvc.exe"}, true},
        {{"kxetray"}, false},
        {{}, false},
    };
    // Each row is a name and a process id. A name matches ignoring case but only with its .exe
    // ending, so the bare name finds no conflict, and an empty table finds none either.
    for (const Case& c : cases) {
        TDataTable processes;
        for (int i = 0; i < c.names.size(); ++i)
            processes.AddRowText(c.names[i] + u',' + QString::number(100 + i));
        EXPECT_EQ(HasConflictingProcess(processes), c.conflict) << c.names.join(' ').toStdString();
    }
}

TEST(Global, LanguageAndTitle) {
    // Only 936 maps to index 0; the other values tried give index 2.
    EXPECT_EQ(LanguageIndexFor(936), 0);
    EXPECT_EQ(LanguageIndexFor(1252), 2);
    EXPECT_EQ(LanguageIndexFor(950), 2);
    EXPECT_EQ(InstanceTitleFor(2), "Quintor Orbalume");
}

TEST(Global, ActivateRunningInstance) {
    TestApp();
    // Listen returns the handle that another start finds in cell 1 of the shared row; 0 would mean
    // the port could not listen.
    TCommandPort port;
    const quint32 handle = port.Listen();
    ASSERT_NE(handle, 0u);
    QString caption = QStringLiteral("Quintor Orbalume");
    // The port reports its caption through this callback, so the test can change the caption
    // between attempts.
    port.captionProvider = [&] { return caption; };
    std::vector<std::pair<int, qint64>> received;
    QObject::connect(&port, &TCommandPort::commandReceived,
                     [&](int code, qint64 param) { received.emplace_back(code, param); });

    TRow shared;
    shared.SetText("Orbalume," + QString::number(handle) + ",,123456,,,,,,", u',');
    // Each attempt reads the handle from cell 1 of shared and compares the caption behind it with
    // the given title.
    const auto activate = [&] {
        return WhileServing<bool>(
            [&] { return ActivateRunningInstance(&shared, "Quintor Orbalume"); });
    };
    EXPECT_TRUE(activate());
    // Pending events are processed so the command can be delivered before it is counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1u);
    // A successful activation delivers command code 1 with parameter 0.
    EXPECT_EQ(received[0], std::make_pair(1, qint64(0)));

    // The handle belongs to another program's window: a normal start.
    caption = QStringLiteral("Some other program");
    EXPECT_FALSE(activate());
    EXPECT_EQ(received.size(), 1u);

    // A stale handle: nobody listens any more.
    port.Close();
    EXPECT_FALSE(activate());

    TRow none;
    none.SetText("Orbalume,,,123456", u',');
    // An empty handle cell, a handle that is not a number and a null row each give false.
    EXPECT_FALSE(ActivateRunningInstance(&none, "Quintor Orbalume"));
    none.SetText("Orbalume,garbage", u',');
    EXPECT_FALSE(ActivateRunningInstance(&none, "Quintor Orbalume"));
    EXPECT_FALSE(ActivateRunningInstance(nullptr, "Quintor Orbalume"));
}
