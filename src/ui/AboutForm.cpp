/*
 * Builds the About dialog: the product picture, a name enlarged by half and set bold, the version,
 * and a grid of two link labels over a Donate and a Close button. One link leads to the site's
 * product page and the other is a mailto address. While open, the dialog stands in
 * Global().modalDialog. Both done and the destructor clear that slot only when it still names this
 * dialog, so a dialog that took the slot later keeps it. The site address comes from the settings
 * header when it is there, and from the maker's defaults otherwise.
 */
#include "AboutForm.h"

#include "Global.h"
#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "HySysUtils.h"
#include "ProgramIcon.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Prefers the settings header cell when the settings exist, their header row reaches stSiteAddress
// and that cell is not empty; every other case falls back to MakerDefaults().siteAddress.
QString SiteAddress(const TGlobal& g) {
    if (g.settings && g.settings->HeaderRow()->CellCount() > stSiteAddress) {
        const QString site = g.settings->Header(stSiteAddress).Text();
        if (!site.isEmpty()) return site;
    }
    return MakerDefaults().siteAddress;
}

// The few words of this box that the message table does not hold.
QString Word(const char* english, const char* chinese) {
    // Language index 0 selects the Chinese text and any other index the English one, so
    // Word("Version ", "版本 ") gives "版本 " under index 0.
    return Global().languageIndex == 0 ? QString::fromUtf8(chinese) : QString::fromUtf8(english);
}

THyLabel* LinkLabel(const QString& text, const QString& url, QWidget* parent) {
    auto* label = new THyLabel(text, parent);
    label->SetUrl(url);
    label->SetDrawBorder(false);
    label->SetUseActiveColor(true);
    label->SetActiveColor(QColor(0x1a, 0x5f, 0xb4));
    return label;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    TGlobal& g = Global();
    g.modalDialog = this;
    const QString title = MsgText(1, 125);
    setWindowTitle(MsgText(1, 22));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgProduct"));
    picture->setPixmap(ProgramPixmap(72, devicePixelRatioF()));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* name = new QLabel(title, this);
    name->setObjectName(QStringLiteral("lblProduct"));
    QFont big = name->font();
    // The font may be sized in pixels or in points, so the size that is set is the one scaled: 12
    // pixels become 18, and 9 points become 13.5.
    if (big.pixelSize() > 0)
        big.setPixelSize(big.pixelSize() * 3 / 2);
    else
        big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    name->setFont(big);

    auto* version =
        new QLabel(Word("Version ", "版本 ") + QCoreApplication::applicationVersion(), this);
    version->setObjectName(QStringLiteral("lblVersion"));

    const QString site = SiteAddress(g);
    // The link opens the product page built for this program's key, not the bare site address that
    // the label shows as text.
    lblWebSite = LinkLabel(site, SitePageAddress(site, g.languageIndex, g.programKey), this);
    lblWebSite->setObjectName(QStringLiteral("lblWebSite"));
    const QString mail = MakerDefaults().supportMail;
    lblSupport = LinkLabel(mail, QStringLiteral("mailto:") + mail, this);
    lblSupport->setObjectName(QStringLiteral("lblSupport"));

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(10);
    facts->addWidget(new QLabel(Word("Web site:", "网站："), this), 0, 0);
    facts->addWidget(lblWebSite, 0, 1);
    facts->addWidget(new QLabel(Word("Support:", "技术支持："), this), 1, 0);
    facts->addWidget(lblSupport, 1, 1);
    facts->setColumnStretch(1, 1);

    btnDonate = new QPushButton(MsgText(1, 30), this);
    btnDonate->setObjectName(QStringLiteral("btnDonate"));
    btnClose = new QPushButton(MsgText(0, 5), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnDonate, &QPushButton::clicked, this, &TfrmAbout::btnDonateClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version);
    text->addSpacing(10);
    text->addLayout(facts);
    text->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(picture);
    top->addLayout(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnDonate);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The dialog is fixed at its layout's preferred size, widened to at least 400 pixels.
    setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
}

TfrmAbout::~TfrmAbout() {
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
}

void TfrmAbout::btnDonateClick() {
    const TGlobal& g = Global();
    // Reads the site address again through SiteAddress, so the donate page uses the same site as
    // the link label, in the current language.
    OpenWithAssociatedProgram(
        SitePageAddress(SiteAddress(g), g.languageIndex, QStringLiteral("donate")), true);
}

void TfrmAbout::done(int result) {
    if (Global().modalDialog == this) Global().modalDialog = nullptr;
    QDialog::done(result);
}
