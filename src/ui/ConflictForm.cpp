/*
 * Builds a fixed-size notice dialog with a greeting, a wrapped body text, the home-page address as
 * selectable text, and two buttons. "复制网址" puts the address on the clipboard and confirms this in
 * a message box. "退出" rejects the dialog. When it is built, the dialog centres itself on the
 * primary screen's available area.
 */
#include "ConflictForm.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kProductName = QStringLiteral("青禾时序管家");

// The product name appears three times in the body, so it is kept once in kProductName and spliced
// in by concatenation. Paragraph breaks come from the "\n\n" pairs, and the label's word wrap
// handles the rest.
QString BodyText() {
    const QString& n = kProductName;
    return QStringLiteral("首先，感谢您使用“") + n + QStringLiteral("”软件。\n\n") +
           QStringLiteral("但由于检测到您的系统正在运行“金山毒霸”，") + n +
           QStringLiteral("会被其错误和非法干扰，因此如果您希望能正常运行") + n +
           QStringLiteral("，请更换其它") +
           QStringLiteral("更好更流行的免费防毒杀毒软件，比如360，COMODO等。\n\n") +
           QStringLiteral("为此给您带来的不便，软件作者在此深表歉意。");
}

} // namespace

TfrmConflict::TfrmConflict(const QString& programKey, const QString& homePage, QWidget* parent)
    : QDialog(parent), m_programKey(programKey), m_homePage(homePage) {
    setObjectName(QStringLiteral("frmConflict"));
    setWindowTitle(QStringLiteral("温馨提示 - ") + kProductName);
    // With CustomizeWindowHint, only the hints listed here are shown, so the title bar gets a
    // close button but no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(512, 322);
    QFont font(QStringLiteral("微软雅黑"), 10);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* lblDear = new QLabel(QStringLiteral("尊敬的用户："), this);
    lblDear->setObjectName(QStringLiteral("lblDear"));
    auto* lblBody = new QLabel(BodyText(), this);
    lblBody->setObjectName(QStringLiteral("lblBody"));
    lblBody->setWordWrap(true);
    auto* lblMore = new QLabel(QStringLiteral("了解更多信息，请访问青禾软件官方网站："), this);
    lblMore->setObjectName(QStringLiteral("lblMore"));
    auto* lblHome = new QLabel(m_homePage, this);
    lblHome->setObjectName(QStringLiteral("lblHome"));
    // The address can be selected and copied with the mouse but is not a clickable link; the copy
    // button offers the same text.
    lblHome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblHome->setStyleSheet(QStringLiteral("color: #1a5fb4;"));
    layout->addWidget(lblDear);
    // A stretch factor of 1 gives the body all spare height, which keeps the address lines and
    // buttons at the bottom.
    layout->addWidget(lblBody, 1);
    layout->addWidget(lblMore);
    layout->addWidget(lblHome);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* btnCopy = new QPushButton(QStringLiteral("复制网址"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    auto* btnExit = new QPushButton(QStringLiteral("退出"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmConflict::btnCopyClick);
    // Exit only rejects, so exec() returns Rejected and the caller decides what happens next.
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

    // rect() already has the fixed 512 x 322 size, so the move centres the dialog exactly; with no
    // primary screen the window stays where the system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmConflict::btnCopyClick() {
    QGuiApplication::clipboard()->setText(m_homePage);
    QMessageBox box(QMessageBox::Information, windowTitle(),
                    QStringLiteral("复制成功，请粘贴到浏览器的地址栏中打开。"), QMessageBox::Ok,
                    this);
    box.exec();
}
