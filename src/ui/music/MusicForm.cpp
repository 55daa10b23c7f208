#include "MusicForm.h"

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

namespace {

// Skin colour cells used by the page.
constexpr int kSkinListBack = 4;
constexpr int kSkinListText = 5;
constexpr int kSkinSelectedBack = 6;
constexpr int kSkinSelectedText = 7;
constexpr int kSkinListLines = 8;
constexpr int kSkinSortArrow = 9;
constexpr int kSkinSearchFlat = 11;
constexpr int kSkinStateText = 12;

// Group of the page's own texts in the message table.
constexpr int kPageTexts = 14;

constexpr int kSplitMin = 100;
constexpr int kSplitMax = 350;

QColor WindowsColour(const QString& text, const QColor& fallback) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > 0xFFFFFF) return fallback;
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

int CellInt(TRow* row, int index, int fallback = 0) {
    bool ok = false;
    const int value = CellText(row, index).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool CellBool(TRow* row, int index) {
    const QString text = CellText(row, index).trimmed();
    return !text.isEmpty() && text != QLatin1String("0");
}

// A page text of the message table; an empty text when the program's table
// lacks it (so the page never fails over a missing caption).
QString PageText(int group, int entry, bool colon = false) {
    try {
        return MsgText(group, entry, colon);
    } catch (const std::exception&) {
        return QString();
    }
}

THySpeedButton* IconButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
    auto* button = new THySpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetFlat(true);
    // Looked up when first painted: the page is often never shown at all.
    button->setIcon(LazyStandardIcon(parent, icon));
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TfrmMusic::TfrmMusic(QWidget* parent, TMusicPageOptions options) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMusic"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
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

    CreateControls();
    CreateMenus();
    FormCreate(std::move(options));
}

TfrmMusic::~TfrmMusic() {
    FormDestroy();
}

// --- Controls ---

void TfrmMusic::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setAttribute(Qt::WA_StyledBackground);
    pnlHeader->setFixedHeight(HeaderHeight);
    lblType = Label(pnlHeader, "lblType", QStringLiteral("分类"));
    lblPath = Label(pnlHeader, "lblPath");
    sbMenu = new THySpeedButton(pnlHeader);
    sbMenu->setObjectName(QStringLiteral("sbMenu"));
    sbMenu->SetFlat(true);
    sbMenu->setPopupMode(QToolButton::InstantPopup);
    sbMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sbMenu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    sbPlayMode = IconButton(pnlHeader, "sbPlayMode", QStyle::SP_BrowserReload);
    sbPlayMode->setPopupMode(QToolButton::InstantPopup);
    sbPlayMode->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    sbSearch = IconButton(pnlHeader, "sbSearch", QStyle::SP_FileDialogContentsView);
    editQueryName = new THyEdit(pnlHeader);
    editQueryName->setObjectName(QStringLiteral("editQueryName"));
    editQueryName->hide();
    sbClearSearch = IconButton(pnlHeader, "sbClearSearch", QStyle::SP_LineEditClearButton);
    sbClearSearch->hide();
    layout->addWidget(pnlHeader);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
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
    pnlInfo->hide();
    Splitter1->addWidget(pnlType);
    Splitter1->addWidget(pnlContainer);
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
    trbProgress->setRange(0, 140);
    trbProgress->hide();
    sbCancelAdd = IconButton(pnlControl, "sbCancelAdd", QStyle::SP_DialogCancelButton);
    sbCancelAdd->hide();
    layout->addWidget(pnlControl);

    connect(Splitter1, &QSplitter::splitterMoved, this, [this]() {
        const QList<int> sizes = Splitter1->sizes();
        if (!sizes.isEmpty() && !SetTypeWidth(sizes.first())) SetTypeWidth(m_typeWidth);
    });
    connect(pnlContainer, &QSplitter::splitterMoved, this, [this]() {
        const QList<int> sizes = pnlContainer->sizes();
        if (sizes.size() == 2 && !SetInfoHeight(sizes.last())) SetInfoHeight(m_infoHeight);
    });
    connect(sbSearch, &QToolButton::clicked, this, [this]() { sbSearchClick(); });
    connect(sbClearSearch, &QToolButton::clicked, this, [this]() { sbClearSearchClick(); });
    connect(editQueryName, &QLineEdit::returnPressed, this,
            [this]() { Search(editQueryName->text()); });
    connect(editQueryName, &QLineEdit::textEdited, this, [this]() { m_searchRestart = true; });
    connect(sbCloseInfo, &QToolButton::clicked, this, [this]() { sbCloseInfoClick(); });
    for (THyEdit* edit : {editTitle, editArtist, editAlbum})
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit]() { editTitleChange(edit->property("tag").toInt()); });
    connect(sbCancelAdd, &QToolButton::clicked, this, [this]() { CancelAdding(); });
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
    connect(trbProgress, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            m_playback->SeekBar(trbProgress->sliderPosition());
    });

    resize(720, 460);
}

void TfrmMusic::CreateMenus() {
    pmType = new QMenu(this);
    pmType->setObjectName(QStringLiteral("pmType"));
    muTypeNew = pmType->addAction(QStringLiteral("新建分类"));
    muTypeNewChild = pmType->addAction(QStringLiteral("新建子分类"));
    muTypeModifyName = pmType->addAction(QStringLiteral("重命名"));
    muTypeDelete = pmType->addAction(QStringLiteral("删除分类"));
    pmType->addSeparator();
    muTypeSortAuto = pmType->addAction(QStringLiteral("自动排序"));
    muTypeSortAuto->setCheckable(true);

    pmSong = new QMenu(this);
    pmSong->setObjectName(QStringLiteral("pmSong"));
    muSongInfo = pmSong->addAction(QStringLiteral("歌曲信息"));
    muSongOpenFolder = pmSong->addAction(QStringLiteral("打开文件夹"));
    muSongSetToTimers = pmSong->addAction(QStringLiteral("设定到定时器"));
    pmSong->addSeparator();
    muSongSelectAll = pmSong->addAction(QStringLiteral("全选"));
    muSongSelectInvert = pmSong->addAction(QStringLiteral("反选"));
    pmSong->addSeparator();
    muSongDelete = pmSong->addAction(QStringLiteral("从列表中删除"));
    muSongDeleteFile = pmSong->addAction(QStringLiteral("删除文件"));

    pmMenu = new QMenu(this);
    pmMenu->setObjectName(QStringLiteral("pmMenu"));
    muAddFile = pmMenu->addAction(QStringLiteral("添加文件..."));
    muAddFolder = pmMenu->addAction(QStringLiteral("添加文件夹..."));
    muAddFolderTree = pmMenu->addAction(QStringLiteral("添加文件夹及子文件夹..."));
    pmMenu->addSeparator();
    muClear = pmMenu->addAction(QStringLiteral("删除全部"));
    sbMenu->setMenu(pmMenu);

    pmPlayMode = new QMenu(this);
    pmPlayMode->setObjectName(QStringLiteral("pmPlayMode"));
    muPlayMode0 = pmPlayMode->addAction(QStringLiteral("单曲"));
    muPlayMode1 = pmPlayMode->addAction(QStringLiteral("顺序"));
    muPlayMode2 = pmPlayMode->addAction(QStringLiteral("随机"));
    pmPlayMode->addSeparator();
    muPlayModeCycle = pmPlayMode->addAction(QStringLiteral("循环播放"));
    int tag = 0;
    for (QAction* item : {muPlayMode0, muPlayMode1, muPlayMode2}) {
        item->setCheckable(true);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag]() { muPlayModeClick(tag); });
        ++tag;
    }
    muPlayModeCycle->setCheckable(true);
    sbPlayMode->setMenu(pmPlayMode);

    connect(pmType, &QMenu::aboutToShow, this, [this]() { pmTypePopup(); });
    connect(pmType, &QMenu::aboutToHide, this, [this]() { tvType->ClearContextHighlight(); });
    connect(muTypeNew, &QAction::triggered, this, [this]() { muTypeNewClick(false); });
    connect(muTypeNewChild, &QAction::triggered, this, [this]() { muTypeNewClick(true); });
    connect(muTypeModifyName, &QAction::triggered, this, [this]() { muTypeModifyNameClick(); });
    connect(muTypeDelete, &QAction::triggered, this, [this]() { muTypeDeleteClick(); });
    connect(muTypeSortAuto, &QAction::triggered, this, [this]() { muTypeSortAutoClick(); });
    connect(pmSong, &QMenu::aboutToShow, this, [this]() { pmSongPopup(); });
    connect(muSongDelete, &QAction::triggered, this, [this]() { muSongDeleteClick(false); });
    connect(muSongDeleteFile, &QAction::triggered, this, [this]() { muSongDeleteClick(true); });
    connect(muSongSelectAll, &QAction::triggered, this, [this]() { muSongSelectAllClick(false); });
    connect(muSongSelectInvert, &QAction::triggered, this,
            [this]() { muSongSelectAllClick(true); });
    connect(muSongInfo, &QAction::triggered, this, [this]() { ShowInfo(); });
    connect(muSongOpenFolder, &QAction::triggered, this, [this]() { muSongOpenFolderClick(); });
    connect(muSongSetToTimers, &QAction::triggered, this, [this]() { muSongSetToTimersClick(); });
    connect(muAddFile, &QAction::triggered, this, [this]() { muAddFileClick(); });
    connect(muAddFolder, &QAction::triggered, this, [this]() { muAddFolderClick(false); });
    connect(muAddFolderTree, &QAction::triggered, this, [this]() { muAddFolderClick(true); });
    connect(muClear, &QAction::triggered, this, [this]() { muClearClick(); });
    connect(pmPlayMode, &QMenu::aboutToShow, this, [this]() { pmPlayModePopup(); });
    connect(muPlayModeCycle, &QAction::triggered, this,
            [this](bool checked) { muPlayModeCycleClick(checked); });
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
    m_list->SetWidths(widths.isEmpty() ? QStringLiteral("60.28.0") : widths);
    m_list->SetLeftMargins(QStringLiteral("15,12,0"));
    m_list->SetAlignments(QStringLiteral("0,0,2"));
    m_list->OnCellMouseDown = [this](THyCell*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                     int y) {
        if (button != Qt::LeftButton) pmSong->popup(QPoint(x, y));
    };
    m_list->OnCellDblClick = [this](THyCell* cell) {
        TDataTable* songs = ShownTable();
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
    m_typeWidth = MusicSettingInt(msCategoryWidth, 190);
    if (!SplitterSizeAccepted(m_typeWidth)) m_typeWidth = 190;
    Splitter1->setSizes({m_typeWidth, std::max(1, width() - m_typeWidth)});

    // 5. The library, bound to the tree.
    TMusicLibraryConfig config;
    config.dataFolder = g.dataFolder;
    config.dataFileKey = g.dataFileKey;
    config.codePage = g.settings ? CellInt(g.settings->HeaderRow(), stCodePage, 1252) : 1252;
    config.reader = std::move(options.reader);
    m_library = std::make_unique<TMusicLibrary>(std::move(config));
    m_library->LoadLibrary();
    m_library->OnSongRowIndexChanged = [this](TDataTable* songs, int index) {
        SongRowIndexChanged(songs, index);
    };
    // The engine reads repeat (music setting 3) and the volume (4); the
    // player itself is created on the first play.
    m_playback = std::make_unique<TMusicPlayback>(*m_library, std::move(options.playback));
    m_repeat = m_playback->Repeat();
    tcbVolume->setValue(m_playback->Volume());
    TPlaybackHooks& hooks = m_playback->Hooks();
    hooks.showCategory = [this](int category) {
        if (!tvType->SelectCategory(category) && category != ShownCategory())
            ShowCategory(category, true);
    };
    hooks.repaintRow = [this](int row) { m_list->RepaintRow(row); };
    hooks.selectRow = [this](int row) {
        TDataTable* songs = ShownTable();
        if (!songs || row < 0 || row >= songs->RowCount()) return;
        m_list->SelectRows(3, row);
        songs->SetCurrentIndex(row);
        m_list->ScrollToRow(row);
    };
    hooks.paintNow = [this]() {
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
        const QSignalBlocker block(tcbVolume);
        tcbVolume->setValue(volume);
    });
    connect(m_playback.get(), &TMusicPlayback::ModeChanged, this,
            [this]() { m_repeat = m_playback->Repeat(); });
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
        category = rows.empty() ? -1 : rows.front();
    }
    if (options.readSongsLater && category >= 0) {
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
    lblTitle->setBuddy(editTitle);
    lblArtist->setBuddy(editArtist);
    lblAlbum->setBuddy(editAlbum);
}

void TfrmMusic::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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
        if (m_playback->PlayingCategory() == category && m_playback->PlayingRow() >= 0)
            m_list->ScrollToRow(m_playback->PlayingRow());
    }
    m_pageShown = true;
}

void TfrmMusic::FormDestroy() {
    m_destroying = true;
    // Playback ends and the player goes before the tables are written.
    m_playback->Stop();
    disconnect(m_playback.get(), nullptr, this, nullptr);
    m_playback.reset();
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
    m_list->SetTable(nullptr);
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

void TfrmMusic::StoreWidths() {
    SetMusicSetting(msCategoryWidth, QString::number(m_typeWidth));
    SetMusicSetting(msColumnWidths, m_list->GetWidths());
}

// --- Settings and skin ---

QString TfrmMusic::MusicSetting(int cell) const {
    TDataTable* settings = Global().settings.get();
    if (!settings || settings->RowCount() <= kMusicSettingsRow) return {};
    return CellText(settings->Rows(kMusicSettingsRow), cell);
}

int TfrmMusic::MusicSettingInt(int cell, int fallback) const {
    bool ok = false;
    const int value = MusicSetting(cell).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

void TfrmMusic::SetMusicSetting(int cell, const QString& value) {
    TDataTable* settings = Global().settings.get();
    if (!settings || settings->RowCount() <= kMusicSettingsRow) return;
    TRow* row = settings->Rows(kMusicSettingsRow);
    if (row->CellCount() > cell && row->Cells(cell).Text() == value) return;
    while (row->CellCount() <= cell) row->Add(QString());
    row->Cells(cell).SetText(value);
}

QColor TfrmMusic::SkinColour(int cell, const QColor& fallback) const {
    const TGlobal& g = Global();
    if (!g.skins || !g.settings) return fallback;
    const int index = g.skins->IndexOf(0, g.settings->Header(stSkin).Text());
    if (index < 0) return fallback;
    return WindowsColour(CellText(g.skins->Rows(index), cell), fallback);
}

void TfrmMusic::ApplyFontsAndColours() {
    const TGlobal& g = Global();
    const bool chinese = g.languageIndex == HyLanguageChinese;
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
    LayoutHeader();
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
    return pixels > kSplitMin && pixels < kSplitMax;
}

bool TfrmMusic::SetTypeWidth(int pixels) {
    if (!SplitterSizeAccepted(pixels)) return false;
    m_typeWidth = pixels;
    const int total = std::max(Splitter1->width(), pixels + 1);
    const QSignalBlocker block(Splitter1);
    Splitter1->setSizes({pixels, total - pixels - Splitter1->handleWidth()});
    PlacePath();
    return true;
}

bool TfrmMusic::SetInfoHeight(int pixels) {
    if (!SplitterSizeAccepted(pixels)) return false;
    m_infoHeight = pixels;
    if (pnlInfo->isVisible()) {
        const int total = std::max(pnlContainer->height(), pixels + 1);
        const QSignalBlocker block(pnlContainer);
        pnlContainer->setSizes({total - pixels - pnlContainer->handleWidth(), pixels});
    }
    return true;
}

void TfrmMusic::PlacePath() {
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
    const int w = pnlHeader->width() > 0 ? pnlHeader->width() : width();
    const int top = Global().labelOffset + 6;
    lblType->setGeometry(6, top, std::max(40, m_typeWidth - 12), 17);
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
    lblPath->setGeometry(pathLeft, top, std::max(20, pathRight - pathLeft), 17);
}

void TfrmMusic::LayoutControlStrip() {
    const int w = pnlControl->width() > 0 ? pnlControl->width() : width();
    const int h = ControlHeight;
    lblTime->setGeometry(0, 0, 72, h);
    int right = w - 4;
    for (THySpeedButton* button : {sbNext, sbStop, sbPlay, sbPrev}) {
        button->setGeometry(right - 26, 2, 26, h - 4);
        right -= 28;
    }
    tcbVolume->setGeometry(right - 84, 4, 80, h - 8);
    right -= 88;
    sbCancelAdd->setGeometry(right - 24, 3, 22, h - 6);
    // Hidden, not visible: the strip is laid out while the page itself may
    // be hidden (another page shown), and must be right when it shows.
    if (!sbCancelAdd->isHidden()) right -= 26;
    trbProgress->setGeometry(72, 4, std::max(40, (right - 72) / 3), h - 8);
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

bool TfrmMusic::KeyDown(int key) {
    QWidget* focus = QApplication::focusWidget();
    const bool listFocused = focus && (focus == m_list || m_list->isAncestorOf(focus));
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (!listFocused) return false;
        bool handled = false;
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
    if (treeRect.contains(globalPos) && treeBar && treeBar->isVisible()) return treeBar;
    return m_list->ScrollBar();
}

void TfrmMusic::Wheel(const QPoint& globalPos, bool down) {
    QScrollBar* bar = WheelScrollBar(globalPos);
    if (!bar || !bar->isEnabled()) return;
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
    if (!songs) return;
    if (m_list->Table() != songs)
        m_list->SetTable(songs);
    else
        m_list->Rebuild();
    TRow* header = songs->HeaderRow();
    m_list->SetSortIndicator(CellInt(header, shSortFlags), CellInt(header, shSortKey));
    m_list->RepaintRow(-1);
    if (scrollTop) m_list->ScrollBar()->setValue(0);
    tvType->Model()->RenewText(m_library->ShownCategory());
    if (m_playback) m_playback->CategoryShown();
    if (pnlInfo->isVisible()) sbCloseInfoClick();
}

void TfrmMusic::tvTypeChange(int row) {
    if (row < 0 || m_selectingPending) return;
    ShowCategory(row, true);
    lblPath->setText(tvType->PathText(row));
}

void TfrmMusic::ReadShownSongs() {
    if (m_pendingCategory < 0 || m_songsReading) return;
    m_songsReading = true;
    if (!m_library->ReadSongsInBackground(m_pendingCategory, this, [this]() { TakeShownSongs(); }))
        TakeShownSongs();
}

void TfrmMusic::TakeShownSongs() {
    if (m_pendingCategory < 0) return;
    const int category = std::exchange(m_pendingCategory, -1);
    // Waits for a read under way, or reads the table now.
    m_library->EnsureSongs(category);
    // Another category chosen meanwhile stays shown.
    if (ShownCategory() < 0 && tvType->SelectedRow() == category) ShowCategory(category, true);
    m_playback->SongsReady();
}

// --- Song list ---

QString TfrmMusic::RowNumberText(int row) {
    return (QString::number(row + 1) + u'.').rightJustified(4, u' ', true);
}

void TfrmMusic::ListCellPaint(THyCell* cell) {
    TDataTable* songs = ShownTable();
    const int r = cell->RowIndex();
    if (!songs || r < 0 || r >= songs->RowCount()) {
        cell->SetText(QString());
        cell->SetColor(SkinColour(kSkinListBack, QColor(Qt::white)));
        cell->SetDrawPointer(false);
        return;
    }
    TRow* song = songs->Rows(r);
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
    const bool playingCategory = PlayingCategory() >= 0 && PlayingCategory() == ShownCategory();
    const bool playing = playingCategory && r == PlayingRow();
    cell->SetColor(SkinColour(selected ? kSkinSelectedBack : kSkinListBack,
                              selected ? QColor(51, 153, 255) : QColor(Qt::white)));
    if (!CellBool(song, scPresent))
        cell->SetFontColor(QColor(Qt::gray));
    else if (playing)
        cell->SetFontColor(QColor(Qt::blue));
    else if (selected)
        cell->SetFontColor(SkinColour(kSkinSelectedText, QColor(Qt::white)));
    else
        cell->SetFontColor(SkinColour(kSkinListText, QColor(Qt::black)));
    cell->SetDrawPointer(cell->ColIndex() == 0 && playing);
}

void TfrmMusic::ListHeaderClick(THyHeaderButton* button) {
    TDataTable* songs = ShownTable();
    if (!songs) return;
    TRow* header = songs->HeaderRow();
    int flags = CellInt(header, shSortFlags);
    if (!(flags & sfAutoSort)) return;
    flags &= ~(sfAscending | sfDescending);
    flags |= button->ArrowMode() == 1 ? sfAscending : sfDescending;
    songs->Header(shSortKey).SetAsInteger(button->Tag());
    songs->Header(shSortFlags).SetAsInteger(flags);
    m_library->SortShownTable();
    m_list->RepaintRow(-1);
}

// --- Category menu ---

void TfrmMusic::pmTypePopup() {
    const int context = tvType->ContextRow();
    const QModelIndex node = tvType->FindNode(context);
    muTypeDelete->setEnabled(node.isValid() && tvType->Model()->rowCount(node) == 0 &&
                             tvType->Model()->NodeCount() >= 2 && context != PlayingCategory());
    TDataTable* songs = m_library->EnsureSongs(context);
    muTypeSortAuto->setChecked(songs && (CellInt(songs->HeaderRow(), shSortFlags) & sfAutoSort));
    muTypeSortAuto->setEnabled(songs && context == ShownCategory());
}

void TfrmMusic::muTypeNewClick(bool asChild) {
    const int row = tvType->AddCategory(tvType->ContextRow(), PageText(0, 72), asChild);
    if (row >= 0) tvType->StartRename(false);
}

void TfrmMusic::muTypeModifyNameClick() {
    tvType->StartRename(true);
}

void TfrmMusic::muTypeDeleteClick() {
    const int context = tvType->ContextRow();
    const QModelIndex node = tvType->FindNode(context);
    if (!node.isValid() || context == PlayingCategory()) return;
    // The category's own name: the node's text carries its song count.
    const QString text = PageText(0, 68) + QStringLiteral(" \"") +
                         m_library->CategoryName(context) + QStringLiteral("\" ") + PageText(0, 69);
    if (AskYesNo && AskYesNo(text, PageText(0, 0))) tvType->DeleteCategory(context);
}

void TfrmMusic::muTypeSortAutoClick() {
    TDataTable* songs = ShownTable();
    if (!songs) return;
    int flags = CellInt(songs->HeaderRow(), shSortFlags);
    flags = muTypeSortAuto->isChecked() ? (flags | sfAutoSort) : (flags & ~sfAutoSort);
    songs->Header(shSortFlags).SetAsInteger(flags);
    m_list->SetSortIndicator(flags, CellInt(songs->HeaderRow(), shSortKey));
    m_library->SortShownTable();
    m_list->RepaintRow(-1);
}

// --- Song menu ---

void TfrmMusic::pmSongPopup() {
    TDataTable* songs = ShownTable();
    const int current = songs ? songs->CurrentIndex() : -1;
    const bool hasCurrent = current >= 0;
    muSongInfo->setEnabled(hasCurrent);
    muSongOpenFolder->setEnabled(hasCurrent);
    muSongSelectInvert->setEnabled(hasCurrent);
    muSongSelectAll->setEnabled(songs && songs->RowCount() > 0);
    const bool isPlaying = ShownCategory() == PlayingCategory() && current == PlayingRow();
    const bool removable = hasCurrent && !isPlaying;
    muSongDelete->setEnabled(removable);
    muSongDeleteFile->setEnabled(removable);
    muSongSetToTimers->setEnabled(removable && TaskEditorIsMusic && TaskEditorIsMusic());
}

void TfrmMusic::muSongDeleteClick(bool deleteFiles) {
    if (deleteFiles && !(AskYesNo && AskYesNo(PageText(5, 49), PageText(0, 0)))) return;
    m_library->RemoveSelected(deleteFiles);
    m_playback->SongsRemoved();
    m_list->RepaintRow(-1);
    tvType->UpdateCount(ShownCategory());
}

void TfrmMusic::DeleteKeyPressed() {
    // The key removes what "Remove from List" would, after a question.
    pmSongPopup();
    if (!muSongDelete->isEnabled()) {
        if (Beep) Beep();
        return;
    }
    if (!(AskYesNo && AskYesNo(PageText(kPageTexts, 11), PageText(0, 0)))) return;
    muSongDeleteClick(false);
}

void TfrmMusic::muSongSelectAllClick(bool invert) {
    m_list->SelectRows(invert ? 2 : 1);
}

void TfrmMusic::muSongOpenFolderClick() {
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0 || !OpenFolder) return;
    OpenFolder(CellText(songs->Rows(songs->CurrentIndex()), scPath));
}

void TfrmMusic::muSongSetToTimersClick() {
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0 || !SetToTimer) return;
    const int row = songs->CurrentIndex();
    SetToTimer(ShownCategory(), row, CellText(songs->Rows(row), scTitle));
}

// --- More menu ---

void TfrmMusic::muAddFileClick() {
    if (!ChooseFiles) return;
    const QString filter =
        PageText(0, 84) + QStringLiteral(" (*.mp3 *.wma *.wav *.MP3 *.WMA *.WAV)");
    const QStringList files = ChooseFiles(MusicSetting(msLastFolder), filter);
    if (files.isEmpty()) return;
    SetMusicSetting(msLastFolder, QFileInfo(files.first()).absolutePath());
    AddFilesAsync(files, ShownCategory());
}

void TfrmMusic::muAddFolderClick(bool subfolders) {
    if (!ChooseFolder) return;
    const QString folder = ChooseFolder(PageText(0, 30, true), MusicFolder());
    if (folder.isEmpty()) return;
    if (subfolders) {
        if (ShownCategory() < 0) return;
        m_addQueue.push_back({QStringList(), ShownCategory(), folder});
        if (!m_job) StartNextAdd();
        return;
    }
    const std::optional<QStringList> files = ListFiles(folder, QStringLiteral("*"), true);
    if (files && !files->isEmpty()) AddFilesAsync(*files, ShownCategory());
}

void TfrmMusic::muClearClick() {
    if (!(AskYesNo && AskYesNo(PageText(0, 70), PageText(0, 0)))) return;
    const int category = ShownCategory();
    tvType->ClearCategory(category);
    m_playback->CategoryCleared(category);
    m_list->Rebuild();
    m_list->RepaintRow(-1);
    m_list->ScrollBar()->setValue(0);
}

// --- Play mode menu ---

void TfrmMusic::pmPlayModePopup() {
    const int mode = m_playback->PlayMode();
    muPlayMode0->setChecked(mode == 0);
    muPlayMode1->setChecked(mode == 1);
    muPlayMode2->setChecked(mode == 2);
    muPlayModeCycle->setChecked(m_playback->Repeat());
}

void TfrmMusic::muPlayModeClick(int mode) {
    m_playback->SetPlayMode(mode);
    pmPlayModePopup();
}

void TfrmMusic::muPlayModeCycleClick(bool checked) {
    m_playback->SetRepeat(checked);
    m_repeat = checked;
}

// --- Search ---

void TfrmMusic::sbSearchClick() {
    if (editQueryName->isHidden() || editQueryName->text().isEmpty()) {
        editQueryName->show();
        sbClearSearch->show();
        sbClearSearch->raise();
        LayoutHeader();
        editQueryName->setFocus();
        m_searchRestart = true;
        return;
    }
    Search(editQueryName->text());
}

void TfrmMusic::sbClearSearchClick() {
    editQueryName->clear();
    editQueryName->hide();
    sbClearSearch->hide();
    LayoutHeader();
}

bool TfrmMusic::Search(const QString& text) {
    TDataTable* songs = ShownTable();
    const int startRow = m_searchRestart || !songs ? 0 : songs->CurrentIndex() + 1;
    int start = tvType->SelectedRow();
    if (start < 0) start = ShownCategory();
    const TSongHit hit =
        SearchSongs(*m_library, tvType->Model()->RowsInOrder(), start, startRow, text);
    if (hit.category < 0) {
        m_searchRestart = true;
        if (Beep) Beep();
        return false;
    }
    if (!tvType->SelectCategory(hit.category) && hit.category != ShownCategory())
        ShowCategory(hit.category, true);
    songs = ShownTable();
    m_list->SelectRows(3, hit.row);
    songs->SetCurrentIndex(hit.row);
    m_list->ScrollToRow(hit.row);
    m_list->RepaintRow(-1);
    m_searchRestart = false;
    return true;
}

// --- Information panel ---

void TfrmMusic::ShowInfo() {
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0) return;
    pnlInfo->show();
    SetInfoHeight(m_infoHeight);
    LayoutInfo();
    FillInfo();
    m_list->ScrollToRow(songs->CurrentIndex());
}

void TfrmMusic::FillInfo() {
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0) return;
    TRow* song = songs->Rows(songs->CurrentIndex());
    m_filling = true;
    editTitle->setText(CellText(song, scTitle));
    editArtist->setText(CellText(song, scArtist));
    editAlbum->setText(CellText(song, scAlbum));
    m_filling = false;
    const QChar separator = Global().formats.decimalSeparator;
    lblFormatText->setText(SongFormatLine(*song, separator));
    lblLengthText->setText(SongLengthLine(*song, separator));
    lblFileNameText->setText(SongFileLine(*song, PageText(5, 79)));
    lblFileNameText->setToolTip(CellText(song, scPath));
}

void TfrmMusic::editTitleChange(int tag) {
    if (m_filling) return;
    TDataTable* songs = ShownTable();
    if (!songs || songs->CurrentIndex() < 0 || tag < 0 || tag > 2) return;
    const THyEdit* edits[] = {editTitle, editArtist, editAlbum};
    const int row = songs->CurrentIndex();
    songs->Rows(row)->Cells(scTitle + tag).SetText(edits[tag]->text());
    m_list->RepaintRow(row);
}

void TfrmMusic::sbCloseInfoClick() {
    pnlInfo->hide();
    TDataTable* songs = ShownTable();
    if (songs && songs->CurrentIndex() >= 0) m_list->ScrollToRow(songs->CurrentIndex());
}

void TfrmMusic::SongRowIndexChanged(TDataTable* songs, int index) {
    if (songs != ShownTable() || !pnlInfo->isVisible()) return;
    if (index < 0)
        pnlInfo->hide();
    else
        FillInfo();
}

bool TfrmMusic::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblFileNameText) {
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
        if ((click || key) && OpenFolder && !lblFileNameText->toolTip().isEmpty()) {
            OpenFolder(lblFileNameText->toolTip());
            return true;
        }
    } else if (watched == trbProgress && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click sets the position under the pointer at once.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int value =
            QStyle::sliderValueFromPosition(trbProgress->minimum(), trbProgress->maximum(),
                                            int(mouse->position().x()), trbProgress->width());
        trbProgress->setValue(value);
        m_playback->SeekBar(value);
        return true;
    } else if (watched == lblState && event->type() == QEvent::Resize) {
        PlaceStateText();
    } else if (watched == pnlInfo && event->type() == QEvent::Resize) {
        LayoutInfo();
    } else if (m_list && (watched == m_list || watched == m_list->ScrollBox()) &&
               event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
               !(static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier)) {
        DeleteKeyPressed();
        return true;
    } else if (m_list && (watched == m_list || watched == m_list->ScrollBox()) &&
               event->type() == QEvent::ContextMenu &&
               static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The menu key opens the song menu at the current row (a right
        // click opens it through the grid's mouse handler).
        TDataTable* songs = ShownTable();
        const int row = songs ? songs->CurrentIndex() : -1;
        const QRect cell = m_list->CellRect(std::max(0, row), 0);
        pmSong->popup(m_list->ScrollBox()->mapToGlobal(cell.bottomLeft()));
        return true;
    } else if (m_list && watched == m_list->ScrollBox()) {
        // Audio files from a file manager go to the shown category; the
        // grid's own row drags pass on.
        const QEvent::Type type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData* mime = drop->mimeData();
            if (mime && !mime->hasFormat(QLatin1String(kHyGridRowsMimeType)) && mime->hasUrls()) {
                if (type == QEvent::Drop) {
                    AddFilesAsync(THySkinTreeView::AudioFilesOf(mime->urls()), ShownCategory());
                }
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Drops on the tree ---

void TfrmMusic::tvTypeDragDropFinished(QObject* source, int srcRow, int desRow) {
    if (desRow == ShownCategory()) return;
    if (source != tvType) {
        const bool copy = tvType->DropModifiers() & Qt::ControlModifier;
        m_library->TransferSelected(desRow, copy);
        m_playback->SongsTransferred(desRow);
        m_list->RepaintRow(-1);
        tvType->UpdateCount(ShownCategory());
        tvType->UpdateCount(desRow);
        return;
    }
    lblPath->setText(tvType->PathText(srcRow));
}

// --- Adding files ---

bool TfrmMusic::Adding() const {
    return m_job != nullptr;
}

void TfrmMusic::AddFilesAsync(const QStringList& paths, int category) {
    if (paths.isEmpty() || category < 0) return;
    m_addQueue.push_back({paths, category, QString()});
    if (!m_job) StartNextAdd();
}

void TfrmMusic::StartNextAdd() {
    if (m_addQueue.empty() || m_destroying) return;
    AddRequest request = std::move(m_addQueue.front());
    m_addQueue.erase(m_addQueue.begin());
    // Paths the category lists already are not read again.
    QStringList paths;
    if (TDataTable* songs = m_library->EnsureSongs(request.category)) {
        for (const QString& path : request.paths)
            if (TMusicLibrary::FindSong(*songs, path) < 0) paths << path;
    }
    if (paths.isEmpty() && request.tree.isEmpty()) {
        StartNextAdd();
        return;
    }
    m_addCategory = request.category;
    // Only the first request of a run keeps the line to restore; later ones
    // would keep the progress text.
    if (sbCancelAdd->isHidden()) {
        m_stateBeforeAdd = m_stateText;
        m_addAsked = 0;
        m_addSkipped = 0;
    }
    m_job = std::make_unique<TSongReadJob>(paths, m_library->Config().reader);
    if (!request.tree.isEmpty()) m_job->AddFolderTree(request.tree);
    sbCancelAdd->show();
    LayoutControlStrip();
    setCursor(Qt::BusyCursor);
    ShowAddProgress(0, int(paths.size()));
    const int category = request.category;
    m_job->Start(
        this, [this](int done, int total) { ShowAddProgress(done, total); },
        [this, category](std::vector<TReadSong> songs, bool cancelled) {
            SongsRead(category, std::move(songs), cancelled);
        });
}

void TfrmMusic::ShowAddProgress(int done, int total) {
    QString text = PageText(kPageTexts, 0);
    text.replace(QLatin1String("%1"), QString::number(done));
    text.replace(QLatin1String("%2"), QString::number(total));
    const bool caption = m_stateCaption;
    m_stateCaption = false;
    SetStateText(text);
    m_stateText = m_stateText.isEmpty() ? text : m_stateText;
    m_stateCaption = caption;
}

void TfrmMusic::SongsRead(int category, std::vector<TReadSong> songs, bool cancelled) {
    // The job object stays until this call returns.
    std::unique_ptr<TSongReadJob> job = std::move(m_job);
    const int added = m_library->AddReadSongs(category, songs);
    if (!cancelled) {
        m_addAsked += job->Total();
        m_addSkipped += job->Total() - int(songs.size());
    }
    if (category == ShownCategory())
        ShowCategory(-1, false);
    else
        tvType->UpdateCount(category);
    if (cancelled) m_addQueue.clear();
    if (OnSongsAdded) OnSongsAdded(category, added);
    if (!m_addQueue.empty()) {
        StartNextAdd();
        return;
    }
    sbCancelAdd->hide();
    unsetCursor();
    if (m_addSkipped > 0) {
        // Files the reader refused are named by count and reason, never
        // dropped without a word.
        QString text = PageText(kPageTexts, 9);
        text.replace(QLatin1String("%1"), QString::number(m_addSkipped));
        text.replace(QLatin1String("%2"), QString::number(m_addAsked));
        SetStateText(text);
    } else {
        SetStateText(m_stateBeforeAdd);
    }
    LayoutControlStrip();
}

void TfrmMusic::CancelAdding() {
    if (m_job) m_job->Cancel();
}

void TfrmMusic::WaitForAdding() {
    while (m_job) {
        m_job->Wait();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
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
    if (d.stateAlign != TStateAlign::Unchanged)
        m_stateCaption = d.stateAlign == TStateAlign::Caption;
    if (!Adding())
        SetStateText(d.stateText);
    else
        m_stateBeforeAdd = d.stateText;
    if (trbProgress->isHidden() == d.progressVisible) {
        trbProgress->setVisible(d.progressVisible);
        LayoutControlStrip();
    }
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
    if (sbPlay->property("skinElement").toString() != element) {
        sbPlay->setProperty("skinElement", element);
        sbPlay->setIcon(
            style()->standardIcon(d.pauseLook ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
        sbPlay->style()->unpolish(sbPlay);
        sbPlay->style()->polish(sbPlay);
    }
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
    const bool wide = metrics.horizontalAdvance(m_stateText) > width - 10;
    lblState->setAlignment((m_stateCaption && wide ? Qt::AlignLeft : Qt::AlignHCenter) |
                           Qt::AlignVCenter);
    lblState->setText(wide ? THyCell::ElideAtWord(m_stateText, lblState->font(), width)
                           : m_stateText);
    lblState->setAccessibleDescription(m_stateText);
}
