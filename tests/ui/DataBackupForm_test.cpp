/*
 * Tests the data backup and restore dialog by driving its list, buttons and folder field, then
 * checking what it writes, asks and hands over. The fixture fills the shared TGlobal with English
 * texts, a temporary data folder, a settings table and fixed formats, and makes an empty backup
 * folder; TearDown clears the settings and the modal-dialog pointer again. Open stores the backup
 * folder before the dialog is built, then replaces each of its hooks with a recorder, so the tests
 * read saves, questions, password requests and hand-over jobs from fixture fields. Message boxes
 * and folder choices go through the fake dialogs installed for the fixture's lifetime. Backups the
 * dialog writes are read back with ReadBackupFile.
 */
#include "DataBackupForm.h"

#include "BackupFixtures.h"
#include "FakeUserDialogs.h"
#include "Global.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "Settings.h"
#include "SysServices.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "QtWidgetTestApp.h"
#include "WaitFor.h"

#include <atomic>

using namespace backupfixtures;

namespace {

class DataBackupFormTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        TGlobal& g = Global();
        g.languageIndex = HyLanguageEnglish;
        SetMsgLanguage(HyLanguageEnglish);
        g.dataFolder = tmp.filePath("data/");
        g.programFolder = QFileInfo(QStringLiteral(ORBALUME_EXE)).absolutePath() + u'/';
        g.programKey = "Orbalume";
        g.backupFolders = {0, 3, 4};
        g.dataFileKey = "chlavsnS";
        // With the separator set to '-', the short date format yyyy/MM/dd renders the fixed day
        // with dashes, the form the last-backup setting is expected to hold.
        g.formats.shortDateFormat = "yyyy/MM/dd";
        g.formats.dateSeparator = u'-';
        g.settings = std::make_unique<TDataTable>();
        // Creates the header slots that the dialog and the tests read and write, such as the
        // backup folder and the last backup.
        g.settings->SetHeaderCount(80);
        folder = tmp.filePath("bk/");
        MakeDataFolder(g.dataFolder);
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void TearDown() override {
        Global().settings.reset();
        // The global modal-dialog pointer is cleared so it does not outlive the form that set it.
        Global().modalDialog = nullptr;
    }

    // A dialog over the backup folder, with the surroundings recorded.
    std::unique_ptr<TfrmDataBackup> Open(const QString& backupFolder) {
        // Stored before the form is built, because the form takes its starting folder from this
        // setting.
        Global().settings->Header(stBackupFolder).SetText(backupFolder);
        auto form = std::make_unique<TfrmDataBackup>();
        // The saved state reaches the data folder: the backup must hold it.
        form->SaveMainState = [this] {
            // Each save writes its own count into Timers.dat, so the contents of a backup show
            // which save it followed.
            ++saves;
            WriteFile(Global().dataFolder + "Timers.dat", "saved " + QByteArray::number(saves));
        };
        form->AskYesNo = [this](const QString& text, const QString&) {
            // Every question is recorded, and answerYes decides the answer to all of them.
            questions << text;
            return answerYes;
        };
        form->AskBackupPassword = [this](const QString&, const QString& expected,
                                         const QString& salt) {
            // Records the expected value and the salt passed in; an empty passwordDigest stands
            // for a cancelled password dialog, after which no job is handed over.
            passwordAsked << expected + u'/' + salt;
            return passwordDigest;
        };
        form->HandOver = [this](const TAssistJob& job, QString* error) {
            // Every job is recorded, even one that fails; an empty handOverError means success,
            // otherwise the reason is written through error.
            jobs.push_back(job);
            if (handOverError.isEmpty()) return true;
            *error = handOverError;
            return false;
        };
        // A fixed day makes the backup names predictable, so the tests can name the files the
        // dialog writes.
        form->Today = [] { return QDate(2026, 12, 13); };
        return form;
    }

    QStringList Items(const TfrmDataBackup& f) const {
        QStringList items;
        for (int i = 0; i < f.lstDataFile->count(); ++i) items << f.lstDataFile->item(i)->text();
        return items;
    }

    // Which of restore, delete and backup are enabled.
    static QString Buttons(const TfrmDataBackup& f) {
        // One letter per enabled button, a dash otherwise: "--B" when only backup is possible,
        // "RD-" when restore and delete are.
        return QString("%1%2%3")
            .arg(f.btnRecover->isEnabled() ? 'R' : '-')
            .arg(f.sbDeleteFile->isEnabled() ? 'D' : '-')
            .arg(f.btnBackup->isEnabled() ? 'B' : '-');
    }

    QTemporaryDir tmp;
    QString folder;
    TFakeUserDialogs dialogs;
    // Installs the fake dialogs for the fixture's lifetime; the other services stay null.
    TSysServicesScope services{TSysServices{nullptr, nullptr, &dialogs, nullptr}};
    int saves = 0;
    QStringList questions;
    bool answerYes = true;
    QStringList passwordAsked;
    QString passwordDigest;
    std::vector<TAssistJob> jobs;
    QString handOverError; // the hand-over fails with this reason
};

// The unpacked bytes of one file of a backup.
QByteArray UnpackedFile(const QString& backup, const QString& name) {
    // The sink keeps the bytes of the top-level file of the given name only (an item with an empty
    // folder); files in sub-folders or with other names are read past.
    QByteArray bytes;
    bool wanted = false;
    TBackupSink sink;
    sink.begin = [&](const TBackupItem& item) {
        wanted = item.folder.isEmpty() && item.name == name;
        return true;
    };
    sink.data = [&](const char* data, qsizetype size) {
        if (wanted) bytes.append(data, size);
        return true;
    };
    // A failed read gives a marker string instead of bytes, so a comparison with the expected
    // content fails visibly.
    return ReadBackupFile(backup, {}, &sink).ok ? bytes : QByteArray("<unreadable>");
}

TEST_F(DataBackupFormTest, ListsBackupsNewestFirstAndEnablesButtonsBySelection) {
    // Only names with the exact-case prefix and a .bak extension in any case are listed; the
    // lower-case prefix, the .txt file and the other program's file are left out.
    WriteFile(folder + "Orbalume_Data_2026_12_01.bak", QByteArray(2048, 'x'));
    WriteFile(folder + "orbalume_data_2026_12_05.bak", "other case: not ours");
    WriteFile(folder + "Orbalume_Data_2026_12_09.BAK", "x");
    WriteFile(folder + "Orbalume_Data_2026_12_13_copy_of_the_long_name.bak", "long");
    WriteFile(folder + "Orbalume_Data_2026_12_10.txt", "not a backup");
    WriteFile(folder + "Other_Data_2026_12_10.bak", "another program");
    const auto f = Open(folder);
    EXPECT_EQ(f->windowTitle(), "Data Backup and Restore");
    EXPECT_EQ(f->lblBackupPath->text(), "Backup folder:");
    EXPECT_EQ(f->editBackupFolder->text(), folder);
    EXPECT_EQ(Global().modalDialog, f.get());
    // Row 0 is the new-backup entry, then the files newest first. Names are cut or padded to 35
    // characters before the size: the 50-character name keeps its first 35, the 28-character one
    // ending .BAK gets seven spaces; 2048 bytes show as 2 KB, a single byte as 1 Bytes.
    EXPECT_EQ(Items(*f),
              (QStringList{"<New backup>", "Orbalume_Data_2026_12_13_copy_of_th( 4 Bytes )",
                           "Orbalume_Data_2026_12_09.BAK       ( 1 Bytes )",
                           "Orbalume_Data_2026_12_01.bak       ( 2 KB )"}));
    EXPECT_EQ(f->lstDataFile->currentRow(), 0);
    // The new-backup row enables only backup; a file row enables restore and delete but not
    // backup.
    EXPECT_EQ(Buttons(*f), "--B");
    f->lstDataFile->setCurrentRow(1);
    EXPECT_EQ(Buttons(*f), "RD-");
    // A name longer than the column still names its own file.
    EXPECT_EQ(f->ItemFile(1), folder + "Orbalume_Data_2026_12_13_copy_of_the_long_name.bak");

    // Delete asks first; No keeps the file.
    f->lstDataFile->setCurrentRow(3);
    answerYes = false;
    f->sbDeleteFile->click();
    // The question names the full path of the file that would be deleted.
    EXPECT_EQ(questions,
              QStringList{"Delete the backup file " + folder + "Orbalume_Data_2026_12_01.bak?"});
    EXPECT_TRUE(QFileInfo::exists(folder + "Orbalume_Data_2026_12_01.bak"));
    EXPECT_EQ(f->lstDataFile->count(), 4);

    // Deleting the last item selects the new last one.
    answerYes = true;
    // With four rows and row 3 selected, deleting leaves three rows and moves the selection to the
    // new last row, 2.
    f->sbDeleteFile->click();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(folder + "Orbalume_Data_2026_12_01.bak"));
    EXPECT_EQ(f->lstDataFile->count(), 3);
    EXPECT_EQ(f->lstDataFile->currentRow(), 2);
    f->reject();
    // Closing the dialog releases the global modal-dialog pointer.
    EXPECT_EQ(Global().modalDialog, nullptr);

    // Every control a screen reader reaches has a name.
    for (QWidget* w :
         std::initializer_list<QWidget*>{f->editBackupFolder, f->btnSelectFolder, f->lstDataFile,
                                         f->sbDeleteFile, f->btnRecover, f->btnBackup})
        EXPECT_FALSE(w->accessibleName().isEmpty() && w->property("text").toString().isEmpty())
            << w->objectName().toStdString();
}

TEST_F(DataBackupFormTest, ChoosingAFolderStoresItAndFillsTheList) {
    const auto f = Open(QString());
    // Without a stored folder the list holds only the new-backup entry.
    EXPECT_EQ(Items(*f), QStringList{"<New backup>"});
    // The chooser returns the folder without a trailing slash; the dialog stores it with one, so
    // it compares equal to folder.
    dialogs.chosenFolder = tmp.filePath("bk");
    WriteFile(folder + "Orbalume_Data_2026_12_12.bak", "x");
    f->btnSelectFolder->click();
    ASSERT_EQ(dialogs.folderTitles.size(), size_t(1));
    EXPECT_EQ(dialogs.folderTitles[0], "Choose the backup folder:");
    EXPECT_EQ(f->BackupFolder(), folder);
    EXPECT_EQ(Global().settings->Header(stBackupFolder).Text(), folder);
    EXPECT_EQ(f->lstDataFile->count(), 2);

    // Cancelled: nothing changes.
    dialogs.chosenFolder.clear();
    // An empty choice stands for a cancelled chooser.
    f->btnSelectFolder->click();
    EXPECT_EQ(f->BackupFolder(), folder);
    // The chooser opens at the folder in use.
    ASSERT_EQ(dialogs.folderStarts.size(), size_t(2));
    EXPECT_EQ(dialogs.folderStarts[1], folder);
}

TEST_F(DataBackupFormTest, TypedFolderIsTakenWhenItExistsAndRefusedOtherwise) {
    const auto f = Open(QString());
    EXPECT_FALSE(f->editBackupFolder->isReadOnly());
    WriteFile(folder + "Orbalume_Data_2026_12_12.bak", "x");
    const auto type = [&](const QString& text) {
        f->editBackupFolder->setFocus();
        f->editBackupFolder->setText(text);
        QTest::keyClick(f->editBackupFolder, Qt::Key_Return);
    };
    // Typed without the trailing slash, with blanks around it.
    type("  " + tmp.filePath("bk") + " ");
    // Leading and trailing blanks are trimmed and a trailing slash is added, giving folder
    // exactly; an accepted folder brings no message.
    EXPECT_EQ(f->BackupFolder(), folder);
    EXPECT_EQ(f->editBackupFolder->text(), folder);
    EXPECT_EQ(Global().settings->Header(stBackupFolder).Text(), folder);
    EXPECT_EQ(f->lstDataFile->count(), 2);
    EXPECT_TRUE(dialogs.boxes.empty());

    // A folder that does not exist, or a relative one: a clear message, the
    // folder in use stays.
    for (const QString& bad : {tmp.filePath("nowhere"), QStringLiteral("relative/bk")}) {
        // A relative path is refused with the same "does not exist" message as a missing absolute
        // one.
        dialogs.boxes.clear();
        type(bad);
        ASSERT_EQ(dialogs.boxes.size(), size_t(1)) << bad.toStdString();
        EXPECT_TRUE(dialogs.boxes[0].first.startsWith("The backup folder "));
        EXPECT_TRUE(dialogs.boxes[0].first.endsWith(" does not exist."));
        EXPECT_EQ(f->BackupFolder(), folder);
        EXPECT_EQ(f->editBackupFolder->text(), folder);
        EXPECT_EQ(Global().settings->Header(stBackupFolder).Text(), folder);
    }
}

TEST_F(DataBackupFormTest, BackupWritesTheFileAndTellsWhere) {
    {
        // Both forms live only in this block, so they are gone before the real backups; neither
        // failed attempt calls the save hook.
        const auto f = Open(QString());
        f->btnBackup->click();
        const auto g = Open(tmp.filePath("missing"));
        g->btnBackup->click();
        ASSERT_EQ(dialogs.boxes.size(), size_t(2));
        EXPECT_EQ(dialogs.boxes[0].first, "Please choose a backup folder first.");
        EXPECT_EQ(dialogs.boxes[1].first,
                  "The backup folder does not exist. Please choose another one.");
        EXPECT_EQ(saves, 0);
        dialogs.boxes.clear();
    }
    const auto f = Open(folder);
    for (int i = 0; i < 2; ++i) {
        // Row 0 is selected again before each click because backup is enabled only on the
        // new-backup row, and each backup refills the list.
        f->lstDataFile->setCurrentRow(0);
        f->btnBackup->click();
    }
    EXPECT_EQ(saves, 2);
    // Each backup holds what its save wrote: the save came before the packing.
    EXPECT_EQ(UnpackedFile(folder + "Orbalume_Data_2026_12_13.bak", "Timers.dat"), "saved 1");
    // The second backup of the same day gets the _1 suffix, and holds the second save's text.
    EXPECT_EQ(UnpackedFile(folder + "Orbalume_Data_2026_12_13_1.bak", "Timers.dat"), "saved 2");
    ASSERT_EQ(dialogs.boxes.size(), size_t(2));
    EXPECT_EQ(dialogs.boxes[1].first, "The data has been backed up.\n\nFile location: " + folder +
                                          "Orbalume_Data_2026_12_13_1.bak");
    // The fixed Today value, written in the format set up in SetUp.
    EXPECT_EQ(Global().settings->Header(stLastBackup).Text(), "2026-12-13");
    EXPECT_TRUE(f->lblMsg->text().isEmpty());
    EXPECT_TRUE(f->btnBackup->isEnabled());
    EXPECT_EQ(f->lstDataFile->count(), 3);
    EXPECT_TRUE(f->lstDataFile->item(1)->text().startsWith("Orbalume_Data_2026_12_13_1.bak"));
    const TBackupReadResult r = ReadBackupFile(folder + "Orbalume_Data_2026_12_13.bak", {});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The salt stored in the backup is the data file key set in SetUp.
    EXPECT_EQ(r.info.salt, "chlavsnS");
    EXPECT_EQ(r.info.items.size(), size_t(7));
}

TEST_F(DataBackupFormTest, RestoreAsksChecksAndHandsOver) {
    const std::vector<RawItem> items{Packed("", "Config.db", "settings")};
    WriteFile(folder + "Orbalume_Data_2026_12_01.bak", AssembleBackup(items));
    const auto f = Open(folder);
    // Row 1 is the only backup file in the list.
    f->lstDataFile->setCurrentRow(1);

    answerYes = false;
    f->btnRecover->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], "Restore the data from \"" + folder +
                                "Orbalume_Data_2026_12_01.bak\" now?\nThe current data will be "
                                "replaced; the program closes and starts again after the restore.");
    EXPECT_TRUE(jobs.empty());
    // Answering no leaves result() at 0: the dialog neither accepts nor rejects.
    EXPECT_EQ(f->result(), 0);

    answerYes = true;
    f->btnRecover->click();
    ASSERT_EQ(jobs.size(), size_t(1));
    EXPECT_EQ(jobs[0].code, kAssistJobRestore);
    EXPECT_EQ(jobs[0].text1, "Data Restore");
    EXPECT_EQ(jobs[0].text2, "Restoring data, please wait...");
    EXPECT_TRUE(jobs[0].flag);
    EXPECT_EQ(jobs[0].number, 6);
    EXPECT_EQ(jobs[0].text3, folder + "Orbalume_Data_2026_12_01.bak");
    EXPECT_EQ(jobs[0].text4, Global().dataFolder);
    // text5 carries a password digest; this backup has none, so it is empty and no password was
    // asked.
    EXPECT_TRUE(jobs[0].text5.isEmpty());
    EXPECT_TRUE(passwordAsked.isEmpty());
    // A successful hand-over accepts the dialog.
    EXPECT_EQ(f->result(), QDialog::Accepted);

    // A hand-over that fails is told with its reason; the dialog, and so
    // the program, stays open.
    const auto g = Open(folder);
    // A second dialog over the same folder; jobs still holds the first one, so two are counted
    // below.
    g->lstDataFile->setCurrentRow(1);
    handOverError = "The restore program /x/Assist is missing.";
    g->btnRecover->click();
    EXPECT_EQ(jobs.size(), size_t(2));
    ASSERT_EQ(dialogs.boxes.size(), size_t(1));
    EXPECT_EQ(dialogs.boxes[0].first,
              "The data could not be restored: The restore program /x/Assist is missing.\n\n"
              "Nothing was changed; the program keeps its previous data.");
    EXPECT_EQ(g->result(), 0);
    EXPECT_TRUE(g->btnRecover->isEnabled());
}

// A backup that holds neither the tasks nor the settings (one of an empty
// data folder) is restored only when the user says so.
TEST_F(DataBackupFormTest, BackupWithoutTasksOrSettingsAsksFirst) {
    // Newest first, rows 1 to 3 are the backup with only Timers.dat, the one with only a file
    // under Music\, and the empty one.
    WriteFile(folder + "Orbalume_Data_2026_12_01.bak", AssembleBackup({}));
    WriteFile(folder + "Orbalume_Data_2026_12_02.bak",
              AssembleBackup({Packed("Music\\", "1.dat", "songs")}));
    WriteFile(folder + "Orbalume_Data_2026_12_03.bak",
              AssembleBackup({Packed("", "Timers.dat", "tasks")}));
    const auto f = Open(folder);
    struct Case {
        int row;
        bool yes;
        int questions; // the restore question, then the one about the contents
        size_t jobs;
    };
    // Rows 3 and 2 hold neither file, so the second question comes and only a yes hands over; row
    // 1 holds the tasks, so only the restore question is asked and the job follows.
    for (const Case& c : {Case{3, false, 2, 0}, Case{2, false, 2, 0}, Case{2, true, 2, 1},
                          Case{1, false, 1, 1}}) {
        SCOPED_TRACE(c.row);
        questions.clear();
        jobs.clear();
        // The result left by an earlier accepted case is reset so each case starts from an open
        // dialog.
        f->setResult(0);
        f->lstDataFile->setCurrentRow(c.row);
        // Yes to the restore; the answer under test to the second question.
        int asked = 0;
        f->AskYesNo = [&](const QString& text, const QString&) {
            questions << text;
            // The first call, the restore question, always answers yes; later calls answer c.yes.
            return ++asked == 1 || c.yes;
        };
        f->btnRecover->click();
        ASSERT_EQ(questions.size(), c.questions) << questions.join(" | ").toStdString();
        if (c.questions == 2) {
            EXPECT_EQ(questions[1], "The backup " + f->ItemFile(c.row) +
                                        " holds neither the tasks (Timers.dat) nor the settings "
                                        "(Config.db): after the restore the program has no tasks "
                                        "and only what else the backup holds.\n\nRestore it all "
                                        "the same?");
        }
        EXPECT_EQ(jobs.size(), c.jobs);
        EXPECT_TRUE(dialogs.boxes.empty());
    }
}

// The whole-file check runs beside the window: the dialog keeps serving its
// events and shows how far the check is, its controls wait, and closing the
// dialog meanwhile cancels the check without a message.
TEST_F(DataBackupFormTest, CheckRunsBesideTheWindowAndCanBeCancelled) {
    WriteFile(folder + "Orbalume_Data_2026_12_01.bak",
              AssembleBackup({Packed("", "Config.db", "settings")}));
    const auto f = Open(folder);
    f->lstDataFile->setCurrentRow(1);
    std::atomic<bool> halfway{false};
    std::atomic<bool> stopped{false};
    // The check reports 50 of 100, then spins until the progress callback returns false, the
    // dialog's request to stop; the 20-second limit ends it if no request comes.
    f->CheckBackup = [&](const QString&, const QString&, const TBackupProgress& progress) {
        progress(50, 100);
        halfway = true;
        // Waits until the dialog asks it to stop (or gives up).
        WaitFor([&] { return !progress(50, 100); }, 20000);
        stopped = true;
        TBackupReadResult r;
        r.error = "The backup was cancelled.";
        return r;
    };
    QString shown;
    QString buttons;
    bool stillChecking = false;
    QTimer probe;
    probe.setInterval(10);
    // Polls every 10 ms while click() runs the check and acts once: after halfway and a label
    // ending in 50%, it records the label, the buttons and the list's state, closes the dialog,
    // and notes whether the check goes on with result 0.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!halfway || !shown.isEmpty() || !f->lblMsg->text().endsWith("50%")) return;
        shown = f->lblMsg->text();
        buttons = Buttons(*f) + (f->lstDataFile->isEnabled() ? "L" : "-");
        f->reject();
        stillChecking = f->Checking() && f->result() == 0;
    });
    probe.start();
    // click() returns only once the check has ended, with the probe firing meanwhile, which shows
    // the dialog kept serving events.
    f->btnRecover->click();
    probe.stop();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(shown, "Checking the backup file... 50%");
    EXPECT_EQ(buttons, "----");
    EXPECT_TRUE(stillChecking);
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(f->result(), 0);
    // After the cancelled check the dialog no longer checks, its message is cleared and the file
    // row's buttons are enabled again.
    EXPECT_FALSE(f->Checking());
    EXPECT_TRUE(f->lblMsg->text().isEmpty());
    EXPECT_EQ(Buttons(*f), "RD-");

    // Not checking: closing closes.
    f->reject();
    // With no check under way, reject() closes the dialog as usual.
    EXPECT_EQ(f->result(), QDialog::Rejected);
}

TEST_F(DataBackupFormTest, ProtectedOrDamagedBackups) {
    const std::vector<RawItem> items{Packed("", "Config.db", "settings")};
    // The digest is the SHA-1 text hash of the data file key followed by the password.
    const QString digest = HashText("chlavsnS" + QStringLiteral("pw"), hhSha1);
    Trailer t;
    t.passwordDigest = digest;
    WriteFile(folder + "Orbalume_Data_2026_12_03.bak", AssembleBackup(items, t));
    QByteArray damaged = AssembleBackup(items);
    // Flipping bits of the fourth byte damages an otherwise well-formed backup.
    damaged[3] = char(damaged[3] ^ 0x21);
    WriteFile(folder + "Orbalume_Data_2026_12_02.bak", damaged);
    WriteFile(folder + "Orbalume_Data_2026_12_01.bak", "no backup at all\x07");
    // Newest first, row 1 is the protected backup, row 2 the damaged one and row 3 the file that
    // is no backup at all.
    const auto f = Open(folder);

    // Protected: the password dialog gets the check and the salt; cancelled
    // hands nothing over.
    f->lstDataFile->setCurrentRow(1);
    passwordDigest.clear();
    f->btnRecover->click();
    ASSERT_EQ(passwordAsked.size(), 1);
    // The password dialog receives the first ten and last ten characters of the digest joined,
    // then the salt, which the recorder puts after a slash.
    EXPECT_EQ(passwordAsked[0], digest.left(10) + digest.right(10) + "/chlavsnS");
    EXPECT_TRUE(jobs.empty());
    passwordDigest = digest;
    f->btnRecover->click();
    ASSERT_EQ(jobs.size(), size_t(1));
    // The full digest goes with the job in text5.
    EXPECT_EQ(jobs[0].text5, digest);

    // Damaged or no backup: refused with the reason, nothing handed over.
    jobs.clear();
    for (int row : {2, 3}) {
        dialogs.boxes.clear();
        f->lstDataFile->setCurrentRow(row);
        f->btnRecover->click();
        ASSERT_EQ(dialogs.boxes.size(), size_t(1)) << row;
        // The damaged file and the non-backup open with the same sentence; the reason that follows
        // it is not compared.
        EXPECT_TRUE(dialogs.boxes[0].first.startsWith(
            "This is not a valid backup file; it cannot be restored.\n\n"))
            << dialogs.boxes[0].first.toStdString();
    }
    EXPECT_TRUE(jobs.empty());
}

} // namespace
