// The music page: construction, texts, settings and skin, layout, keys, the
// shown category and its song list, and the playback display. Its menus,
// search and information panel, and add-files queue are in MusicFormMenus.cpp,
// MusicFormSearch.cpp and MusicFormAdd.cpp.

#include "MusicForm.h"
#include "MusicFormParts.h"

#include "Global.h"
#include "HyCategoryTreeModel.h"
#include "HyDataGrid.h"
#include "HyDataTable.h"
#include "HyFileUtils.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySkinTreeView.h"
#include "HyStdCtrls.h"
#include "HySysUtils.h"
#include "LazyIcon.h"
#include "MusicCategoryStore.h"
#include "MusicLibrary.h"
#include "MusicSettings.h"
#include "ProgramPlayback.h"
#include "Settings.h"
#include "TableCells.h"
#include "SongInfoLines.h"
#include "SongReadJob.h"
#include "SongSearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

using namespace MusicPage;

TfrmMusic::TfrmMusic(QWidget* parent, TMusicPageOptions options) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMusic"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // No is the default button, so pressing Enter alone answers no.
    AskYesNo = [this](const QString& text, const QString& caption) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ShowInformation = [](const QString& text) { InformationBox(text); };
    ChooseFiles = [this](const QString& startFolder, const QString& filter) {
        return QFileDialog::getOpenFileNames(this, QString(), startFolder, filter);
    };
    ChooseFolder = [](const QString& title, const QString& startFolder) {
        return ::ChooseFolder(title, startFolder);
    };
    OpenFolder = [](const QString& path) { return OpenContainingFolder(path); };
    Beep = []() { QApplication::beep(); };

    // Order matters: FormCreate sets texts on the menu items CreateMenus makes and hands pmType to
    // the tree, and both need the controls made first.
    CreateControls();
    CreateMenus();
    FormCreate(std::move(options));
}

TfrmMusic::~TfrmMusic() {
    // Stops playback, ends any add job and saves the library while every control is still alive.
    FormDestroy();
}

// --- Controls ---

void TfrmMusic::CreateControls() {
    // The header, the splitter (which takes all spare height) and the control strip are stacked
    // with no margins or gaps.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setAttribute(Qt::WA_StyledBackground);
    // The header's children are placed by hand in LayoutHeader, not by a layout.
    pnlHeader->setFixedHeight(HeaderHeight);
    lblType = Label(pnlHeader, "lblType", QStringLiteral("分类"));
    lblPath = Label(pnlHeader, "lblPath");
    sbMenu = new THySpeedButton(pnlHeader);
    sbMenu->setObjectName(QStringLiteral("sbMenu"));
    sbMenu->SetFlat(true);
    sbMenu->setPopupMode(QToolButton::InstantPopup);
    sbMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Hides the drop-down arrow; SetTexts appends a down-triangle to the text instead.
    sbMenu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    sbPlayMode = IconButton(pnlHeader, "sbPlayMode", QStyle::SP_BrowserReload);
    sbPlayMode->setPopupMode(QToolButton::InstantPopup);
    sbPlayMode->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    sbSearch = IconButton(pnlHeader, "sbSearch", QStyle::SP_FileDialogContentsView);
    editQueryName = new THyEdit(pnlHeader);
    editQueryName->setObjectName(QStringLiteral("editQueryName"));
    // The search box and its clear button start hidden; LayoutHeader still sets their geometry, so
    // they appear in place when shown.
    editQueryName->hide();
    sbClearSearch = IconButton(pnlHeader, "sbClearSearch", QStyle::SP_LineEditClearButton);
    sbClearSearch->hide();
    layout->addWidget(pnlHeader);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither pane can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(3);
    pnlType = new QWidget(Splitter1);
    pnlType->setObjectName(QStringLiteral("pnlType"));
    auto* typeLayout = new QVBoxLayout(pnlType);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    tvType = new THySkinTreeView(pnlType);
    tvType->setObjectName(QStringLiteral("tvType"));
    typeLayout->addWidget(tvType);
    pnlContainer = new QSplitter(Qt::Vertical, Splitter1);
    pnlContainer->setObjectName(QStringLiteral("pnlContainer"));
    pnlContainer->setChildrenCollapsible(false);
    pnlContainer->setHandleWidth(3);
    pnlList = new QWidget(pnlContainer);
    pnlList->setObjectName(QStringLiteral("pnlList"));
    pnlInfo = new QWidget(pnlContainer);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    pnlInfo->setAttribute(Qt::WA_StyledBackground);
    // Hidden at start; SetInfoHeight only records a height while the panel is hidden.
    pnlInfo->hide();
    Splitter1->addWidget(pnlType);
    Splitter1->addWidget(pnlContainer);
    // On a resize the category pane keeps its width and the list pane takes the change.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    pnlContainer->addWidget(pnlList);
    pnlContainer->addWidget(pnlInfo);
    pnlContainer->setStretchFactor(0, 1);
    pnlContainer->setStretchFactor(1, 0);
    layout->addWidget(Splitter1, 1);

    // Information panel.
    lblTitle = Label(pnlInfo, "lblTitle");
    lblArtist = Label(pnlInfo, "lblArtist");
    lblAlbum = Label(pnlInfo, "lblAlbum");
    lblFormat = Label(pnlInfo, "lblFormat");
    lblLength = Label(pnlInfo, "lblLength");
    lblFileName = Label(pnlInfo, "lblFileName");
    // Each edit's tag (0 title, 1 artist, 2 album) is passed to editTitleChange, so one handler
    // knows which field changed.
    int tag = 0;
    for (THyEdit** edit : {&editTitle, &editArtist, &editAlbum}) {
        *edit = new THyEdit(pnlInfo);
        (*edit)->setMaxLength(InfoEditMaxLength);
        (*edit)->setProperty("tag", tag++);
    }
    editTitle->setObjectName(QStringLiteral("editTitle"));
    editArtist->setObjectName(QStringLiteral("editArtist"));
    editAlbum->setObjectName(QStringLiteral("editAlbum"));
    lblFormatText = Label(pnlInfo, "lblFormatText");
    lblLengthText = Label(pnlInfo, "lblLengthText");
    lblFileNameText = Label(pnlInfo, "lblFileNameText");
    lblFileNameText->setCursor(Qt::PointingHandCursor);
    lblFileNameText->setFocusPolicy(Qt::TabFocus);
    // Events on the file-name label and on the information panel are routed to this page's
    // eventFilter.
    lblFileNameText->installEventFilter(this);
    sbCloseInfo = IconButton(pnlInfo, "sbCloseInfo", QStyle::SP_TitleBarCloseButton);
    pnlInfo->installEventFilter(this);

    // Control strip.
    pnlControl = new QWidget(this);
    pnlControl->setObjectName(QStringLiteral("pnlControl"));
    pnlControl->setAttribute(Qt::WA_StyledBackground);
    pnlControl->setFixedHeight(ControlHeight);
    lblTime = Label(pnlControl, "lblTime", QStringLiteral("00:00"));
    lblTime->setAlignment(Qt::AlignCenter);
    QFont bold = lblTime->font();
    bold.setBold(true);
    lblTime->setFont(bold);
    lblTime->setStyleSheet(QStringLiteral("color: #800000;"));
    lblState = Label(pnlControl, "lblState");
    lblState->setAlignment(Qt::AlignCenter);
    lblState->installEventFilter(this);
    tcbVolume = new QSlider(Qt::Horizontal, pnlControl);
    tcbVolume->setObjectName(QStringLiteral("tcbVolume"));
    tcbVolume->setRange(0, 100);
    tcbVolume->setSingleStep(5);
    tcbVolume->setPageStep(10);
    sbPrev = IconButton(pnlControl, "sbPrev", QStyle::SP_MediaSkipBackward);
    sbPlay = IconButton(pnlControl, "sbPlay", QStyle::SP_MediaPlay);
    sbPlay->setProperty("skinElement", QStringLiteral("playbutton"));
    sbStop = IconButton(pnlControl, "sbStop", QStyle::SP_MediaStop);
    sbNext = IconButton(pnlControl, "sbNext", QStyle::SP_MediaSkipForward);
    trbProgress = new QSlider(Qt::Horizontal, pnlControl);
    trbProgress->setObjectName(QStringLiteral("trbProgress"));
    // SeekBar receives positions in this 0..140 range.
    trbProgress->setRange(0, 140);
    trbProgress->hide();
    sbCancelAdd = IconButton(pnlControl, "sbCancelAdd", QStyle::SP_DialogCancelButton);
    sbCancelAdd->hide();
    layout->addWidget(pnlControl);

    // A drag to a width outside the accepted range is undone by reapplying the last accepted
    // width, so m_typeWidth stays strictly between kSplitMin and kSplitMax.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this]() {
        const QList<int> sizes = Splitter1->sizes();
        if (!sizes.isEmpty() && !SetTypeWidth(sizes.first())) SetTypeWidth(m_typeWidth);
    });
    connect(pnlContainer, &QSplitter::splitterMoved, this, [this]() {
        const QList<int> sizes = pnlContainer->sizes();
        // The last size is the information panel's height; a rejected height restores the previous
        // one.
        if (sizes.size() == 2 && !SetInfoHeight(sizes.last())) SetInfoHeight(m_infoHeight);
    });
    connect(sbSearch, &QToolButton::clicked, this, [this]() { sbSearchClick(); });
    connect(sbClearSearch, &QToolButton::clicked, this, [this]() { sbClearSearchClick(); });
    connect(editQueryName, &QLineEdit::returnPressed, this,
            [this]() { Search(editQueryName->text()); });
    // textEdited fires only for user typing, not for setText, so only the user's changes make the
    // next search start over.
    connect(editQueryName, &QLineEdit::textEdited, this, [this]() { m_searchRestart = true; });
    connect(sbCloseInfo, &QToolButton::clicked, this, [this]() { sbCloseInfoClick(); });
    for (THyEdit* edit : {editTitle, editArtist, editAlbum})
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit]() { editTitleChange(edit->property("tag").toInt()); });
    connect(sbCancelAdd, &QToolButton::clicked, this, [this]() { CancelAdding(); });
    // m_playback does not exist yet while the controls are made, hence the check.
    connect(tcbVolume, &QSlider::valueChanged, this, [this](int value) {
        if (m_playback) m_playback->SetVolume(value);
    });
    connect(sbPlay, &QToolButton::clicked, this, [this]() { m_playback->PlayButton(); });
    connect(sbStop, &QToolButton::clicked, this, [this]() { m_playback->Stop(); });
    connect(sbPrev, &QToolButton::clicked, this, [this]() { m_playback->Previous(); });
    connect(sbNext, &QToolButton::clicked, this, [this]() { m_playback->Next(); });
    // The progress bar jumps to the clicked point; the user's moves seek.
    trbProgress->installEventFilter(this);
    connect(trbProgress, &QSlider::sliderMoved, this,
            [this](int value) { m_playback->SeekBar(value); });
    // Page steps, single steps and clicks seek. Qt has already moved sliderPosition for the action
    // when this signal fires, while plain drags are left to sliderMoved.
    connect(trbProgress, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            m_playback->SeekBar(trbProgress->sliderPosition());
    });

    resize(720, 460);
}

// --- Creation, showing, destruction ---

void TfrmMusic::FormCreate(TMusicPageOptions options) {
    TGlobal& g = Global();

    // 1. Skin. Made inside a window that carries the skin, the page inherits
    // it and is polished when first shown (at start it is usually not):
    // polishing it now as well would only do that work twice.
    if (!SkinSheetFor(this).isEmpty()) ApplySkin(this);

    // 2. Texts.
    SetTexts();

    // 3. The song list.
    m_list = new THyDataGrid(pnlList);
    m_list->setObjectName(QStringLiteral("lstSong"));
    auto* listLayout = new QVBoxLayout(pnlList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_list);
    m_list->SetCellBorders(false);
    m_list->SetMultiSelect(true);
    m_list->SetSelectionColumn(scSelected);
    m_list->SetRowHeight(16);
    m_list->SetColumnCount(3);
    m_list->SetCaptions(PageText(5, 34));
    const QString widths = MusicSetting(msColumnWidths);
    // The fallback is used when no widths were saved; StoreWidths writes back whatever GetWidths
    // returns.
    m_list->SetWidths(widths.isEmpty() ? QStringLiteral("60.28.0") : widths);
    m_list->SetLeftMargins(QStringLiteral("15,12,0"));
    m_list->SetAlignments(QStringLiteral("0,0,2"));
    m_list->OnCellMouseDown = [this](THyCell*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                     int y) {
        // Any button but the left opens the song menu at the point the grid passes.
        if (button != Qt::LeftButton) pmSong->popup(QPoint(x, y));
    };
    m_list->OnCellDblClick = [this](THyCell* cell) {
        TDataTable* songs = ShownTable();
        // A double-click below the last song does nothing.
        if (songs && cell->RowIndex() < songs->RowCount()) PlayCurrent();
    };
    m_list->OnCellPaint = [this](THyCell* cell) { ListCellPaint(cell); };
    m_list->OnHeaderClick = [this](THyHeaderButton* button) { ListHeaderClick(button); };
    // Rows moved by a drag in the list, or sorted by a header click.
    m_list->OnRowsChanged = [this](THyDataGrid*) {
        if (m_playback) m_playback->SongsReordered();
    };
    m_list->ApplySkin(SkinSheetFor(m_list));
    m_list->AcquireCanvas();
    m_list->ShowHeader(true);
    // Files dropped from a file manager onto the list.
    m_list->ScrollBox()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_list->ScrollBox()->setAcceptDrops(true);

    // 4. Widths and state.
    SetStateText(QString());
    // The saved category-pane width defaults to 190, and an out-of-range saved value also falls
    // back to 190.
    m_typeWidth = MusicSettingInt(msCategoryWidth, 190);
    if (!SplitterSizeAccepted(m_typeWidth)) m_typeWidth = 190;
    // The list pane gets the rest of the page's width, at least 1 pixel.
    Splitter1->setSizes({m_typeWidth, std::max(1, width() - m_typeWidth)});

    // 5. The library, bound to the tree.
    TMusicLibraryConfig config;
    config.dataFolder = g.dataFolder;
    config.dataFileKey = g.dataFileKey;
    // The code page comes from the settings header and is 1252 when there are no settings or the
    // cell is not set.
    config.codePage = g.settings ? CellInt(g.settings->HeaderRow(), stCodePage, 1252) : 1252;
    config.reader = std::move(options.reader);
    // The library comes before the playback engine, which takes a reference to it; FormDestroy
    // resets the engine before the library goes.
    m_library = std::make_unique<TMusicLibrary>(std::move(config));
    m_library->LoadLibrary();
    m_library->OnSongRowIndexChanged = [this](TDataTable* songs, int index) {
        SongRowIndexChanged(songs, index);
    };
    // The engine reads repeat (music setting 3) and the volume (4); the
    // player itself is created on the first play.
    m_playback = std::make_unique<TMusicPlayback>(
        *m_library, ProgramPlaybackEnvironment(std::move(options.playback)));
    // The repeat mode and the volume slider start from the engine's values.
    m_repeat = m_playback->Repeat();
    tcbVolume->setValue(m_playback->Volume());
    TPlaybackHooks& hooks = m_playback->Hooks();
    hooks.showCategory = [this](int category) {
        // When the tree does not take the selection, the category is shown directly, unless it is
        // already the shown one.
        if (!tvType->SelectCategory(category) && category != ShownCategory())
            ShowCategory(category, true);
    };
    hooks.repaintRow = [this](int row) { m_list->RepaintRow(row); };
    hooks.selectRow = [this](int row) {
        TDataTable* songs = ShownTable();
        // Rows outside the shown table are ignored.
        if (!songs || row < 0 || row >= songs->RowCount()) return;
        m_list->SelectRows(3, row);
        songs->SetCurrentIndex(row);
        m_list->ScrollToRow(row);
    };
    hooks.paintNow = [this]() {
        // repaint() paints at once, without waiting for the event loop.
        lblState->repaint();
        lblTime->repaint();
    };
    hooks.showError = [this](const QString& text) {
        if (ShowInformation) ShowInformation(text);
    };
    connect(m_playback.get(), &TMusicPlayback::DisplayChanged, this,
            [this]() { PlaybackDisplayChanged(); });
    connect(m_playback.get(), &TMusicPlayback::VolumeChanged, this, [this](int volume) {
        if (tcbVolume->value() == volume) return;
        // The blocker keeps the slider from sending the same volume back to the engine through
        // valueChanged.
        const QSignalBlocker block(tcbVolume);
        tcbVolume->setValue(volume);
    });
    connect(m_playback.get(), &TMusicPlayback::ModeChanged, this,
            [this]() { m_repeat = m_playback->Repeat(); });
    // The tree is bound to the library before its nodes are loaded; the popup menu and callbacks
    // come after.
    tvType->Bind(m_library.get());
    tvType->LoadNodes();
    tvType->SetPopupMenu(pmType);
    tvType->OnChange = [this](int row) { tvTypeChange(row); };
    tvType->OnDragDropFinished = [this](QObject* source, int srcRow, int desRow) {
        tvTypeDragDropFinished(source, srcRow, desRow);
    };
    tvType->OnFilesDropped = [this](const QStringList& paths, int desRow) {
        AddFilesAsync(paths, desRow);
    };
    // A renamed category may be the shown one or one of its parents.
    tvType->OnEdited = [this](int) { lblPath->setText(tvType->PathText(ShownCategory())); };

    // 6. The category last shown is shown now, reading its songs alone: the
    // media keys, MPRIS, the tray and a due music task find the page ready
    // (Play, Next, the volume) before its tab is first opened. Read later,
    // the node is chosen now and what needs the songs waits for them.
    int category = m_library->SavedShownCategory();
    // A category that has no node any more (deleted, or a damaged file)
    // gives way to the first node, so the page never shows an unbound list.
    if (!tvType->FindNode(category).isValid()) {
        const std::vector<int> rows = tvType->Model()->RowsInOrder();
        // An empty tree leaves -1, so nothing is shown.
        category = rows.empty() ? -1 : rows.front();
    }
    if (options.readSongsLater && category >= 0) {
        // The songs are not read yet. The engine waits, and its songsWanted hook starts the read;
        // m_selectingPending makes tvTypeChange ignore the selection made here.
        m_pendingCategory = category;
        m_playback->AwaitSongs();
        hooks.songsWanted = [this]() { ReadShownSongs(); };
        m_selectingPending = true;
        tvType->SelectCategory(category);
        m_selectingPending = false;
        lblPath->setText(tvType->PathText(category));
    } else if (!tvType->SelectCategory(category) && category >= 0) {
        ShowCategory(category, true);
        lblPath->setText(tvType->PathText(category));
    }
    m_playback->SetPageShown(true);

    SetAccessibleNames();
    ApplyFontsAndColours();
}

void TfrmMusic::SetTexts() {
    lblType->setText(PageText(0, 60));
    muTypeNew->setText(PageText(0, 62));
    muTypeNewChild->setText(PageText(0, 63));
    muTypeModifyName->setText(PageText(0, 27));
    muTypeDelete->setText(PageText(0, 65));
    muTypeSortAuto->setText(PageText(0, 42));
    sbClearSearch->setToolTip(PageText(0, 23));
    sbSearch->setToolTip(PageText(0, 21));
    sbPlayMode->setToolTip(PageText(5, 1));
    muPlayMode0->setText(PageText(5, 2));
    muPlayMode1->setText(PageText(5, 3));
    muPlayMode2->setText(PageText(5, 4));
    muPlayModeCycle->setText(PageText(5, 5));
    // The down-triangle marks the button as a drop-down, since its style sheet hides the menu
    // indicator.
    sbMenu->setText(PageText(5, 7) + QStringLiteral(" \u25BE"));
    muAddFile->setText(PageText(5, 8));
    muAddFolder->setText(PageText(5, 9));
    muAddFolderTree->setText(PageText(kPageTexts, 10));
    muClear->setText(PageText(0, 10));
    sbPlay->setToolTip(PageText(5, 15));
    sbStop->setToolTip(PageText(5, 17));
    sbPrev->setToolTip(PageText(5, 18));
    sbNext->setToolTip(PageText(5, 19));
    muSongDelete->setText(PageText(5, 25));
    muSongSelectAll->setText(PageText(0, 40));
    muSongSelectInvert->setText(PageText(0, 41));
    muSongInfo->setText(PageText(5, 27));
    muSongOpenFolder->setText(PageText(0, 44));
    muSongDeleteFile->setText(PageText(5, 28));
    muSongSetToTimers->setText(PageText(5, 29));
    lblTitle->setText(PageText(5, 70, true));
    lblArtist->setText(PageText(5, 71, true));
    lblAlbum->setText(PageText(5, 72, true));
    lblFormat->setText(PageText(5, 73, true));
    lblLength->setText(PageText(5, 74, true));
    lblFileName->setText(PageText(5, 75, true));
    sbCloseInfo->setToolTip(PageText(5, 78));
    sbCancelAdd->setToolTip(PageText(kPageTexts, 1));
}

void TfrmMusic::SetAccessibleNames() {
    // Every control gets a name a screen reader can read; buttons that show
    // only a picture take the text of their hint.
    const auto name = [](QWidget* w, const QString& text) { w->setAccessibleName(text); };
    name(pnlHeader, PageText(kPageTexts, 2));
    // Reads the label's text, so SetTexts must have run first, as FormCreate ensures.
    name(lblType, lblType->text());
    name(lblPath, PageText(kPageTexts, 3));
    name(sbMenu, PageText(5, 7));
    name(sbPlayMode, PageText(5, 1));
    name(sbSearch, PageText(0, 21));
    name(editQueryName, PageText(0, 21));
    name(sbClearSearch, PageText(0, 23));
    name(tvType, PageText(0, 60));
    name(m_list, PageText(kPageTexts, 4));
    name(m_list->ScrollBox(), PageText(kPageTexts, 4));
    name(pnlInfo, PageText(5, 27));
    name(editTitle, PageText(5, 70));
    name(editArtist, PageText(5, 71));
    name(editAlbum, PageText(5, 72));
    name(lblFormatText, PageText(5, 73));
    name(lblLengthText, PageText(5, 74));
    name(lblFileNameText, PageText(5, 75));
    name(sbCloseInfo, PageText(5, 78));
    name(pnlControl, PageText(kPageTexts, 5));
    name(lblTime, PageText(kPageTexts, 6));
    name(lblState, PageText(5, 64));
    name(tcbVolume, PageText(kPageTexts, 7));
    name(trbProgress, PageText(kPageTexts, 8));
    name(sbPrev, PageText(5, 18));
    name(sbPlay, PageText(5, 15));
    name(sbStop, PageText(5, 17));
    name(sbNext, PageText(5, 19));
    name(sbCancelAdd, PageText(kPageTexts, 1));
    // Buddies let a shortcut in a label's text move focus to its edit.
    lblTitle->setBuddy(editTitle);
    lblArtist->setBuddy(editArtist);
    lblAlbum->setBuddy(editAlbum);
}

void TfrmMusic::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_showDone is set in FormShow, so the setup runs on the first show only.
    if (!m_showDone) FormShow();
}

void TfrmMusic::FormShow() {
    if (m_showDone) return;
    m_showDone = true;
    // Opened before its songs were read: they are read now (or the read
    // under way is waited for).
    TakeShownSongs();
    PlacePath();
    tvType->Refresh(false);
    // The category shown since the start, or the one a task song showed
    // since: kept, with its playing row.
    const int category = ShownCategory();
    if (category >= 0) {
        tvType->scrollTo(tvType->FindNode(category));
        lblPath->setText(tvType->PathText(category));
        // Scrolls to the playing row only when the playing category is the one shown.
        if (m_playback->PlayingCategory() == category && m_playback->PlayingRow() >= 0)
            m_list->ScrollToRow(m_playback->PlayingRow());
    }
    m_pageShown = true;
}

void TfrmMusic::FormDestroy() {
    m_destroying = true;
    // Playback ends and the player goes before the tables are written.
    m_playback->Stop();
    // Signals the engine may emit while it is torn down no longer reach this page.
    disconnect(m_playback.get(), nullptr, this, nullptr);
    m_playback.reset();
    // The add queue is emptied and the running job cancelled and waited for, so no read job
    // outlives the page.
    if (m_job) {
        m_addQueue.clear();
        m_job->Cancel();
        m_job->Wait();
        m_job.reset();
    }
    tvType->StoreExpandedStates();
    if (!m_library->SaveAll() && ShowInformation) {
        // Nothing to show at this point; the main window's save state has
        // shown any failure already.
    }
    StoreWidths();
    m_list->ReleaseCanvas();
    // The grid lets go of the library's table before the library is destroyed with the page.
    m_list->SetTable(nullptr);
    // Callbacks are cleared so the library and tree cannot call into the page after this point.
    m_library->OnSongRowIndexChanged = nullptr;
    tvType->OnChange = nullptr;
    tvType->OnDragDropFinished = nullptr;
    tvType->OnFilesDropped = nullptr;
    tvType->OnEdited = nullptr;
    tvType->Unbind();
}

void TfrmMusic::SaveState() {
    tvType->StoreExpandedStates();
    if (!m_library->SaveAll() && ShowInformation) ShowInformation(m_library->LastError());
    // The pane and column widths go into the settings the main window
    // writes next.
    StoreWidths();
}

// Writes only to the in-memory settings table; writing the file is left to the main window.
void TfrmMusic::StoreWidths() {
    SetMusicSetting(msCategoryWidth, QString::number(m_typeWidth));
    SetMusicSetting(msColumnWidths, m_list->GetWidths());
}

// --- Settings and skin ---

QString TfrmMusic::MusicSetting(int cell) const {
    TDataTable* settings = Global().settings.get();
    // Returns an empty string when there are no settings or the music row is missing.
    if (!settings || settings->RowCount() <= kMusicSettingsRow) return {};
    return CellText(settings->Rows(kMusicSettingsRow), cell);
}

int TfrmMusic::MusicSettingInt(int cell, int fallback) const {
    bool ok = false;
    // Surrounding spaces are trimmed; for example " 200 " gives 200, while "abc" or an empty value
    // gives the fallback.
    const int value = MusicSetting(cell).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

void TfrmMusic::SetMusicSetting(int cell, const QString& value) {
    TDataTable* settings = Global().settings.get();
    if (!settings || settings->RowCount() <= kMusicSettingsRow) return;
    TRow* row = settings->Rows(kMusicSettingsRow);
    // An unchanged value leaves the row untouched.
    if (row->CellCount() > cell && row->Cells(cell).Text() == value) return;
    while (row->CellCount() <= cell) row->Add(QString());
    row->Cells(cell).SetText(value);
}

QColor TfrmMusic::SkinColour(int cell, const QColor& fallback) const {
    const TGlobal& g = Global();
    if (!g.skins || !g.settings) return fallback;
    // Finds the row of the current skin by its name in column 0; no skins, no settings or an
    // unknown name gives the fallback.
    const int index = g.skins->IndexOf(0, g.settings->Header(stSkin).Text());
    if (index < 0) return fallback;
    // WindowsColour converts the cell text, and falls back to the given colour.
    return WindowsColour(CellText(g.skins->Rows(index), cell), fallback);
}

void TfrmMusic::ApplyFontsAndColours() {
    const TGlobal& g = Global();
    const bool chinese = g.languageIndex == HyLanguageChinese;
    // Other languages shrink the header labels to 8 points; Chinese sets one 9-point face on the
    // page, header, tree, menus and list.
    if (!chinese) {
        for (QLabel* label : {lblType, lblPath}) {
            QFont font = label->font();
            font.setPointSize(8);
            label->setFont(font);
        }
    } else {
        const QFont yahei(QStringLiteral("微软雅黑"), 9);
        setFont(yahei);
        for (QWidget* w : std::initializer_list<QWidget*>{tvType, editQueryName, pnlHeader,
                                                          pnlControl, sbMenu, lblType, lblPath})
            w->setFont(yahei);
        for (QMenu* menu : {pmType, pmSong, pmMenu, pmPlayMode}) menu->setFont(yahei);
        m_list->SetHeaderFontName(yahei.family());
        m_list->SetHeaderFontSize(9);
        m_list->setFont(yahei);
    }
    // lblTime keeps its bold face.
    QFont bold = lblTime->font();
    bold.setBold(true);
    lblTime->setFont(bold);
    // Laid out again because sbMenu's size hint depends on its new font.
    LayoutHeader();
    // Each colour falls back to the control's current one when the skin gives none.
    m_list->SetLineColor(SkinColour(kSkinListLines, m_list->LineColor()));
    m_list->SetArrowColor(SkinColour(kSkinSortArrow, m_list->ArrowColor()));
    editQueryName->SetColorFlat(SkinColour(kSkinSearchFlat, editQueryName->ColorFlat()));
    for (THyEdit* edit : {editTitle, editArtist, editAlbum})
        edit->SetColorBorder(SkinColour(kSkinListLines, edit->ColorBorder()));
    const QColor stateColour = SkinColour(kSkinStateText, palette().color(QPalette::WindowText));
    lblState->setStyleSheet(QStringLiteral("color: %1;").arg(stateColour.name()));
    m_list->RepaintRow(-1);
}

// --- Layout ---

bool TfrmMusic::SplitterSizeAccepted(int pixels) {
    // Both bounds are excluded.
    return pixels > kSplitMin && pixels < kSplitMax;
}

bool TfrmMusic::SetTypeWidth(int pixels) {
    if (!SplitterSizeAccepted(pixels)) return false;
    m_typeWidth = pixels;
    // Before the splitter has a width, the total becomes pixels + 1.
    const int total = std::max(Splitter1->width(), pixels + 1);
    // Signals are blocked while the sizes are set, so this cannot re-enter the splitterMoved
    // handler.
    const QSignalBlocker block(Splitter1);
    Splitter1->setSizes({pixels, total - pixels - Splitter1->handleWidth()});
    // The path label follows the pane edge.
    PlacePath();
    return true;
}

bool TfrmMusic::SetInfoHeight(int pixels) {
    if (!SplitterSizeAccepted(pixels)) return false;
    m_infoHeight = pixels;
    if (pnlInfo->isVisible()) {
        const int total = std::max(pnlContainer->height(), pixels + 1);
        const QSignalBlocker block(pnlContainer);
        // The list takes whatever is left above the panel.
        pnlContainer->setSizes({total - pixels - pnlContainer->handleWidth(), pixels});
    }
    return true;
}

void TfrmMusic::PlacePath() {
    // Matches LayoutHeader's path left: pane width, handle and a 6-pixel gap.
    const int left = m_typeWidth + Splitter1->handleWidth() + 6;
    lblPath->move(left, lblPath->y());
    LayoutHeader();
}

void TfrmMusic::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutHeader();
    LayoutControlStrip();
}

void TfrmMusic::LayoutHeader() {
    // Before the header has been laid out its width is 0, so the page's width is used.
    const int w = pnlHeader->width() > 0 ? pnlHeader->width() : width();
    const int top = Global().labelOffset + 6;
    lblType->setGeometry(6, top, std::max(40, m_typeWidth - 12), 17);
    // Placed from the right edge leftward. At width 720 with a 64-wide menu: menu 652, play mode
    // 626, search 600, search box 448 to 598, clear button 576 over the box's right end.
    int right = w - 4;
    const int menuWidth = std::max(64, sbMenu->sizeHint().width());
    sbMenu->setGeometry(right - menuWidth, 2, menuWidth, HeaderHeight - 4);
    right -= menuWidth + 2;
    sbPlayMode->setGeometry(right - 24, 2, 24, HeaderHeight - 4);
    right -= 26;
    sbSearch->setGeometry(right - 24, 2, 24, HeaderHeight - 4);
    right -= 26;
    const int editWidth = 150;
    editQueryName->setGeometry(right - editWidth, 3, editWidth, HeaderHeight - 6);
    sbClearSearch->setGeometry(right - 22, 4, 20, HeaderHeight - 8);
    const int pathLeft = m_typeWidth + Splitter1->handleWidth() + 6;
    const int pathRight = editQueryName->isVisible() ? right - editWidth - 4 : right - 4;
    // With the 190-wide pane and 3-pixel handle the path starts at 199 and reaches 444 when
    // searching, else 594, and is never narrower than 20.
    lblPath->setGeometry(pathLeft, top, std::max(20, pathRight - pathLeft), 17);
}

void TfrmMusic::LayoutControlStrip() {
    const int w = pnlControl->width() > 0 ? pnlControl->width() : width();
    const int h = ControlHeight;
    lblTime->setGeometry(0, 0, 72, h);
    int right = w - 4;
    // The four playback buttons go right to left 28 pixels apart; at width 720 they start at 690,
    // 662, 634 and 606, leaving right at 604.
    for (THySpeedButton* button : {sbNext, sbStop, sbPlay, sbPrev}) {
        button->setGeometry(right - 26, 2, 26, h - 4);
        right -= 28;
    }
    // The volume slider follows at 520, leaving right at 516.
    tcbVolume->setGeometry(right - 84, 4, 80, h - 8);
    right -= 88;
    sbCancelAdd->setGeometry(right - 24, 3, 22, h - 6);
    // Hidden, not visible: the strip is laid out while the page itself may
    // be hidden (another page shown), and must be right when it shows.
    if (!sbCancelAdd->isHidden()) right -= 26;
    // The progress bar takes a third of the space left, at least 40; with right 516 that is (516 -
    // 72) / 3 = 148.
    trbProgress->setGeometry(72, 4, std::max(40, (right - 72) / 3), h - 8);
    // The state label starts 6 pixels past the progress bar (225 in that example), or at 76 when
    // the bar is hidden.
    const int stateLeft = !trbProgress->isHidden() ? trbProgress->geometry().right() + 6 : 76;
    lblState->setGeometry(stateLeft, 0, std::max(20, right - stateLeft), h);
}

void TfrmMusic::LayoutInfo() {
    const int w = pnlInfo->width();
    constexpr int labelLeft = 10;
    constexpr int left = 80;
    constexpr int rowHeight = 24;
    const QList<QLabel*> labels = {lblTitle,  lblArtist, lblAlbum,
                                   lblFormat, lblLength, lblFileName};
    for (int i = 0; i < labels.size(); ++i)
        labels[i]->setGeometry(labelLeft, 8 + i * rowHeight + 3, left - labelLeft - 4, 17);
    // The edits and value labels fill the panel but keep at least 60 pixels.
    const int editWidth = std::max(60, w - left - 40);
    editTitle->setGeometry(left, 8, editWidth, 21);
    editArtist->setGeometry(left, 8 + rowHeight, editWidth, 21);
    editAlbum->setGeometry(left, 8 + 2 * rowHeight, editWidth, 21);
    lblFormatText->setGeometry(left, 8 + 3 * rowHeight + 3, editWidth, 17);
    lblLengthText->setGeometry(left, 8 + 4 * rowHeight + 3, editWidth, 17);
    lblFileNameText->setGeometry(left, 8 + 5 * rowHeight + 3, editWidth, 17);
    sbCloseInfo->setGeometry(w - 22, 2, 20, 20);
}

// --- Routing ---

void TfrmMusic::FocusList() {
    m_list->setFocus();
}

void TfrmMusic::IdleUpdate() {
    m_list->IdleUpdate();
}

// Handles only Up, Down, Return and Enter, and only while the list or one of its children has
// focus; false lets the caller handle the key.
bool TfrmMusic::KeyDown(int key) {
    QWidget* focus = QApplication::focusWidget();
    const bool listFocused = focus && (focus == m_list || m_list->isAncestorOf(focus));
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (!listFocused) return false;
        bool handled = false;
        // MoveCurrentRow reports through handled whether it moved the row.
        m_list->MoveCurrentRow(key == Qt::Key_Up, handled, false);
        return handled;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!listFocused) return false;
        PlayCurrent();
        return true;
    }
    return false;
}

QScrollBar* TfrmMusic::WheelScrollBar(const QPoint& globalPos) const {
    QScrollBar* treeBar = tvType->verticalScrollBar();
    const QRect treeRect(tvType->mapToGlobal(QPoint(0, 0)), tvType->size());
    // The tree's bar is used only under the pointer and while visible; elsewhere, even over the
    // header, the wheel scrolls the list.
    if (treeRect.contains(globalPos) && treeBar && treeBar->isVisible()) return treeBar;
    return m_list->ScrollBar();
}

void TfrmMusic::Wheel(const QPoint& globalPos, bool down) {
    QScrollBar* bar = WheelScrollBar(globalPos);
    if (!bar || !bar->isEnabled()) return;
    // One notch moves one single step; a disabled bar ignores the wheel.
    bar->setValue(bar->value() + (down ? bar->singleStep() : -bar->singleStep()));
}

// --- Showing a category ---

int TfrmMusic::ShownCategory() const {
    return m_library->ShownCategory();
}

TDataTable* TfrmMusic::ShownTable() const {
    return m_library->ShownTable();
}

void TfrmMusic::ShowCategory(int category, bool scrollTop) {
    TDataTable* songs = m_library->ShowCategory(category);
    // With no table from the library the list stays as it was.
    if (!songs) return;
    // A new table is attached; the same table is rebuilt to pick up changed rows.
    if (m_list->Table() != songs)
        m_list->SetTable(songs);
    else
        m_list->Rebuild();
    TRow* header = songs->HeaderRow();
    // The header row's sort flags and key set the grid's sort arrow.
    m_list->SetSortIndicator(CellInt(header, shSortFlags), CellInt(header, shSortKey));
    m_list->RepaintRow(-1);
    if (scrollTop) m_list->ScrollBar()->setValue(0);
    // The tree node's text is renewed for the category now shown.
    tvType->Model()->RenewText(m_library->ShownCategory());
    if (m_playback) m_playback->CategoryShown();
    // An open information panel is closed whenever a category is shown.
    if (pnlInfo->isVisible()) sbCloseInfoClick();
}

void TfrmMusic::tvTypeChange(int row) {
    // Negative rows and the selection made while songs are pending are ignored.
    if (row < 0 || m_selectingPending) return;
    ShowCategory(row, true);
    lblPath->setText(tvType->PathText(row));
}

void TfrmMusic::ReadShownSongs() {
    // Reads at most once while a read is under way; when a background read cannot start, the songs
    // are taken at once.
    if (m_pendingCategory < 0 || m_songsReading) return;
    m_songsReading = true;
    if (!m_library->ReadSongsInBackground(m_pendingCategory, this, [this]() { TakeShownSongs(); }))
        TakeShownSongs();
}

void TfrmMusic::TakeShownSongs() {
    if (m_pendingCategory < 0) return;
    // Clearing the pending category first makes a second call return at once.
    const int category = std::exchange(m_pendingCategory, -1);
    // Waits for a read under way, or reads the table now.
    m_library->EnsureSongs(category);
    // Another category chosen meanwhile stays shown.
    if (ShownCategory() < 0 && tvType->SelectedRow() == category) ShowCategory(category, true);
    // Releases whatever playback was holding until the songs were read.
    m_playback->SongsReady();
}

// --- Song list ---

QString TfrmMusic::RowNumberText(int row) {
    // Right-justified to 4 characters: row 0 gives "  1.", and row 999 gives "1000." cut to
    // "1000".
    return (QString::number(row + 1) + u'.').rightJustified(4, u' ', true);
}

void TfrmMusic::ListCellPaint(THyCell* cell) {
    TDataTable* songs = ShownTable();
    const int r = cell->RowIndex();
    // Rows past the table are painted blank in the list background, with no pointer.
    if (!songs || r < 0 || r >= songs->RowCount()) {
        cell->SetText(QString());
        cell->SetColor(SkinColour(kSkinListBack, QColor(Qt::white)));
        cell->SetDrawPointer(false);
        return;
    }
    TRow* song = songs->Rows(r);
    // Column 0 shows the number and title, column 1 the artist, any other the duration.
    switch (cell->ColIndex()) {
    case 0:
        cell->SetText(RowNumberText(r) + u' ' + CellText(song, scTitle));
        break;
    case 1:
        cell->SetText(CellText(song, scArtist));
        break;
    default:
        cell->SetText(ShortTimeText(CellInt(song, scDuration)));
        break;
    }
    const bool selected = CellBool(song, scSelected);
    // A row counts as playing only when the playing category is the one shown.
    const bool playingCategory = PlayingCategory() >= 0 && PlayingCategory() == ShownCategory();
    const bool playing = playingCategory && r == PlayingRow();
    cell->SetColor(SkinColour(selected ? kSkinSelectedBack : kSkinListBack,
                              selected ? QColor(51, 153, 255) : QColor(Qt::white)));
    // The text colour is gray for a missing file, then blue when playing, then the selected or
    // normal skin colour.
    if (!CellBool(song, scPresent))
        cell->SetFontColor(QColor(Qt::gray));
    else if (playing)
        cell->SetFontColor(QColor(Qt::blue));
    else if (selected)
        cell->SetFontColor(SkinColour(kSkinSelectedText, QColor(Qt::white)));
    else
        cell->SetFontColor(SkinColour(kSkinListText, QColor(Qt::black)));
    // The pointer is drawn only in the first column of the playing row.
    cell->SetDrawPointer(cell->ColIndex() == 0 && playing);
}

void TfrmMusic::ListHeaderClick(THyHeaderButton* button) {
    TDataTable* songs = ShownTable();
    if (!songs) return;
    TRow* header = songs->HeaderRow();
    int flags = CellInt(header, shSortFlags);
    // Sorting by header click works only when the table's flags include sfAutoSort.
    if (!(flags & sfAutoSort)) return;
    // Both direction bits are cleared and one set from the arrow: sfAutoSort with sfDescending and
    // arrow mode 1 becomes sfAutoSort with sfAscending.
    flags &= ~(sfAscending | sfDescending);
    flags |= button->ArrowMode() == 1 ? sfAscending : sfDescending;
    // The sort key is the clicked button's tag.
    songs->Header(shSortKey).SetAsInteger(button->Tag());
    songs->Header(shSortFlags).SetAsInteger(flags);
    m_library->SortShownTable();
    m_list->RepaintRow(-1);
}

// --- Playback ---

int TfrmMusic::PlayingCategory() const {
    return m_playback ? m_playback->PlayingCategory() : -1;
}

int TfrmMusic::PlayingRow() const {
    return m_playback ? m_playback->PlayingRow() : -1;
}

void TfrmMusic::PlayCurrent() {
    if (m_playback) m_playback->PlayCurrent();
}

void TfrmMusic::PlaybackDisplayChanged() {
    const TPlaybackDisplay& d = m_playback->Display();
    lblTime->setText(d.timeText);
    lblState->setToolTip(d.stateHint);
    // Unchanged keeps the caption alignment chosen earlier.
    if (d.stateAlign != TStateAlign::Unchanged)
        m_stateCaption = d.stateAlign == TStateAlign::Caption;
    // While files are being added the label shows that work, so the playback text is kept for
    // later.
    if (!Adding())
        SetStateText(d.stateText);
    else
        m_stateBeforeAdd = d.stateText;
    // Equal values mean the bar's visibility disagrees with the display; it is switched and the
    // strip laid out again, since the state label's left depends on the bar.
    if (trbProgress->isHidden() == d.progressVisible) {
        trbProgress->setVisible(d.progressVisible);
        LayoutControlStrip();
    }
    // The value is not moved while the user holds the slider.
    if (!trbProgress->isSliderDown() && trbProgress->value() != d.progress) {
        const QSignalBlocker block(trbProgress);
        trbProgress->setValue(d.progress);
    }
    sbPlay->setEnabled(d.playEnabled);
    sbStop->setEnabled(d.stopEnabled);
    sbPrev->setEnabled(d.previousEnabled);
    sbNext->setEnabled(d.nextEnabled);
    const QString element =
        d.pauseLook ? QStringLiteral("pausebutton") : QStringLiteral("playbutton");
    // Only when the look changes is the icon swapped and the button re-polished, so style sheet
    // rules keyed on skinElement apply again.
    if (sbPlay->property("skinElement").toString() != element) {
        sbPlay->setProperty("skinElement", element);
        sbPlay->setIcon(
            style()->standardIcon(d.pauseLook ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
        sbPlay->style()->unpolish(sbPlay);
        sbPlay->style()->polish(sbPlay);
    }
    // An empty hint keeps the previous tooltip and name.
    if (!d.playHint.isEmpty()) {
        sbPlay->setToolTip(d.playHint);
        sbPlay->setAccessibleName(d.playHint);
    }
    m_list->RepaintRow(-1);
}

void TfrmMusic::SetStateText(const QString& text) {
    m_stateText = text;
    PlaceStateText();
}

void TfrmMusic::PlaceStateText() {
    // A caption wider than the label reads from its start; the line ends in
    // an ellipsis at a word when it does not fit.
    const QFontMetrics metrics(lblState->font());
    const int width = lblState->width();
    // Text counts as wide when it takes more than the label's width less 10 pixels.
    const bool wide = metrics.horizontalAdvance(m_stateText) > width - 10;
    // Only a wide caption is left-aligned; other text stays centred.
    lblState->setAlignment((m_stateCaption && wide ? Qt::AlignLeft : Qt::AlignHCenter) |
                           Qt::AlignVCenter);
    lblState->setText(wide ? THyCell::ElideAtWord(m_stateText, lblState->font(), width)
                           : m_stateText);
    // The full text stays available to screen readers even when the label shows it shortened.
    lblState->setAccessibleDescription(m_stateText);
}
