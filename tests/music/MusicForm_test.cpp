#include "MusicForm.h"

#include "FakeIdleInhibitor.h"
#include "FakeMediaPlayer.h"
#include "FakePlaybackTimer.h"
#include "Global.h"
#include "HyCategoryTreeModel.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "HySkinTreeView.h"
#include "HyStdCtrls.h"
#include "MusicLibrary.h"
#include "MusicSettings.h"
#include "Settings.h"
#include "SongReadJob.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include "QtTestApp.h"
#include "QtWidgetTestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

bool IsAudio(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mp3") || suffix == QLatin1String("wma") ||
           suffix == QLatin1String("wav");
}

// The page over a private data folder, with a reader that accepts audio
// names without opening them and a fake player.
struct PageFixture {
    QTemporaryDir dir;
    std::unique_ptr<TfrmMusic> page;
    TFakeMediaPlayer* player = nullptr;
    std::atomic<int> readDelayMs{0};
    QStringList questions;
    bool answer = true;
    int beeps = 0;
    QStringList opened;
    std::vector<std::tuple<int, int, QString>> handedOver;
    bool taskEditorMusic = true;
    // As the main window makes it: the shown category's songs read later.
    bool readSongsLater = false;

    PageFixture() {
        TestWidgetApp();
        SetMsgLanguage(HyLanguageEnglish);
        TGlobal& g = Global();
        g.languageIndex = HyLanguageEnglish;
        g.dataFolder = dir.path() + QStringLiteral("/");
        g.dataFileKey = QStringLiteral("PageKey");
        g.formats = TFormatSettings();
        g.settings = std::make_unique<TDataTable>();
        g.settings->SetHeaderCount(80);
        g.settings->Header(stSkin).SetText(QStringLiteral("Dawn"));
        g.settings->InitEmpty(6, 14);
        // Written by the test where the main window would write it.
        g.settings->CheckBytes = true;
        g.settings->SetFileName(dir.path() + QStringLiteral("/Config.db"));
        g.skins = CreateSkinsTable();
    }
    ~PageFixture() {
        page.reset();
        Global().settings.reset();
        Global().skins.reset();
    }

    // `show`: shown at once; else `firstShow` runs the show step without
    // showing, and without it the page stays as the start leaves a tab that
    // was never opened.
    TfrmMusic& Create(bool show = true, bool firstShow = true) {
        TMusicPageOptions options;
        options.reader = [this](const QString& path, TMusicFileInfo& info) {
            if (readDelayMs > 0) QThread::msleep(ulong(readDelayMs.load()));
            if (!IsAudio(path)) return false;
            info.format = QFileInfo(path).suffix().toUpper();
            info.title = QFileInfo(path).completeBaseName();
            info.artist = QStringLiteral("Artist ") + info.title;
            info.duration = 61000;
            return true;
        };
        options.playback.createPlayer = [this]() {
            auto fake = std::make_unique<TFakeMediaPlayer>();
            player = fake.get();
            return std::unique_ptr<IMediaPlayer>(std::move(fake));
        };
        options.playback.createTimer = []() { return std::make_unique<TFakePlaybackTimer>(); };
        options.playback.inhibitor = std::make_unique<TFakeIdleInhibitor>();
        options.readSongsLater = readSongsLater;
        page = std::make_unique<TfrmMusic>(nullptr, std::move(options));
        page->AskYesNo = [this](const QString& text, const QString&) {
            questions << text;
            return answer;
        };
        page->ShowInformation = [](const QString&) {};
        page->Beep = [this]() { ++beeps; };
        page->OpenFolder = [this](const QString& path) {
            opened << path;
            return true;
        };
        page->TaskEditorIsMusic = [this]() { return taskEditorMusic; };
        page->SetToTimer = [this](int category, int row, const QString& title) {
            handedOver.emplace_back(category, row, title);
            return true;
        };
        page->resize(760, 480);
        if (show) {
            page->show();
            EXPECT_TRUE(ServeUntil([this] { return page->PageShown(); }));
        } else if (firstShow) {
            page->FormShow();
        }
        return *page;
    }

    // Songs named "<prefix><i>.mp3" added to a category at once (no sorting).
    void Fill(int category, int count, const QString& prefix = QStringLiteral("Song ")) {
        TMusicLibrary& library = page->Library();
        library.EnsureSongs(category)->Header(shSortFlags).SetAsInteger(sfAscending);
        std::vector<TReadSong> songs;
        for (int i = 0; i < count; ++i) {
            TReadSong song;
            song.path =
                dir.path() + QStringLiteral("/lib/%1/%2%3.mp3").arg(category).arg(prefix).arg(i);
            song.info.title = prefix + QString::number(i);
            song.info.artist = QStringLiteral("Artist %1").arg(i);
            song.info.format = QStringLiteral("MP3");
            song.info.duration = 1000 * (i + 1);
            songs.push_back(song);
        }
        library.AddReadSongs(category, songs);
        if (category == page->ShownCategory()) page->ShowCategory(-1, true);
        page->tvType->UpdateCount(category);
    }

    TDataTable& Shown() const { return *page->ShownTable(); }
    void SetCurrent(int row) {
        page->List()->SelectRows(3, row);
        Shown().SetCurrentIndex(row);
    }
    QString Music(int cell) const {
        TRow* row = Global().settings->Rows(kMusicSettingsRow);
        return cell < row->CellCount() ? row->Cells(cell).Text() : QString();
    }
    // Music setting `cell` as the settings file on disk holds it.
    QString MusicOnDisk(int cell) const {
        TDataTable saved;
        saved.CheckBytes = true;
        saved.LoadFromFile(dir.path() + QStringLiteral("/Config.db"), 0, 0);
        if (saved.RowCount() <= kMusicSettingsRow) return QStringLiteral("<no row>");
        TRow* row = saved.Rows(kMusicSettingsRow);
        return cell < row->CellCount() ? row->Cells(cell).Text() : QString();
    }
    // The playing marks of column 0, row by row ("1": the pointer).
    QString Marks() const {
        QString marks;
        THyCell cell;
        for (int r = 0; r < Shown().RowCount(); ++r) {
            cell.SetRowIndex(r);
            cell.SetColIndex(0);
            page->ListCellPaint(&cell);
            marks += cell.DrawPointer() ? u'1' : u'0';
        }
        return marks;
    }
    QPoint NodePoint(int row) const {
        return page->tvType->visualRect(page->tvType->FindNode(row)).center();
    }
};

TEST(MusicPage, FirstStartShowsTheFirstChildAndItsSaveStoresTheWidthsBeforeTheSettingsFile) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    // The default library shows row 1, the first child of the first category.
    EXPECT_EQ(page.ShownCategory(), 1);
    EXPECT_EQ(page.tvType->SelectedRow(), 1);
    EXPECT_EQ(page.lblPath->text(), page.tvType->PathText(1));
    EXPECT_TRUE(page.lblPath->text().contains(QStringLiteral(" >> ")));
    EXPECT_TRUE(page.PageShown());
    EXPECT_EQ(page.lblType->text(), "Categories");
    EXPECT_EQ(page.List()->Caption(2), "Length");
    EXPECT_TRUE(page.pnlInfo->isHidden());
    EXPECT_TRUE(page.editQueryName->isHidden());
    EXPECT_EQ(page.tcbVolume->value(), 55);
    // Only the shown category's songs are loaded at start.
    for (int row = 0; row < page.Library().CategoryCount(); ++row)
        EXPECT_EQ(page.Library().LoadedSongs(row) != nullptr, row == 1) << row;

    // Every control a user reaches has a name a screen reader can read.
    QStringList unnamed;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QSlider*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<THyDataGrid*>(w);
        if (!control || w->objectName().isEmpty()) continue;
        const auto* button = qobject_cast<QAbstractButton*>(w);
        if (w->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
            unnamed << w->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u',').toStdString();

    ASSERT_TRUE(page.SetTypeWidth(240));
    page.List()->SetWidths(QStringLiteral("50.30.0"));
    f.Fill(1, 3);
    // The main window's save: the page's state, then the settings file,
    // while the page still lives.
    page.SaveState();
    SaveSettings(Global(), true);
    EXPECT_EQ(f.MusicOnDisk(msCategoryWidth), "240");
    EXPECT_EQ(f.MusicOnDisk(msColumnWidths), "50.30.0");
    f.page.reset();
    // The library went to disk: the next page shows the same category with its songs.
    TfrmMusic& again = f.Create();
    EXPECT_EQ(again.ShownCategory(), 1);
    EXPECT_EQ(f.Shown().RowCount(), 3);
    EXPECT_EQ(again.TypeWidth(), 240);
}

TEST(MusicPage, SplittersAcceptOnlySizesStrictlyBetween100And350) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    const struct {
        int pixels;
        bool accepted;
    } cases[] = {{100, false}, {101, true}, {349, true}, {350, false}, {60, false}, {400, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(page.SetTypeWidth(200));
        ASSERT_TRUE(page.SetInfoHeight(158));
        EXPECT_EQ(page.SetTypeWidth(c.pixels), c.accepted) << c.pixels;
        EXPECT_EQ(page.TypeWidth(), c.accepted ? c.pixels : 200) << c.pixels;
        EXPECT_EQ(page.SetInfoHeight(c.pixels), c.accepted) << c.pixels;
        EXPECT_EQ(page.InfoHeightNow(), c.accepted ? c.pixels : 158) << c.pixels;
    }
    // The path label follows the song pane.
    ASSERT_TRUE(page.SetTypeWidth(250));
    EXPECT_EQ(page.lblPath->x(), 250 + page.Splitter1->handleWidth() + 6);
}

TEST(MusicPage, RowNumbersAreCutToFourCharacters) {
    const struct {
        int row;
        const char* text;
    } cases[] = {{0, "  1."},   {8, "  9."},   {98, " 99."},
                 {998, "999."}, {999, "1000"}, {12344, "1234"}};
    for (const auto& c : cases) EXPECT_EQ(TfrmMusic::RowNumberText(c.row), c.text);
}

TEST(MusicPage, CellsShowTheSongAndColourMissingPlayingAndSelectedRows) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    f.Fill(1, 4);
    f.Shown().Rows(2)->Cells(scPresent).SetAsBoolean(false);
    THyCell cell;
    const auto paint = [&](int row, int column) {
        cell.SetRowIndex(row);
        cell.SetColIndex(column);
        page.ListCellPaint(&cell);
    };
    paint(0, 0);
    EXPECT_EQ(cell.Text(), "  1. Song 0");
    paint(1, 1);
    EXPECT_EQ(cell.Text(), "Artist 1");
    paint(3, 2);
    EXPECT_EQ(cell.Text(), "0:04");
    const QColor normal = cell.FontColor();
    paint(2, 0);
    EXPECT_EQ(cell.FontColor(), QColor(Qt::gray));
    // Rows below the table are empty cells.
    paint(40, 0);
    EXPECT_TRUE(cell.Text().isEmpty());

    // The playing row: blue with the pointer mark in column 0.
    f.SetCurrent(1);
    page.PlayCurrent();
    ASSERT_EQ(page.PlayingRow(), 1);
    paint(1, 0);
    EXPECT_EQ(cell.FontColor(), QColor(Qt::blue));
    EXPECT_TRUE(cell.DrawPointer());
    paint(1, 1);
    EXPECT_FALSE(cell.DrawPointer());
    // Missing wins over playing; selected rows take the selection colours.
    f.SetCurrent(3);
    paint(3, 0);
    EXPECT_NE(cell.FontColor(), normal);
    EXPECT_FALSE(cell.DrawPointer());
}

TEST(MusicPage, SongMenuItemsFollowTheCurrentRowPlaybackAndTheTaskEditor) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    f.Fill(1, 3);
    const auto enabled = [&]() {
        page.pmSongPopup();
        QString s;
        for (QAction* a :
             {page.muSongInfo, page.muSongOpenFolder, page.muSongSelectInvert, page.muSongSelectAll,
              page.muSongDelete, page.muSongDeleteFile, page.muSongSetToTimers})
            s += a->isEnabled() ? u'1' : u'0';
        return s;
    };
    // info, folder, invert, all, delete, delete file, set to task
    EXPECT_EQ(enabled(), "0001000");
    f.SetCurrent(0);
    EXPECT_EQ(enabled(), "1111111");
    f.taskEditorMusic = false;
    EXPECT_EQ(enabled(), "1111110");
    f.taskEditorMusic = true;
    page.PlayCurrent(); // row 0 plays
    EXPECT_EQ(enabled(), "1111000");
    f.SetCurrent(2);
    EXPECT_EQ(enabled(), "1111111");

    page.muSongSetToTimers->trigger();
    ASSERT_EQ(f.handedOver.size(), 1u);
    EXPECT_EQ(f.handedOver[0], std::make_tuple(1, 2, QStringLiteral("Song 2")));
    page.muSongOpenFolder->trigger();
    EXPECT_EQ(f.opened.value(0), f.Shown().Rows(2)->Cells(scPath).Text());

    // Remove from the list keeps the playing song found.
    page.muSongDelete->trigger();
    EXPECT_EQ(f.Shown().RowCount(), 2);
    EXPECT_EQ(page.PlayingRow(), 0);
    EXPECT_EQ(page.tvType->FindNode(1).data().toString().right(3), "(2)");
    page.muSongSelectAll->trigger();
    for (int r = 0; r < 2; ++r) EXPECT_TRUE(f.Shown().Rows(r)->Cells(scSelected).AsBoolean());
    page.muSongSelectInvert->trigger();
    for (int r = 0; r < 2; ++r) EXPECT_FALSE(f.Shown().Rows(r)->Cells(scSelected).AsBoolean());
}

TEST(MusicPage, TheSongCaptionStaysClearOfTheProgressBar) {
    PageFixture f;
    TfrmMusic& page = f.Create(false); // a song starts while another page is shown
    f.Fill(1, 2, QStringLiteral("A rather long song title that will not fit beside the bar "));
    f.SetCurrent(1);
    page.PlayCurrent();
    ASSERT_NE(f.player, nullptr);
    EXPECT_FALSE(page.trbProgress->isHidden());
    page.show();
    QTRY_VERIFY(page.trbProgress->isVisible());
    EXPECT_GT(page.lblState->geometry().left(), page.trbProgress->geometry().right());
    EXPECT_LE(page.lblState->geometry().right(), page.sbPrev->geometry().left());
    const QFontMetrics metrics(page.lblState->font());
    EXPECT_LE(metrics.horizontalAdvance(page.lblState->text()), page.lblState->width())
        << "the caption is cut to its room";
}

TEST(MusicPage, DeleteKeyAsksThenRemovesTheSelectedSongsFromTheList) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    f.Fill(1, 4);
    const QString file = f.Shown().Rows(2)->Cells(scPath).Text();
    f.SetCurrent(2);
    f.answer = false;
    QTest::keyClick(page.List(), Qt::Key_Delete);
    ASSERT_EQ(f.questions.size(), 1);
    EXPECT_EQ(f.questions[0],
              "Remove the selected songs from the list?\nTheir files stay on the disk.");
    EXPECT_EQ(f.Shown().RowCount(), 4) << "No keeps the songs";

    f.answer = true;
    QTest::keyClick(page.List()->ScrollBox(), Qt::Key_Delete);
    EXPECT_EQ(f.questions.size(), 2);
    ASSERT_EQ(f.Shown().RowCount(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_NE(f.Shown().Rows(r)->Cells(scPath).Text(), file);
    EXPECT_EQ(page.tvType->FindNode(1).data().toString().right(3), "(3)");

    // The playing song is not removed: a beep, no question.
    f.SetCurrent(0);
    page.PlayCurrent();
    QTest::keyClick(page.List(), Qt::Key_Delete);
    EXPECT_EQ(f.questions.size(), 2);
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(f.Shown().RowCount(), 3);
}

TEST(MusicPage, CategoryMenuRefusesToDeleteParentsAndThePlayingCategory) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    f.Fill(1, 2);
    f.Fill(4, 2);
    f.SetCurrent(0);
    page.PlayCurrent();
    ASSERT_EQ(page.PlayingCategory(), 1);
    const auto deletable = [&](int row) {
        EXPECT_TRUE(page.tvType->PopupAt(f.NodePoint(row), QPoint()));
        page.pmType->close();
        page.pmTypePopup();
        return page.muTypeDelete->isEnabled();
    };
    page.tvType->expandAll();
    EXPECT_FALSE(deletable(0)); // has children
    EXPECT_FALSE(deletable(1)); // plays
    EXPECT_TRUE(deletable(2));
    // Sorting is offered only for the shown category.
    EXPECT_FALSE(page.muTypeSortAuto->isEnabled());
    EXPECT_TRUE(deletable(4));

    f.answer = false;
    page.muTypeDelete->trigger();
    EXPECT_TRUE(page.tvType->FindNode(4).isValid());
    ASSERT_EQ(f.questions.size(), 1);
    // The category is named without the song count its node shows.
    const QString name = page.Library().CategoryName(4);
    ASSERT_EQ(page.tvType->FindNode(4).data().toString(), name + "(2)");
    EXPECT_EQ(f.questions[0], "Delete the category \"" + name + "\" and all of its songs?");
    f.answer = true;
    page.muTypeDelete->trigger();
    EXPECT_FALSE(page.tvType->FindNode(4).isValid());

    // A new category after the context node's siblings, selected and shown.
    ASSERT_TRUE(page.tvType->PopupAt(f.NodePoint(2), QPoint()));
    page.pmType->close();
    page.muTypeNew->trigger();
    const int added = page.Library().CategoryCount() - 1;
    EXPECT_EQ(page.Library().Parent(added), 0);
    EXPECT_EQ(page.ShownCategory(), added);
    EXPECT_TRUE(page.tvType->Renaming());
    // The new name reaches the path label as soon as the editor closes.
    auto* editor = page.tvType->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Late songs"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(ServeUntil([&] { return page.Library().CategoryName(added) == "Late songs"; }));
    EXPECT_TRUE(page.lblPath->text().endsWith(QStringLiteral(" >> Late songs")));
}

TEST(MusicPage, SearchSelectsTheHitContinuesAfterItAndBeepsWithoutOne) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    f.Fill(1, 3, QStringLiteral("Walk "));
    f.Fill(2, 2, QStringLiteral("Run "));
    f.Fill(9, 1, QStringLiteral("Walk far "));

    page.sbSearch->click();
    EXPECT_FALSE(page.editQueryName->isHidden());
    EXPECT_FALSE(page.sbClearSearch->isHidden());
    EXPECT_TRUE(page.SearchRestart());

    page.editQueryName->setText(QStringLiteral("wALK"));
    page.sbSearch->click();
    EXPECT_EQ(page.ShownCategory(), 1);
    EXPECT_EQ(f.Shown().CurrentIndex(), 0);
    EXPECT_FALSE(page.SearchRestart());
    // Again: after the found row, then on to the next node that has one.
    QTest::keyClick(page.editQueryName, Qt::Key_Return);
    EXPECT_EQ(f.Shown().CurrentIndex(), 1);
    page.Search(QStringLiteral("walk"));
    page.Search(QStringLiteral("walk"));
    EXPECT_EQ(page.ShownCategory(), 9);
    EXPECT_EQ(page.tvType->SelectedRow(), 9);
    EXPECT_EQ(f.Shown().CurrentIndex(), 0);
    EXPECT_TRUE(f.Shown().Rows(0)->Cells(scSelected).AsBoolean());
    // From the last node the search wraps to the first.
    page.Search(QStringLiteral("walk"));
    EXPECT_EQ(page.ShownCategory(), 1);
    EXPECT_EQ(f.beeps, 0);

    EXPECT_FALSE(page.Search(QStringLiteral("nowhere")));
    EXPECT_EQ(f.beeps, 1);
    EXPECT_TRUE(page.SearchRestart());
    page.sbClearSearch->click();
    EXPECT_TRUE(page.editQueryName->isHidden());
    EXPECT_TRUE(page.editQueryName->text().isEmpty());
}

TEST(MusicPage, InformationPanelEditsTheRowAndNeverTheFile) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    const QString path = f.dir.path() + QStringLiteral("/tagged.mp3");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ID3 not really");
    file.close();
    TReadSong song;
    song.path = path;
    song.info = TMusicFileInfo();
    song.info.title = QStringLiteral("Old title");
    song.info.artist = QStringLiteral("Old artist");
    song.info.album = QStringLiteral("Old album");
    song.info.format = QStringLiteral("MP3");
    song.info.bitRate = 128;
    song.info.sampleRate = 44100;
    page.Library().AddReadSongs(1, {song});
    f.Fill(1, 1, QStringLiteral("Zed "));
    page.ShowCategory(-1, true);
    const int row = TMusicLibrary::FindSong(f.Shown(), path);
    f.SetCurrent(row);

    page.muSongInfo->trigger();
    EXPECT_TRUE(page.pnlInfo->isVisible());
    EXPECT_EQ(page.editTitle->text(), "Old title");
    EXPECT_EQ(page.editArtist->text(), "Old artist");
    EXPECT_EQ(page.editAlbum->text(), "Old album");
    EXPECT_TRUE(page.lblFormatText->text().startsWith(QStringLiteral("MP3")));
    EXPECT_EQ(page.lblFileNameText->toolTip(), path);
    EXPECT_EQ(page.editTitle->maxLength(), 100);

    page.editTitle->setText(QStringLiteral("New title"));
    page.editAlbum->setText(QStringLiteral("New album"));
    EXPECT_EQ(f.Shown().Rows(row)->Cells(scTitle).Text(), "New title");
    EXPECT_EQ(f.Shown().Rows(row)->Cells(scAlbum).Text(), "New album");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ID3 not really"));
    file.close();

    // Another current row refills the panel; none hides it.
    f.SetCurrent(1 - row);
    EXPECT_EQ(page.editTitle->text(), "Zed 0");
    QTest::mouseClick(page.lblFileNameText, Qt::LeftButton);
    EXPECT_EQ(f.opened.value(0), f.Shown().Rows(1 - row)->Cells(scPath).Text());
    f.Shown().SetCurrentIndex(-1);
    EXPECT_FALSE(page.pnlInfo->isVisible());
}

TEST(MusicPage, AddsFilesOffTheUserInterfaceThreadInTheChosenOrder) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    page.Library().EnsureSongs(1)->Header(shSortFlags).SetAsInteger(sfAscending);
    f.Fill(1, 1, QStringLiteral("Known "));
    const QString known = f.Shown().Rows(0)->Cells(scPath).Text();
    const QString folder = f.dir.path() + QStringLiteral("/picked/");
    page.ChooseFiles = [&](const QString& start, const QString& filter) {
        EXPECT_TRUE(filter.contains(QStringLiteral("*.mp3")));
        EXPECT_TRUE(start.isEmpty());
        return QStringList{folder + QStringLiteral("c.mp3"), folder + QStringLiteral("notes.txt"),
                           known.toUpper(), folder + QStringLiteral("a.WAV"),
                           folder + QStringLiteral("b.wma")};
    };
    f.readDelayMs = 5;
    page.muAddFile->trigger();
    EXPECT_TRUE(page.Adding());
    EXPECT_FALSE(page.sbCancelAdd->isHidden());
    page.WaitForAdding();
    EXPECT_FALSE(page.Adding());
    EXPECT_TRUE(page.sbCancelAdd->isHidden());
    ASSERT_EQ(f.Shown().RowCount(), 4);
    const QStringList titles = {f.Shown().Rows(1)->Cells(scTitle).Text(),
                                f.Shown().Rows(2)->Cells(scTitle).Text(),
                                f.Shown().Rows(3)->Cells(scTitle).Text()};
    EXPECT_EQ(titles, (QStringList{"c", "a", "b"}));
    EXPECT_EQ(f.Music(msLastFolder), f.dir.path() + QStringLiteral("/picked"));
    EXPECT_TRUE(page.tvType->FindNode(1).data().toString().endsWith(QStringLiteral("(4)")));
    // The file the reader refused is counted in the status line, with the reason.
    EXPECT_EQ(page.lblState->accessibleDescription(),
              "Skipped 1 of 4 files: not a readable MP3, WMA or WAV file");

    // Cancelling keeps what was read and stops the rest.
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many << folder + QStringLiteral("many%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
    f.readDelayMs = 2;
    int progressCalls = 0;
    page.AddFilesAsync(many, 2);
    page.OnSongsAdded = [&](int category, int added) {
        EXPECT_EQ(category, 2);
        progressCalls = added;
    };
    // Cancelled once a few songs are read, whatever the machine's speed.
    const QString firstProgress = page.lblState->accessibleDescription();
    ASSERT_TRUE(ServeUntil([&] {
        const QString text = page.lblState->accessibleDescription();
        return text != firstProgress && !text.startsWith(QStringLiteral("Adding songs: 0 "));
    })) << page.lblState->accessibleDescription().toStdString();
    page.CancelAdding();
    page.WaitForAdding();
    TDataTable* other = page.Library().LoadedSongs(2);
    ASSERT_NE(other, nullptr);
    EXPECT_GT(other->RowCount(), 0);
    EXPECT_LT(other->RowCount(), 400);
    EXPECT_EQ(progressCalls, other->RowCount());
    EXPECT_EQ(f.Shown().RowCount(), 4); // the shown category is untouched
}

TEST(MusicPage, FilesDroppedOnTheListOrANodeAreAdded) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    const QString root = f.dir.path() + QStringLiteral("/drop");
    QDir().mkpath(root + QStringLiteral("/album"));
    for (const char* name : {"one.mp3", "cover.png", "album/two.wav", "album/three.txt"}) {
        QFile file(root + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(root + QStringLiteral("/one.mp3")),
                  QUrl::fromLocalFile(root + QStringLiteral("/cover.png")),
                  QUrl::fromLocalFile(root + QStringLiteral("/album"))});
    QWidget* box = page.List()->ScrollBox();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    page.WaitForAdding();
    ASSERT_EQ(f.Shown().RowCount(), 2);
    EXPECT_EQ(f.Shown().Rows(0)->Cells(scTitle).Text(), "one");

    // Onto a node: that category takes them.
    page.tvType->DropAt(f.NodePoint(5), THySkinTreeView::TDragKind::Files, {},
                        THySkinTreeView::AudioFilesOf(mime.urls()));
    page.WaitForAdding();
    ASSERT_NE(page.Library().LoadedSongs(5), nullptr);
    EXPECT_EQ(page.Library().LoadedSongs(5)->RowCount(), 2);
    EXPECT_EQ(page.ShownCategory(), 1);
}

TEST(MusicPage, SongsDroppedOnANodeMoveOrCopyWithCtrl) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    f.Fill(1, 4);
    const auto dropOn = [&](int category, Qt::KeyboardModifiers modifiers) {
        page.List()->SelectRows(4, 0, 1);
        return page.tvType->DropAt(f.NodePoint(category), THySkinTreeView::TDragKind::Songs,
                                   modifiers, {}, page.List());
    };
    // Copy with Ctrl: the list keeps its songs.
    EXPECT_TRUE(dropOn(5, Qt::ControlModifier));
    EXPECT_EQ(f.Shown().RowCount(), 4);
    EXPECT_EQ(page.Library().LoadedSongs(5)->RowCount(), 2);
    // Move without it.
    EXPECT_TRUE(dropOn(6, Qt::NoModifier));
    EXPECT_EQ(f.Shown().RowCount(), 2);
    EXPECT_EQ(page.Library().LoadedSongs(6)->RowCount(), 2);
    EXPECT_TRUE(page.tvType->FindNode(6).data().toString().endsWith(QStringLiteral("(2)")));
    EXPECT_TRUE(page.tvType->FindNode(1).data().toString().endsWith(QStringLiteral("(2)")));
    // Onto the shown category's own node: nothing happens.
    dropOn(1, Qt::NoModifier);
    EXPECT_EQ(f.Shown().RowCount(), 2);
}

TEST(MusicPage, MoreAndPlayModeMenusClearAndStoreTheSettings) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    f.Fill(1, 5);
    f.answer = false;
    page.muClear->trigger();
    EXPECT_EQ(f.Shown().RowCount(), 5);
    f.answer = true;
    page.muClear->trigger();
    EXPECT_EQ(f.Shown().RowCount(), 0);
    EXPECT_EQ(page.Library().SongCount(1), 0);
    EXPECT_EQ(page.tvType->FindNode(1).data().toString(), page.Library().CategoryName(1));

    page.muPlayMode2->trigger();
    EXPECT_EQ(f.Music(msPlayMode), "2");
    page.pmPlayModePopup();
    EXPECT_TRUE(page.muPlayMode2->isChecked());
    EXPECT_FALSE(page.muPlayMode1->isChecked());
    page.muPlayModeCycle->setChecked(false);
    page.muPlayModeCycle->trigger(); // checks it again
    EXPECT_TRUE(page.Repeat());
    page.muPlayModeCycle->trigger();
    EXPECT_FALSE(page.Repeat());
    EXPECT_EQ(f.Music(msRepeat), "0");

    // The folder command adds every file directly in the chosen folder.
    const QString folder = f.dir.path() + QStringLiteral("/folder");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    for (const char* name : {"x.mp3", "y.MP3", "z.doc", "sub/deep.mp3"}) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    page.ChooseFolder = [&](const QString&, const QString&) { return folder; };
    page.muAddFolder->trigger();
    page.WaitForAdding();
    EXPECT_EQ(f.Shown().RowCount(), 2);
}

TEST(MusicPage, AddFolderAndSubfoldersReadsTheWholeTreeInTheBackground) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    const QString music = f.dir.path() + QStringLiteral("/Music");
    const QString folder = f.dir.path() + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(music));
    for (const char* name : {"x.mp3", "b/y.WAV", "b/c/z.wma", "b/notes.txt", "a/cover.jpg",
                             ".hidden/secret.mp3", "b/.dot.mp3"}) {
        const QString path = folder + u'/' + QString::fromLatin1(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link to a folder is not entered (it could loop).
    ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral("/b/loop")));
    // The dialog opens at the user's music folder.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString config = f.dir.path() + QStringLiteral("/config");
    QDir().mkpath(config);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(("XDG_MUSIC_DIR=\"" + music + "\"\n").toUtf8());
    dirs.close();
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    QStringList starts;
    page.ChooseFolder = [&](const QString&, const QString& start) {
        starts << start;
        return folder;
    };
    EXPECT_FALSE(page.muAddFolderTree->text().isEmpty());
    f.readDelayMs = 5;
    page.muAddFolderTree->trigger();
    qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(starts, QStringList{music});
    EXPECT_TRUE(page.Adding());
    EXPECT_FALSE(page.sbCancelAdd->isHidden()) << "Cancel shows while the tree is read";
    page.WaitForAdding();
    QStringList titles;
    for (int i = 0; i < f.Shown().RowCount(); ++i)
        titles << f.Shown().Rows(i)->Cells(scTitle).Text();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"x", "y", "z"}));
    EXPECT_TRUE(page.sbCancelAdd->isHidden());

    // Again: the songs already listed are not added twice.
    page.muAddFolderTree->trigger();
    page.WaitForAdding();
    EXPECT_EQ(f.Shown().RowCount(), 3);
}

TEST(MusicPage, KeysAndTheWheelReachTheListOnlyWhenItIsTheirs) {
    PageFixture f;
    TfrmMusic& page = f.Create();
    f.Fill(1, 60);
    page.activateWindow();
    page.FocusList();
    ASSERT_TRUE(ServeUntil([&] { return page.List()->hasFocus(); }))
        << "the list never got the keyboard focus";
    f.SetCurrent(5);
    EXPECT_TRUE(page.KeyDown(Qt::Key_Down));
    EXPECT_EQ(f.Shown().CurrentIndex(), 6);
    EXPECT_TRUE(page.KeyDown(Qt::Key_Up));
    EXPECT_EQ(f.Shown().CurrentIndex(), 5);
    EXPECT_TRUE(page.KeyDown(Qt::Key_Return));
    EXPECT_EQ(page.PlayingRow(), 5);
    ASSERT_NE(f.player, nullptr);
    EXPECT_EQ(f.player->url, f.Shown().Rows(5)->Cells(scPath).Text());

    // The menu key opens the song menu.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(page.List(), &menuKey);
    EXPECT_TRUE(page.pmSong->isVisible());
    page.pmSong->close();

    // With the search box focused the keys are not the list's.
    page.sbSearch->click();
    ASSERT_TRUE(ServeUntil([&] { return page.editQueryName->hasFocus(); }));
    EXPECT_FALSE(page.KeyDown(Qt::Key_Down));
    EXPECT_FALSE(page.KeyDown(Qt::Key_Return));

    // The wheel over the list scrolls the list.
    QScrollBar* bar = page.List()->ScrollBar();
    bar->setValue(0);
    const QPoint overList = page.List()->mapToGlobal(page.List()->rect().center());
    EXPECT_EQ(page.WheelScrollBar(overList), bar);
    page.Wheel(overList, true);
    EXPECT_EQ(bar->value(), bar->singleStep());
}

// The start sets the page up before its tab is ever opened: the category
// last shown, with its songs alone, so that the media keys, MPRIS and the
// tray (Play, Next, the volume) work from the first second; a task song
// started then keeps its category, mark and Next/Previous once the tab opens.
TEST(MusicPage, IsReadyBeforeItsTabIsFirstOpened) {
    PageFixture f;
    f.Create();
    f.Fill(4, 3, QStringLiteral("Four "));
    f.Fill(2, 4, QStringLiteral("Two "));
    f.page->ShowCategory(4, true);
    f.page.reset(); // the library remembers category 4 as shown

    TfrmMusic& page = f.Create(false, false);
    ASSERT_FALSE(page.PageShown());
    EXPECT_EQ(page.ShownCategory(), 4);
    for (int row = 0; row < page.Library().CategoryCount(); ++row)
        EXPECT_EQ(page.Library().LoadedSongs(row) != nullptr, row == 4) << row;

    // Play (the media keys' PlayPause, MPRIS Play), the volume and Next.
    TMusicPlayback& playback = *page.Playback();
    playback.PlayButton();
    ASSERT_TRUE(playback.InPlayback());
    EXPECT_EQ(playback.PlayingCategory(), 4);
    EXPECT_EQ(playback.PlayingRow(), 0);
    ASSERT_NE(f.player, nullptr);
    playback.SetVolume(30);
    EXPECT_EQ(f.player->volume, 30);
    playback.Next();
    EXPECT_EQ(playback.PlayingRow(), 1);
    playback.Stop();

    // A due music task in category 2, still before the first show.
    playback.PlayTaskSong(2, 1, false, 30);
    ASSERT_EQ(playback.PlayingCategory(), 2);
    page.show();
    ASSERT_TRUE(ServeUntil([&] { return page.PageShown(); }));
    EXPECT_EQ(page.ShownCategory(), 2);
    EXPECT_EQ(page.tvType->SelectedRow(), 2);
    EXPECT_EQ(page.lblPath->text(), page.tvType->PathText(2));
    EXPECT_EQ(f.Marks(), "0100");
    playback.Next();
    EXPECT_EQ(f.Marks(), "0010");
    playback.Previous();
    EXPECT_EQ(f.Marks(), "0100");
    EXPECT_EQ(playback.PlayingFile(), f.Shown().Rows(1)->Cells(scPath).Text());
}

// As the main window makes it, the page reads the songs of the category
// last shown on a worker thread after start. What comes before they are
// read waits for them and is carried out in order once they are there:
// Play and Next (media keys, MPRIS, the tray), the volume behind them, a
// due task song (which then keeps its category); opening the tab meanwhile
// waits for the read.
TEST(MusicPage, PlayNextAndTaskSongsBeforeTheSongsAreReadWaitForThem) {
    PageFixture f;
    f.Create();
    f.Fill(4, 3, QStringLiteral("Four "));
    f.Fill(2, 4, QStringLiteral("Two "));
    f.page->ShowCategory(4, true);
    f.page.reset(); // the library remembers category 4 as shown
    f.readSongsLater = true;

    // Play, Next and the volume; the first of them starts the read.
    {
        TfrmMusic& page = f.Create(false, false);
        EXPECT_EQ(page.PendingCategory(), 4);
        EXPECT_EQ(page.Library().LoadedSongs(4), nullptr);
        EXPECT_EQ(page.tvType->SelectedRow(), 4);
        TMusicPlayback& playback = *page.Playback();
        playback.PlayButton();
        playback.Next();
        playback.SetVolume(30);
        EXPECT_FALSE(playback.InPlayback()) << "carried out only once the songs are there";
        ASSERT_TRUE(ServeUntil([&] { return page.PendingCategory() < 0; }));
        EXPECT_EQ(page.ShownCategory(), 4);
        ASSERT_TRUE(playback.InPlayback());
        EXPECT_EQ(playback.PlayingCategory(), 4);
        EXPECT_EQ(playback.PlayingRow(), 1);
        ASSERT_NE(f.player, nullptr);
        EXPECT_EQ(f.player->volume, 30);
        EXPECT_EQ(f.Marks(), "010");
        playback.Stop();
    }

    // A due task song in another category, before the read has begun.
    {
        f.player = nullptr;
        TfrmMusic& page = f.Create(false, false);
        TMusicPlayback& playback = *page.Playback();
        playback.PlayTaskSong(2, 1, false, 30);
        EXPECT_EQ(f.player, nullptr);
        ASSERT_TRUE(ServeUntil([&] { return playback.InPlayback(); }));
        EXPECT_EQ(playback.PlayingCategory(), 2);
        EXPECT_TRUE(playback.AutoCloseActive());
        page.show();
        ASSERT_TRUE(ServeUntil([&] { return page.PageShown(); }));
        EXPECT_EQ(page.ShownCategory(), 2);
        EXPECT_EQ(page.tvType->SelectedRow(), 2);
        EXPECT_EQ(f.Marks(), "0100");
        playback.Next();
        EXPECT_EQ(f.Marks(), "0010");
        playback.Previous();
        EXPECT_EQ(f.Marks(), "0100");
    }

    // The tab opened while the read is under way shows the songs at once.
    {
        TfrmMusic& page = f.Create(false, false);
        page.ReadShownSongs();
        page.FormShow();
        EXPECT_EQ(page.PendingCategory(), -1);
        EXPECT_EQ(page.ShownCategory(), 4);
        EXPECT_EQ(f.Shown().RowCount(), 3);
        EXPECT_EQ(page.List()->Table(), page.ShownTable());
    }
}

} // namespace
