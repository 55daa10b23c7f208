/*
 * Edits, in memory, the skin row that the option host picks: a caption field and eleven colour
 * buttons, each button's "tag" property holding the index of the skin cell it edits. FormShow
 * fills the controls from the row on each show the program asks for. Edits are written back at
 * once, padding the row with empty cells up to the edited index, and a colour change makes the
 * host reapply fonts and colours. ChooseColour and Inform are replaceable hooks that default to
 * the colour dialog and an information box. Save only reports "ok", and Show lists the row's
 * cells.
 */
#include "CommonForm.h"

#include "Global.h"
#include "HyDataTable.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "OptionForm.h"
#include "Skins.h"
#include "TableCells.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

namespace {

// Index of the skin row's caption cell; the colour cells start at 2.
constexpr int kCaptionCell = 1;

QColor PickColour(QWidget* owner, const QColor& initial) {
    // QColorDialog returns an invalid colour when the user cancels, and ColourButtonClick ignores
    // that colour.
    return QColorDialog::getColor(initial, owner);
}

} // namespace

// Packs red into the low byte, green into the next and blue into the third, written in decimal:
// pure red gives "255" and pure blue "16711680".
QString SkinColourText(const QColor& colour) {
    const qint64 value =
        qint64(colour.red()) | (qint64(colour.green()) << 8) | (qint64(colour.blue()) << 16);
    return QString::number(value);
}

TfrmCommon::TfrmCommon(IOptionHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    ChooseColour = PickColour;
    Inform = [](const QString& text) { InformationBox(text); };

    setObjectName(QStringLiteral("frmCommon"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Tahoma at 12 pixels is the base font; under the Chinese language on Windows major version 6
    // or later, a 9-point Chinese face replaces it.
    QFont design(QStringLiteral("Tahoma"));
    design.setPixelSize(12);
    setFont(design);
    if (Global().languageIndex == HyLanguageChinese && WindowsMajorVersion() >= 6) {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPointSize(9);
        setFont(font);
    }
    // The editor is a tool of the skin maker and keeps its Chinese texts.
    setWindowTitle(QStringLiteral("软件设置"));

    pgCommon = new QTabWidget(this);
    pgCommon->setObjectName(QStringLiteral("pgCommon"));
    tabList = new QWidget;
    tabList->setObjectName(QStringLiteral("tabList"));
    pgCommon->addTab(tabList, QStringLiteral("   列表   "));

    gbSkinColors = new QGroupBox(QStringLiteral("皮肤颜色"), tabList);
    gbSkinColors->setObjectName(QStringLiteral("gbSkinColors"));
    auto* grid = new QGridLayout(gbSkinColors);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);

    editSkinCaption = new QLineEdit(gbSkinColors);
    editSkinCaption->setObjectName(QStringLiteral("editSkinCaption"));
    grid->addWidget(new QLabel(QStringLiteral("标题"), gbSkinColors), 0, 0);
    grid->addWidget(editSkinCaption, 0, 1, 1, 3);

    // Each entry ties a button field to its object name, label and skin cell; cell 10 has no
    // button here.
    const struct {
        QPushButton** button;
        const char* name;
        const char* label;
        int cell;
    } colours[] = {
        {&cbtnBG, "cbtnBG", "背景", 2},
        {&cbtnFG, "cbtnFG", "前景", 3},
        {&cbtnListBG, "cbtnListBG", "列表背景", 4},
        {&cbtnListFG, "cbtnListFG", "列表前景", 5},
        {&cbtnListCurBG, "cbtnListCurBG", "列表活动背景", 6},
        {&cbtnListCurFG, "cbtnListCurFG", "列表活动前景", 7},
        {&cbtnListLine, "cbtnListLine", "列表线条", 8},
        {&cbtnListSortArrow, "cbtnListSortArrow", "列表箭头", 9},
        {&cbtnSearchBG, "cbtnSearchBG", "搜索框背景", 11},
        {&cbtnMusicPlayingFG, "cbtnMusicPlayingFG", "音乐播放前景", 12},
        {&cbtnThumbBoxColor, "cbtnThumbBoxColor", "缩略图选取框", 13},
    };
    int index = 0;
    for (const auto& c : colours) {
        auto* button = new QPushButton(gbSkinColors);
        button->setObjectName(QString::fromLatin1(c.name));
        button->setProperty("tag", c.cell);
        button->setFixedSize(64, 22);
        *c.button = button;
        m_buttons.push_back(button);
        // Two columns of label and button.
        const int row = 1 + index / 2;
        const int column = (index % 2) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(c.label), gbSkinColors), row, column);
        grid->addWidget(button, row, column + 1);
        connect(button, &QPushButton::clicked, this, [this, button] { ColourButtonClick(button); });
        ++index;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnShow = new QPushButton(QStringLiteral("显示"), this);
    btnShow->setObjectName(QStringLiteral("btnShow"));

    auto* tabLayout = new QVBoxLayout(tabList);
    tabLayout->addWidget(gbSkinColors);
    tabLayout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnShow);
    buttons->addWidget(btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgCommon);
    layout->addLayout(buttons);

    connect(editSkinCaption, &QLineEdit::textChanged, this, &TfrmCommon::editSkinCaptionChange);
    connect(btnSave, &QPushButton::clicked, this, &TfrmCommon::btnSaveClick);
    connect(btnShow, &QPushButton::clicked, this, &TfrmCommon::btnShowClick);

    ApplySkin(this);
    Global().modalDialog = this;
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

TfrmCommon::~TfrmCommon() {
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

// Returns null when there is no skins table or the host's row index lies outside it, so each
// caller checks before writing.
TRow* TfrmCommon::SkinRow() const {
    const TGlobal& g = Global();
    const int row = m_host.SkinRow();
    if (!g.skins || row < 0 || row >= g.skins->RowCount()) return nullptr;
    return g.skins->Rows(row);
}

void TfrmCommon::PaintButton(QPushButton* button, const QColor& colour) {
    // An empty cell shows as a plain button.
    button->setStyleSheet(colour.isValid() ? QStringLiteral("QPushButton { background: %1; "
                                                            "border: 1px solid #808080; }")
                                                 .arg(colour.name())
                                           : QString());
}

void TfrmCommon::FormShow() {
    // m_loading keeps editSkinCaptionChange from writing the caption back while setText fills it
    // from the row.
    m_loading = true;
    TRow* row = SkinRow();
    editSkinCaption->setText(CellText(row, kCaptionCell));
    for (QPushButton* button : m_buttons)
        PaintButton(button, row ? SkinColour(*row, button->property("tag").toInt()) : QColor());
    m_loading = false;
}

void TfrmCommon::editSkinCaptionChange() {
    if (m_loading) return;
    TRow* row = SkinRow();
    if (!row) return;
    while (row->CellCount() <= kCaptionCell) row->Add(QString());
    row->Cells(kCaptionCell).SetText(editSkinCaption->text());
}

void TfrmCommon::ColourButtonClick(QPushButton* button) {
    TRow* row = SkinRow();
    if (!row || !ChooseColour) return;
    // The colour dialog starts from the cell's present colour.
    const QColor chosen = ChooseColour(this, SkinColour(*row, button->property("tag").toInt()));
    if (chosen.isValid()) SetButtonColour(button, chosen);
}

void TfrmCommon::SetButtonColour(QPushButton* button, const QColor& colour) {
    TRow* row = SkinRow();
    if (!row || !colour.isValid()) return;
    const int cell = button->property("tag").toInt();
    while (row->CellCount() <= cell) row->Add(QString());
    row->Cells(cell).SetText(SkinColourText(colour));
    PaintButton(button, colour);
    // Lets the host redraw with the new colour at once.
    m_host.ApplyFontsAndColours();
}

void TfrmCommon::btnSaveClick() {
    // The skins table lives in memory only: there is nothing to write.
    if (Inform) Inform(QStringLiteral("ok"));
}

void TfrmCommon::btnShowClick() {
    TRow* row = SkinRow();
    if (!row || !Inform) return;
    QStringList cells;
    // Every cell of the row is listed, empty ones included, joined with commas.
    for (int i = 0; i < row->CellCount(); ++i) cells << row->Cells(i).Text();
    Inform(cells.join(u','));
}

void TfrmCommon::done(int result) {
    // The dialog leaves Global().modalDialog before closing, and only when it still holds that
    // slot.
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
    QDialog::done(result);
}

void TfrmCommon::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Reloads only on shows the program requests, not on spontaneous ones the window system sends,
    // such as restoring a minimized window.
    if (!event->spontaneous()) FormShow();
}
