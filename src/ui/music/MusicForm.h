#pragma once
// The music page: on the left the category tree, on the right the song list
// of the chosen category with the information panel below it, above them a
// header strip with the path of the category, the search box and the menus,
// and at the bottom the control strip with the status line and the playback
// buttons. The page owns the music library (the category table and the song
// tables) and hands the playback buttons to the playback engine.
//
// The main window embeds the page in its second tab sheet (IMainPage) and
// sets the hooks it offers (the hand-over to the task page). Dialogs go
// through replaceable hooks so that tests run without them.
//
// No Q_OBJECT: signals are connected to lambdas.

#include "IdleInhibitor.h"
#include "MainPage.h"
#include "MusicPlayback.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QSlider;
class QSplitter;
class TDataTable;
class THyCell;
class THyDataGrid;
class THyEdit;
class THyHeaderButton;
class THySkinTreeView;
class THySpeedButton;
struct TMusicFileInfo;
class TMusicLibrary;
class TSongReadJob;
struct TReadSong;

// What tests and the main window may give the page at creation.
struct TMusicPageOptions {
    // Reads a file's audio information; empty reads the files themselves.
    std::function<bool(const QString& path, TMusicFileInfo& info)> reader;
    // The playback engine's player, timers and settings; empty members get
    // the real ones.
    TPlaybackEnvironment playback;
    // The category last shown is chosen at creation but its songs are read
    // on a worker thread once ReadShownSongs() is called (the main window
    // calls it when it is on the screen), not at creation.
    bool readSongsLater = false;
};

class TfrmMusic : public QWidget, public IMainPage {
public:
    static constexpr int HeaderHeight = 26;
    static constexpr int ControlHeight = 29;
    static constexpr int InfoHeight = 158;
    static constexpr int InfoEditMaxLength = 100;

    // Creates the page and runs the creation steps with the shared values
    // of Global() (data folder, settings, skins).
    explicit TfrmMusic(QWidget* parent = nullptr, TMusicPageOptions options = {});
    // Stops playback, stores the expanded states, saves the library and
    // stores music settings 6 and 8 (the main window's save has stored them
    // already).
    ~TfrmMusic() override;

    // --- Header strip ---
    QWidget* pnlHeader = nullptr;
    QLabel* lblType = nullptr;
    QLabel* lblPath = nullptr;
    THySpeedButton* sbMenu = nullptr;
    THySpeedButton* sbPlayMode = nullptr;
    THySpeedButton* sbSearch = nullptr;
    THyEdit* editQueryName = nullptr;
    THySpeedButton* sbClearSearch = nullptr;

    // --- Panes ---
    QSplitter* Splitter1 = nullptr; // category pane | song pane
    QWidget* pnlType = nullptr;
    THySkinTreeView* tvType = nullptr;
    QSplitter* pnlContainer = nullptr; // song list over information panel
    QWidget* pnlList = nullptr;
    THyDataGrid* List() const { return m_list; }

    // --- Information panel ---
    QWidget* pnlInfo = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblArtist = nullptr;
    QLabel* lblAlbum = nullptr;
    QLabel* lblFormat = nullptr;
    QLabel* lblLength = nullptr;
    QLabel* lblFileName = nullptr;
    THyEdit* editTitle = nullptr;
    THyEdit* editArtist = nullptr;
    THyEdit* editAlbum = nullptr;
    QLabel* lblFormatText = nullptr;
    QLabel* lblLengthText = nullptr;
    QLabel* lblFileNameText = nullptr;
    THySpeedButton* sbCloseInfo = nullptr;

    // --- Control strip ---
    QWidget* pnlControl = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblState = nullptr;
    QSlider* tcbVolume = nullptr;
    THySpeedButton* sbPrev = nullptr;
    THySpeedButton* sbPlay = nullptr;
    THySpeedButton* sbStop = nullptr;
    THySpeedButton* sbNext = nullptr;
    QSlider* trbProgress = nullptr;
    THySpeedButton* sbCancelAdd = nullptr;

    // --- Menus ---
    QMenu* pmType = nullptr;
    QAction* muTypeNew = nullptr;
    QAction* muTypeNewChild = nullptr;
    QAction* muTypeModifyName = nullptr;
    QAction* muTypeDelete = nullptr;
    QAction* muTypeSortAuto = nullptr;
    QMenu* pmSong = nullptr;
    QAction* muSongDelete = nullptr;
    QAction* muSongSelectAll = nullptr;
    QAction* muSongSelectInvert = nullptr;
    QAction* muSongInfo = nullptr;
    QAction* muSongOpenFolder = nullptr;
    QAction* muSongDeleteFile = nullptr;
    QAction* muSongSetToTimers = nullptr;
    QMenu* pmMenu = nullptr;
    QAction* muAddFile = nullptr;
    QAction* muAddFolder = nullptr;
    QAction* muAddFolderTree = nullptr; // the folder and all its subfolders
    QAction* muClear = nullptr;
    QMenu* pmPlayMode = nullptr;
    QAction* muPlayMode0 = nullptr;
    QAction* muPlayMode1 = nullptr;
    QAction* muPlayMode2 = nullptr;
    QAction* muPlayModeCycle = nullptr;

    TMusicLibrary& Library() const { return *m_library; }
    // The playback engine the control strip and the tray drive.
    TMusicPlayback* Playback() const { return m_playback.get(); }
    int ShownCategory() const;
    TDataTable* ShownTable() const;
    bool PageShown() const { return m_pageShown; }
    bool SearchRestart() const { return m_searchRestart; }
    bool Repeat() const { return m_repeat; }

    // --- Hooks (set by the main window; tests replace the dialogs) ---
    // Yes/no question with "No" as default; true for yes.
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;
    // Information box.
    std::function<void(const QString& text)> ShowInformation;
    // The open dialog for several existing files; none when cancelled.
    std::function<QStringList(const QString& startFolder, const QString& filter)> ChooseFiles;
    // The folder browser, opening in `startFolder`; empty when cancelled.
    std::function<QString(const QString& title, const QString& startFolder)> ChooseFolder;
    // Shows a file selected in the file manager.
    std::function<bool(const QString& path)> OpenFolder;
    // The default beep of a search without a hit.
    std::function<void()> Beep;
    // True when the task page exists and its editor shows the music action.
    std::function<bool()> TaskEditorIsMusic;
    // Hands a song (category, row, title) to the task being edited.
    std::function<bool(int category, int row, const QString& title)> SetToTimer;

    // --- IMainPage ---
    int PageCode() const override { return 4; }
    QWidget* PageWidget() override { return this; }
    void FocusList() override;
    void IdleUpdate() override;
    // Up and Down move the song list's selection while the list has the
    // focus; Enter there plays the selected song.
    bool KeyDown(int key) override;
    // Over the tree (with its bar shown) the tree scrolls, else the list.
    void Wheel(const QPoint& globalPos, bool down) override;
    void WindowShown() override {}
    void ApplyFontsAndColours() override;
    // Writes the library (a failed write is shown) and stores the category
    // pane's width and the song columns' widths in the music settings,
    // which the main window writes next.
    void SaveState() override;

    // The scroll bar the wheel moves for a pointer at `globalPos`.
    QScrollBar* WheelScrollBar(const QPoint& globalPos) const;

    // --- Steps ---
    // The show step: refreshes the tree and brings the shown category (the
    // one last shown, set at creation, or a task song's since) into view.
    // Runs once, at the first show.
    void FormShow();
    // Shows a category (-1: the shown one again).
    void ShowCategory(int category, bool scrollTop);
    // With readSongsLater: starts reading the songs of the category chosen
    // at creation on a worker thread. Once read they are shown (unless
    // another category was chosen meanwhile) and the playback operations
    // that waited for them are carried out. Nothing when they are read or
    // being read; the first show and the first operation that needs them
    // start it too.
    void ReadShownSongs();
    // The category whose songs are still to be read; -1 when none.
    int PendingCategory() const { return m_pendingCategory; }
    void tvTypeChange(int row);
    // Rows of the tree whose new width or the information panel's new height
    // lie strictly between 100 and 350 are accepted.
    static bool SplitterSizeAccepted(int pixels);
    // Sets the category pane's width; false (width kept) when refused.
    bool SetTypeWidth(int pixels);
    int TypeWidth() const { return m_typeWidth; }
    bool SetInfoHeight(int pixels);
    int InfoHeightNow() const { return m_infoHeight; }

    // --- Song list ---
    void ListCellPaint(THyCell* cell);
    void ListHeaderClick(THyHeaderButton* button);
    // Column 0's number text: r + 1 and ".", padded on the left with spaces
    // to four characters or cut to its first four.
    static QString RowNumberText(int row);

    // --- Menus ---
    void pmTypePopup();
    void muTypeNewClick(bool asChild);
    void muTypeModifyNameClick();
    void muTypeDeleteClick();
    void muTypeSortAutoClick();
    void pmSongPopup();
    void muSongDeleteClick(bool deleteFiles);
    // The Delete key in the song list: asks, then removes the selected songs
    // from the list (the files stay); beeps where the menu item is off.
    void DeleteKeyPressed();
    void muSongSelectAllClick(bool invert);
    void muSongOpenFolderClick();
    void muSongSetToTimersClick();
    void muAddFileClick();
    // Adds the files of a chosen folder; with `subfolders` the audio files
    // of its whole tree, listed and read in the background.
    void muAddFolderClick(bool subfolders = false);
    void muClearClick();
    void pmPlayModePopup();
    void muPlayModeClick(int mode);
    void muPlayModeCycleClick(bool checked);

    // --- Search ---
    void sbSearchClick();
    void sbClearSearchClick();
    // Searches the text; false (and a beep) when nothing was found.
    bool Search(const QString& text);

    // --- Information panel ---
    void ShowInfo();
    void sbCloseInfoClick();
    void editTitleChange(int tag);

    // --- Drops ---
    void tvTypeDragDropFinished(QObject* source, int srcRow, int desRow);

    // --- Adding files (read on a worker thread) ---
    // Reads the files off the user-interface thread and adds the songs to
    // the category in the given order; a second call waits for the first.
    void AddFilesAsync(const QStringList& paths, int category);
    bool Adding() const;
    void CancelAdding();
    // Blocks until the adding in progress (and those queued) are done,
    // serving events meanwhile (tests and shut-down).
    void WaitForAdding();
    // Called once the songs are read; adds them and renews the page.
    std::function<void(int category, int added)> OnSongsAdded;

    // --- Playback state the page shows ---
    int PlayingCategory() const;
    int PlayingRow() const;
    void PlayCurrent();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct AddRequest {
        QStringList paths;
        int category = -1;
        QString tree; // a folder whose tree the job lists itself
    };

    void CreateControls();
    void CreateMenus();
    void FormCreate(TMusicPageOptions options);
    // Copies the engine's display into the control strip.
    void PlaybackDisplayChanged();
    void SetStateText(const QString& text);
    void PlaceStateText();
    void FormDestroy();
    void StoreWidths();
    void SetTexts();
    void SetAccessibleNames();
    void LayoutHeader();
    void LayoutInfo();
    void LayoutControlStrip();
    void PlacePath();
    void FillInfo();
    void SongRowIndexChanged(TDataTable* songs, int index);
    // The songs of the category chosen at creation are there.
    void TakeShownSongs();
    void StartNextAdd();
    void SongsRead(int category, std::vector<TReadSong> songs, bool cancelled);
    void ShowAddProgress(int done, int total);
    QString MusicSetting(int cell) const;
    int MusicSettingInt(int cell, int fallback) const;
    void SetMusicSetting(int cell, const QString& value);
    QColor SkinColour(int cell, const QColor& fallback) const;

    std::unique_ptr<TMusicLibrary> m_library;
    // Declared after the library: destroyed first.
    std::unique_ptr<TMusicPlayback> m_playback;
    QString m_stateText;
    bool m_stateCaption = false;
    THyDataGrid* m_list = nullptr;
    std::unique_ptr<TSongReadJob> m_job;
    std::vector<AddRequest> m_addQueue;
    int m_addCategory = -1;
    QString m_stateBeforeAdd;
    // Files asked for and files the reader refused since the adding began.
    int m_addAsked = 0;
    int m_addSkipped = 0;
    int m_typeWidth = 190;
    int m_infoHeight = InfoHeight;
    bool m_pageShown = false;
    bool m_showDone = false;
    bool m_searchRestart = true;
    bool m_repeat = true;
    bool m_filling = false;
    bool m_destroying = false;
    int m_pendingCategory = -1;
    bool m_songsReading = false;
    bool m_selectingPending = false;
};
