/*
 * Tests the form helpers: applying the skin style sheet, selecting combo-box items by text,
 * revealing a file's folder, and handing restore jobs to the companion "Assist" program. Program
 * starts go to a fake runner installed by a TSysServicesScope, so most tests check the recorded
 * commands instead of launching anything. The Assist fixture points the global data folder,
 * program folder and settings at a temporary directory and puts the saved values back in TearDown.
 * The FileManager1 suite starts its own dbus-daemon once per suite, and its tests skip when none
 * can be started.
 */
#include "HyFormUtils.h"

#include "DataFolderLock.h"
#include "FakeProgramRunner.h"
#include "Global.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "Settings.h"
#include "ShellSplit.h"
#include "SysServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "QtWidgetTestApp.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

// gtest uses this overload to print QString values in failure messages as quoted UTF-8 text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// --- Skin ---

TEST(ApplySkin, ProviderSheetReachesTheForm) {
    QWidget form;
    auto* child = new QLabel(&form);
    form.setStyleSheet(QStringLiteral("QLabel { color: #010203; }"));
    // With an empty provider, ApplySkin leaves the form's own sheet in place, as the next
    // expectation checks.
    SetSkinSheetProvider({});
    ApplySkin(&form);
    EXPECT_EQ(form.styleSheet(), QStringLiteral("QLabel { color: #010203; }"));

    SetSkinSheetProvider([] { return QStringLiteral("QLabel { color: #a0b0c0; }"); });
    ApplySkin(&form);
    // ensurePolished applies the style sheet now, so the palette read next already shows the
    // provider's colour.
    child->ensurePolished();
    EXPECT_EQ(child->palette().color(QPalette::WindowText), QColor(0xa0, 0xb0, 0xc0));
    ApplySkin(nullptr); // ignored

    // A form owned by a window that carries the sheet inherits it rather
    // than parsing its own copy, and is styled all the same.
    QWidget owner;
    // The owner gets the provider's text through CurrentSkinSheet, so the dialog below has a sheet
    // to inherit.
    owner.setStyleSheet(CurrentSkinSheet());
    auto* dialog = new QWidget(&owner, Qt::Dialog);
    auto* caption = new QLabel(dialog);
    ApplySkin(dialog);
    EXPECT_TRUE(dialog->styleSheet().isEmpty());
    caption->ensurePolished();
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), QColor(0xa0, 0xb0, 0xc0));
    // Clearing the provider again keeps later tests unskinned, and CurrentSkinSheet then returns
    // an empty string.
    SetSkinSheetProvider({});
    EXPECT_TRUE(CurrentSkinSheet().isEmpty());
}

// --- Combo box ---

TEST(SelectByText, ExactFirstMatchOrNothing) {
    struct Case {
        const char* text;
        int expected;
    };
    // Each case starts from a fresh combo at index 0 ("Charm"), so an expected 0 means the
    // selection did not move. "Laconic" sits at indexes 2 and 3, and the first one wins.
    const Case cases[] = {
        {"Laconic", 2},              // first of two equal items
        {"Dawn", 1},    {"dawn", 0}, // letter case counts: unchanged
        {"Daw", 0},                  // a prefix is not a match
        {"Missing", 0},              // unchanged
    };
    for (const Case& c : cases) {
        QComboBox combo;
        combo.addItems({"Charm", "Dawn", "Laconic", "Laconic", "Cool"});
        combo.setCurrentIndex(0);
        SelectByText(&combo, QString::fromUtf8(c.text));
        EXPECT_EQ(combo.currentIndex(), c.expected) << c.text;
    }
    // A null combo must be accepted without a crash.
    SelectByText(nullptr, QStringLiteral("x"));
}

// --- File manager ---

class OpenFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The reveal hook records each path and returns fileManagerAnswers, so a test can choose
        // whether a file manager takes the request.
        SetFileManagerReveal([this](const QString& path) {
            revealed.push_back(path);
            return fileManagerAnswers;
        });
    }
    // Resetting the hook keeps the recording lambda, which captures this fixture, from outliving
    // it.
    void TearDown() override { SetFileManagerReveal({}); }

    QTemporaryDir dir;
    TFakeProgramRunner runner;
    // Declared after runner, so the scope ends before the runner it points at is destroyed.
    TSysServicesScope services{TSysServices{&runner, nullptr, nullptr, nullptr}};
    std::vector<QString> revealed;
    bool fileManagerAnswers = true;
};

TEST_F(OpenFolderTest, ShowsTheFileSelected) {
    const QString file = dir.filePath(QStringLiteral("song one.mp3"));
    QFile(file).open(QIODevice::WriteOnly);
    // An existing file goes to the reveal hook by its full path, and no program is started.
    EXPECT_TRUE(OpenContainingFolder(file));
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], file);
    EXPECT_TRUE(runner.starts.empty());
}

TEST_F(OpenFolderTest, MissingFolderDoesNothing) {
    // A folder that does not exist, or an empty path, gives false without asking the file manager
    // or starting a program.
    EXPECT_FALSE(OpenContainingFolder(dir.filePath(QStringLiteral("gone/song.mp3"))));
    EXPECT_FALSE(OpenContainingFolder(QString()));
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(runner.starts.empty());
}

TEST_F(OpenFolderTest, WithoutFileManagerOpensTheFolder) {
    // When the hook declines, a program is started on the folder. The file itself need not exist,
    // because its folder does.
    fileManagerAnswers = false;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    OpenContainingFolder(file);
    ASSERT_EQ(revealed.size(), 1u);
    ASSERT_FALSE(runner.starts.empty());
    const QStringList command = runner.starts.back().Command();
    // Only some word of the command has to contain the folder path, so the exact form of the
    // command is left open.
    const bool namesFolder = std::any_of(command.begin(), command.end(), [&](const QString& word) {
        return word.contains(dir.path());
    });
    EXPECT_TRUE(namesFolder) << command.join(u' ').toStdString();
}

// A file manager on a private session bus: records what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Returns a copy under the mutex, because ShowItems runs on the service thread while the test
    // thread reads.
    QStringList Shown() {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }
public slots:
    // ExportAllSlots exposes this slot as the D-Bus ShowItems method. The URIs are collected, and
    // startupId is ignored.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_mutex);
        m_shown += uris;
    }

private:
    QMutex m_mutex;
    QStringList m_shown;
};

class FileManager1Test : public ::testing::Test {
protected:
    // --print-address=1 makes the daemon write its bus address to stdout, and the first line is
    // read. If any step fails, s_address stays empty and each test skips.
    static void SetUpTestSuite() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        s_daemon = new QProcess;
        s_daemon->start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        if (!s_daemon->waitForStarted(5000) || !s_daemon->waitForReadyRead(5000)) return;
        s_address = QString::fromUtf8(s_daemon->readLine()).trimmed();
        // Every session-bus use of this program goes to the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_address.toUtf8());
    }
    // Kills the daemon started in SetUpTestSuite and waits up to 5 s for it to exit.
    static void TearDownTestSuite() {
        if (!s_daemon) return;
        s_daemon->kill();
        s_daemon->waitForFinished(5000);
        delete s_daemon;
        s_daemon = nullptr;
    }
    void SetUp() override {
        if (s_address.isEmpty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
        // Clears any reveal hook, so the test reaches the real D-Bus path.
        SetFileManagerReveal({});
    }

    static QProcess* s_daemon;
    static QString s_address;
};
QProcess* FileManager1Test::s_daemon = nullptr;
QString FileManager1Test::s_address;

TEST_F(FileManager1Test, AsksTheFileManagerToShowTheFile) {
    // Nobody owns the name yet: no answer.
    EXPECT_FALSE(RevealWithFileManager1(QStringLiteral("/tmp/a b.txt")));

    // The service answers on its own connection and thread, as a separate
    // file manager process would.
    QThread thread;
    FakeFileManager fake;
    fake.moveToThread(&thread);
    thread.start();
    // A separately named connection stands in for the file manager's own link to the private bus.
    QDBusConnection service = QDBusConnection::connectToBus(s_address, QStringLiteral("fm"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    EXPECT_TRUE(RevealWithFileManager1(QStringLiteral("/tmp/a b.txt")));
    // The space in the path arrives percent-encoded in a file URI.
    EXPECT_EQ(fake.Shown(), QStringList{QStringLiteral("file:///tmp/a%20b.txt")});

    // Teardown order matters: unregister, disconnect, then stop the thread and wait for it before
    // fake, declared after it, is destroyed.
    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
    thread.quit();
    thread.wait();
}

// --- Companion program ---

class AssistTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetMsgLanguage(HyLanguageEnglish);
        saved.dataFolder = g.dataFolder;
        saved.programFolder = g.programFolder;
        savedSettings = std::move(g.settings);
        // The data folder name holds a space, "$HOME" and quotes, so the arguments handed to
        // Assist must keep such characters unchanged.
        g.dataFolder = dir.path() + QStringLiteral("/data $HOME \"q\"/");
        g.programFolder = dir.path() + QStringLiteral("/bin/");
        QDir().mkpath(g.dataFolder);
        g.settings = std::make_unique<TDataTable>();
        // Three header cells make the stSkin header exist. Its "Cool" shows up in the expected
        // Assist arguments.
        g.settings->SetHeaderCount(3);
        g.settings->Header(stSkin).SetText(QStringLiteral("Cool"));
    }
    void TearDown() override {
        g.dataFolder = saved.dataFolder;
        g.programFolder = saved.programFolder;
        g.settings = std::move(savedSettings);
    }

    static TAssistJob RestoreJob() {
        TAssistJob job;
        job.code = kAssistJobRestore;
        job.text1 = QStringLiteral("Data Restore");
        job.text2 = QStringLiteral("Restoring data, please wait...");
        job.flag = true;
        job.number = 6;
        job.text3 = QStringLiteral("/home/u/backups/Orbalume_Data_2026-12-13.bak");
        job.text4 = QStringLiteral("/home/u/.local/share/Quintor/Orbalume/");
        job.text5 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
        return job;
    }

    static void WriteExecutable(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }
    static QByteArray ReadAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // In /proc/<pid>/stat the state letter follows ") " after the command name. The last ')' is
    // searched because the name may hold parentheses, e.g. "123 (sleep) Z ..." gives 'Z' at close
    // + 2.
    static bool IsZombie(qint64 pid) {
        const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && close + 2 < stat.size() && stat[close + 2] == 'Z';
    }

    // Reads Assist.dat back from the data folder, passing columns 5, 6 and 7 to HyColumns. The
    // job-row test relies on column 5 keeping commas and bars when loaded.
    std::unique_ptr<TDataTable> LoadJobs() {
        auto jobs = std::make_unique<TDataTable>(QString(), HyColumns({5, 6, 7}));
        jobs->LoadFromFile(g.dataFolder + QStringLiteral("Assist.dat"));
        return jobs;
    }

    TGlobal& g = Global();
    QTemporaryDir dir;
    TGlobal saved;
    std::unique_ptr<TDataTable> savedSettings;
    TFakeProgramRunner runner;
    TSysServicesScope services{TSysServices{&runner, nullptr, nullptr, nullptr}};
};

TEST_F(AssistTest, JobRowsAreAppended) {
    TAssistJob first = RestoreJob();
    first.text3 = QStringLiteral("/backups/a,b|c.bak"); // free-text column keeps , and |
    ASSERT_TRUE(AppendAssistJob(g.dataFolder, first));
    ASSERT_TRUE(AppendAssistJob(g.dataFolder, RestoreJob()));

    const auto jobs = LoadJobs();
    // Each appended job is one row of ten cells.
    ASSERT_EQ(jobs->RowCount(), 2);
    TRow& row = *jobs->Rows(0);
    ASSERT_EQ(row.CellCount(), 10);
    // The restore job code is stored as 2, and the true flag in cell 3 as the text "-1".
    EXPECT_EQ(row[0].AsInteger(), 2);
    EXPECT_EQ(row[1].Text(), QStringLiteral("Data Restore"));
    EXPECT_TRUE(row[3].AsBoolean());
    EXPECT_EQ(row[3].Text(), QStringLiteral("-1"));
    EXPECT_EQ(row[4].AsInteger(), 6);
    EXPECT_EQ(row[5].Text(), QStringLiteral("/backups/a,b|c.bak"));
    EXPECT_EQ(row[6].Text(), RestoreJob().text4);
    EXPECT_EQ(row[7].Text(), RestoreJob().text5);
    // Cells 8 and 9 hold fields that RestoreJob leaves unset.
    EXPECT_EQ(row[8].Text(), QString());
    EXPECT_EQ(row[9].AsInteger(), 0);
    // A comma in a plain text cell must not split the row.
    EXPECT_EQ(jobs->Rows(1)->CellCount(), 10);
    EXPECT_TRUE(jobs->Rows(1)->Cells(2).Text().startsWith(QStringLiteral("Restoring data")));
}

// A runner whose "Assist" takes up the job at once, as the real one does:
// it holds the restore mark and runs (as this process).
class TTakingUpRunner : public TFakeProgramRunner {
public:
    // Records the start, then locks a restore mark on the first argument (the data folder). It
    // returns this process's pid only if the lock is taken, otherwise 0.
    qint64 StartDetached(const QString& program, const QStringList& arguments) override {
        TFakeProgramRunner::StartDetached(program, arguments);
        mark = std::make_unique<TRestoreMark>(arguments.value(0));
        return mark->TryLock() == TDataFolderLock::TState::Locked ? QCoreApplication::applicationPid()
                                                                   : 0;
    }
    // Keeps the mark, and with it the lock, for as long as the runner exists.
    std::unique_ptr<TRestoreMark> mark;
};

TEST_F(AssistTest, StartsAssistWithOneArgumentPerValue) {
    WriteExecutable(g.programFolder + QStringLiteral("Assist"), "#!/bin/sh\nexit 0\n");
    TTakingUpRunner taking;
    TSysServicesScope scope{TSysServices{&taking, nullptr, nullptr, nullptr}};
    QString error;
    ASSERT_TRUE(StartAssist(RestoreJob(), &error)) << error.toStdString();
    ASSERT_EQ(taking.starts.size(), 1u);
    EXPECT_EQ(taking.starts[0].program, g.programFolder + QStringLiteral("Assist"));
    // Assist gets four separate arguments: the data folder, "Orbalume", the skin "Cool" and
    // "Quintor Orbalume".
    EXPECT_EQ(taking.starts[0].arguments,
              (QStringList{g.dataFolder, QStringLiteral("Orbalume"), QStringLiteral("Cool"),
                           QStringLiteral("Quintor Orbalume")}));
    // After a hand-over that succeeds, the job row stays in the table.
    EXPECT_EQ(LoadJobs()->RowCount(), 1);
}

// A hand-over that fails is told, and the job with its password digest
// leaves the job table again; a program that stays silent is ended.
TEST_F(AssistTest, FailedHandOverRemovesTheJob) {
    const QString assist = g.programFolder + QStringLiteral("Assist");
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    struct Case {
        const char* name;
        QByteArray script; // empty: no program at all
        const char* reason;
    };
    const std::vector<Case> cases{
        {"missing", {}, "The restore program "},
        {"ends at once", "#!/bin/sh\nexit 1\n", "could not be started"},
        {"stays silent", "#!/bin/sh\necho $$ > \"$PIDFILE\"\nexec sleep 60\n",
         "could not be started"},
    };
    // The silent script writes its pid to PIDFILE and then execs sleep, so that pid is the
    // sleeping process the test later checks.
    qputenv("PIDFILE", QFile::encodeName(pidFile));
    // A job of earlier days stays.
    TAssistJob older = RestoreJob();
    older.text3 = QStringLiteral("/backups/older.bak");
    ASSERT_TRUE(AppendAssistJob(g.dataFolder, older));
    // Empty services for this scope, so the cases below start real processes.
    TSysServicesScope real{TSysServices{}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(assist);
        QFile::remove(pidFile);
        if (!c.script.isEmpty()) WriteExecutable(assist, c.script);
        QString error;
        // Uses a 1500 ms limit for the hand-over. Each case must fail and name the Assist path in
        // the error.
        EXPECT_FALSE(StartAssist(RestoreJob(), &error, 1500));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(assist))) << error.toStdString();
        const auto jobs = LoadJobs();
        // Only the older job is left: the failed job's row was removed again.
        ASSERT_EQ(jobs->RowCount(), 1);
        EXPECT_EQ(jobs->Rows(0)->Cells(5).Text(), older.text3);
        if (QFileInfo::exists(pidFile)) {
            const qint64 pid = ReadAll(pidFile).trimmed().toLongLong();
            // The silent program must be gone: kill(pid, 0) fails once it has exited, or it is a
            // zombie not yet reaped. The test allows 10 s.
            EXPECT_TRUE(WaitFor([pid] { return ::kill(pid_t(pid), 0) != 0 || IsZombie(pid); },
                                10000));
        }
    }
    // Clears the variable so later tests do not inherit it.
    qunsetenv("PIDFILE");
}

TEST_F(AssistTest, ParametersSplitBackIntoTheValues) {
    // The values hold quotes, $, backticks, an empty string and non-ASCII text. Splitting
    // AssistParameters' output must give back all four, the empty one included.
    const QStringList values{QStringLiteral("/data/it's \"here\" $x`y`/"),
                             QStringLiteral("Orbalume"), QString(), QStringLiteral("青禾时序管家")};
    const auto words =
        SplitCommandLine(AssistParameters(values[0], values[1], values[2], values[3]));
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, values);
}

TEST_F(AssistTest, UnwritableJobFileStartsNothing) {
    // The data folder is a file: the job table cannot be written.
    WriteExecutable(g.programFolder + QStringLiteral("Assist"), "#!/bin/sh\nexit 0\n");
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile(blocker).open(QIODevice::WriteOnly);
    // The data folder is now a path under a regular file, so no directory can be created there.
    // StartAssist must fail before the fixture runner records any start.
    g.dataFolder = blocker + QStringLiteral("/");
    QString error;
    EXPECT_FALSE(StartAssist(RestoreJob(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("The data folder cannot be written")))
        << error.toStdString();
    EXPECT_TRUE(runner.starts.empty());
}

} // namespace

#include "HyFormUtils_test.moc"
