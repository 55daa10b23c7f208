#include "MsgForm.h"

#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "TaskRecord.h"
#include "TaskTexts.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

std::vector<TfrmMsg::TExtension>& Extensions() {
    static std::vector<TfrmMsg::TExtension> extensions;
    return extensions;
}

// The label's vertical alignment for the record's content layout.
Qt::Alignment VerticalAlignment(quint8 layout) {
    switch (layout) {
    case TMsgInfo::LayoutCentre:
        return Qt::AlignVCenter;
    case TMsgInfo::LayoutBottom:
        return Qt::AlignBottom;
    default:
        return Qt::AlignTop;
    }
}

// A Windows colour value (0x00BBGGRR) as a colour.
QColor WindowsColour(qint32 value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

TfrmMsg::TfrmMsg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMsg"));
    // A window of its own (taskbar entry), above the others, drawn by the
    // program; showing it never takes the focus from the user's work.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setAttribute(Qt::WA_StyledBackground, true);
    setWindowTitle(QStringLiteral("消息"));
    QFont design(QStringLiteral("Tahoma"));
    design.setPixelSize(12);
    setFont(design);
    setFixedSize(DesignClientWidth + 2 * FrameWidth,
                 CaptionHeight + DesignClientHeight + 2 * FrameWidth);

    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setAttribute(Qt::WA_StyledBackground, true);
    pnlTitle->setGeometry(FrameWidth, FrameWidth, DesignClientWidth, CaptionHeight);
    lblCaption = new QLabel(pnlTitle);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblCaption->setGeometry(8, 0, DesignClientWidth - 16, CaptionHeight);
    lblCaption->setText(windowTitle());
    sbSnooze = new THySpeedButton(pnlTitle);
    sbSnooze->setObjectName(QStringLiteral("sbSnooze"));
    sbSnooze->SetFlat(true);
    // No fill of its own: the skin's caption strip shows through, and the
    // skin gives the text the caption's colour.
    sbSnooze->SetTransparent(false);
    sbSnooze->setFocusPolicy(Qt::NoFocus);
    sbSnooze->setPopupMode(QToolButton::InstantPopup);
    sbSnooze->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sbSnooze->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    pmSnooze = new QMenu(this);
    pmSnooze->setObjectName(QStringLiteral("pmSnooze"));
    for (int minutes : SnoozeMinutes) {
        QAction* item = pmSnooze->addAction(QString());
        item->setData(minutes);
        connect(item, &QAction::triggered, this, [this, minutes] { Snooze(minutes); });
    }
    sbSnooze->setMenu(pmSnooze);
    sbSnooze->hide();
    pnlTitle->installEventFilter(this);
    lblCaption->installEventFilter(this);

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setGeometry(FrameWidth, FrameWidth + CaptionHeight, DesignClientWidth,
                           DesignClientHeight);

    lblTitle = new THyLabel(pnlClient);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(8, 7, 266, 17);
    lblTitle->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lblTitle->setAttribute(Qt::WA_TranslucentBackground, true);

    lblContent = new THyLabel(pnlClient);
    lblContent->setObjectName(QStringLiteral("lblContent"));
    lblContent->setGeometry(9, 30, 266, 77);
    lblContent->setWordWrap(true);
    lblContent->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblContent->setAttribute(Qt::WA_TranslucentBackground, true);

    lblTimelapse = new QLabel(pnlClient);
    lblTimelapse->setObjectName(QStringLiteral("lblTimelapse"));
    lblTimelapse->setGeometry(16, 124, 32, 14);
    lblTimelapse->setText(QStringLiteral("( 30 )"));

    sbConfirm = new THySpeedButton(pnlClient);
    sbConfirm->setObjectName(QStringLiteral("sbConfirm"));
    sbConfirm->setGeometry(64, 120, 70, 23);
    sbConfirm->SetFlat(false);
    sbConfirm->setText(QStringLiteral("确 定"));
    sbConfirm->setFocusPolicy(Qt::NoFocus);
    sbConfirm->hide();

    sbCancel = new THySpeedButton(pnlClient);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setGeometry(154, 120, 70, 23);
    sbCancel->SetFlat(false);
    sbCancel->setText(QStringLiteral("取 消"));
    sbCancel->setFocusPolicy(Qt::NoFocus);
    sbCancel->hide();

    sbxContent = new QScrollArea(pnlClient);
    sbxContent->setObjectName(QStringLiteral("sbxContent"));
    sbxContent->setFrameShape(QFrame::NoFrame);
    sbxContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbxContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sbxContent->setWidgetResizable(false);
    sbxContent->setFocusPolicy(Qt::TabFocus);
    sbxContent->setStyleSheet(QStringLiteral(
        "#sbxContent, #sbxContent > QWidget { background: transparent; border: none; }"));
    sbxContent->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(Timer1, &QTimer::timeout, this, &TfrmMsg::Timer1Timer);
    connect(sbConfirm, &QToolButton::clicked, this, &TfrmMsg::sbConfirmClick);
    connect(sbCancel, &QToolButton::clicked, this, &TfrmMsg::sbCancelClick);
    connect(lblTitle, &THyLabel::clicked, this, &TfrmMsg::lblContentClick);
    connect(lblContent, &THyLabel::clicked, this, &TfrmMsg::lblContentClick);

    FormCreate();
    for (const TExtension& extension : Extensions())
        if (extension.created) extension.created(*this);
}

TfrmMsg::~TfrmMsg() = default;

void TfrmMsg::AddExtension(const TExtension& extension) {
    Extensions().push_back(extension);
}

void TfrmMsg::FormCreate() {
    lblTitle->clear();
    lblContent->clear();
    lblTitle->SetDrawBorder(false);
    lblContent->SetDrawBorder(false);
}

int TfrmMsg::ClientWidth() const {
    return pnlClient->width();
}

void TfrmMsg::CMMsgTextChanged(const TMsgInfo& info) {
    // 1. The window keeps its own copy: the sender may reuse its record.
    m_info = info;
    ResetHeight();

    // 2. Texts and links (the caption once the snooze button has its place).
    lblTitle->setText(m_info.title);
    lblTitle->SetUrl(m_info.link);
    lblContent->setText(m_info.content);
    lblContent->SetUrl(m_info.link);

    // 3. Font size and colour; zero keeps what the label has (also from an
    // earlier record). A label style sheet, so that the skin's text colour
    // does not override it.
    if (m_info.contentFontSize > 0) m_contentPointSize = m_info.contentFontSize;
    if (m_info.contentColour > 0) m_contentColour = WindowsColour(m_info.contentColour);
    if (m_info.contentFontSize > 0 || m_info.contentColour > 0) {
        QString sheet;
        if (m_contentColour.isValid())
            sheet += QStringLiteral("color: %1; ").arg(m_contentColour.name());
        if (m_contentPointSize > 0)
            sheet += QStringLiteral("font-size: %1pt;").arg(m_contentPointSize);
        lblContent->setStyleSheet(sheet);
    }

    // 4. Short texts are centred, longer ones wrap left-justified.
    lblContent->ensurePolished();
    const int textWidth = QFontMetrics(lblContent->font()).horizontalAdvance(m_info.content);
    const Qt::Alignment horizontal =
        textWidth < lblContent->width() ? Qt::AlignHCenter : Qt::AlignLeft;

    // 5. Vertical placement.
    lblContent->setAlignment(horizontal | VerticalAlignment(m_info.contentLayout));

    // 6. Countdown.
    if (m_info.countdown > 0) {
        m_stepsLeft = m_info.countdown;
        ShowTimelapse(m_stepsLeft);
        Timer1->setInterval(m_info.countdownTick);
        Timer1->start();
    } else {
        m_stepsLeft = 0;
        Timer1->stop();
        lblTimelapse->clear();
    }

    // 7. Buttons shown.
    const bool confirm = m_info.buttons == TMsgInfo::ButtonsConfirmCancel;
    const bool cancel = m_info.buttons == TMsgInfo::ButtonsCancel || confirm;
    sbConfirm->setVisible(confirm);
    sbCancel->setVisible(cancel);

    // 8. Captions and the cancel button's place: beside the confirm button,
    // or wider and centred alone.
    if (confirm) sbConfirm->setText(m_info.confirmCaption);
    if (cancel) {
        if (confirm)
            sbCancel->setGeometry(154, sbCancel->y(), 70, sbCancel->height());
        else
            sbCancel->setGeometry((ClientWidth() - 95) / 2, sbCancel->y(), 95, sbCancel->height());
        sbCancel->setText(m_info.cancelCaption);
    }

    // 9. Title line, and the content label in the room left by it and the
    // buttons.
    const bool titleShown = !m_info.title.isEmpty();
    lblTitle->setVisible(titleShown);
    const int top = titleShown ? 30 : 7;
    int height = 0;
    if (titleShown)
        height = cancel ? 77 : 110;
    else
        height = cancel ? 102 : 135;
    // A countdown without buttons sits below the text: the text stays clear
    // of it.
    if (!cancel && m_info.countdown > 0) height = std::min(height, lblTimelapse->y() - 4 - top);
    lblContent->setGeometry(lblContent->x(), top, lblContent->width(), height);

    // 10. Linked labels show the hand.
    const Qt::CursorShape shape = m_info.link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
    lblTitle->setCursor(shape);
    lblContent->setCursor(shape);

    // Reminders can be shown again later; the caption makes room.
    const bool snooze = CanSnooze();
    if (snooze) {
        sbSnooze->setText(MsgText(12, 5) + QStringLiteral(" \u25BE"));
        sbSnooze->setToolTip(MsgText(12, 5));
        for (QAction* item : pmSnooze->actions())
            item->setText(MsgText(12, 6).arg(item->data().toInt()));
        const int width = sbSnooze->sizeHint().width() + 8;
        sbSnooze->setGeometry(DesignClientWidth - width - 2, 2, width, CaptionHeight - 4);
    }
    sbSnooze->setVisible(snooze);
    lblCaption->setGeometry(8, 0, (snooze ? sbSnooze->x() : DesignClientWidth - 8) - 8,
                            CaptionHeight);
    ShowCaption();

    // A reminder without countdown and buttons closes on a click or Escape.
    const QString hint = Plain() ? MsgText(12, 1) : QString();
    setToolTip(hint);
    pnlClient->setToolTip(hint);

    // A text too long for its room makes the window taller, then scrolls.
    GrowForContent();
    lblContent->setToolTip(hint);

    // A window that takes the keyboard must be activated when shown; a
    // window already showing turns to the new record at once.
    setAttribute(Qt::WA_ShowWithoutActivating, !TakesFocus());
    if (isVisible() && TakesFocus()) TakeFocus();

    for (const TExtension& extension : Extensions())
        if (extension.filled) extension.filled(*this);
}

void TfrmMsg::ResetHeight() {
    if (sbxContent->widget() == lblContent) {
        sbxContent->takeWidget();
        lblContent->setParent(pnlClient);
        lblContent->show();
    }
    sbxContent->hide();
    setFixedSize(DesignClientWidth + 2 * FrameWidth, DesignHeight());
    pnlClient->resize(DesignClientWidth, DesignClientHeight);
    lblTimelapse->move(lblTimelapse->x(), 124);
    sbConfirm->move(sbConfirm->x(), 120);
    sbCancel->move(sbCancel->x(), 120);
}

void TfrmMsg::GrowForContent() {
    const QFontMetrics metrics(lblContent->font());
    const auto textHeight = [&](int width) {
        return metrics
            .boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft,
                          m_info.content)
            .height();
    };
    const int room = lblContent->height();
    const int needed = textHeight(lblContent->width());
    if (needed <= room) return;

    const QScreen* shown = screen();
    const int limit = heightLimit > 0 ? heightLimit
                      : shown         ? shown->availableGeometry().height() / 3
                                      : DesignHeight();
    const int grow = std::clamp(needed - room, 0, std::max(0, limit - DesignHeight()));
    if (grow > 0) {
        setFixedSize(width(), DesignHeight() + grow);
        pnlClient->resize(DesignClientWidth, DesignClientHeight + grow);
        // The countdown and the buttons stay below the text.
        for (QWidget* below : {static_cast<QWidget*>(lblTimelapse),
                               static_cast<QWidget*>(sbConfirm), static_cast<QWidget*>(sbCancel)})
            below->move(below->x(), below->y() + grow);
        lblContent->resize(lblContent->width(), room + grow);
        // A taller window still lies wholly on its screen.
        if (shown) {
            const QRect area = shown->availableGeometry();
            if (geometry().bottom() > area.bottom())
                move(x(), std::max(area.top(), area.bottom() + 1 - height()));
        }
    }
    if (needed <= room + grow) return;

    // Taller than the largest window: the text scrolls in the label's place,
    // read from its start.
    const QRect place = lblContent->geometry();
    sbxContent->setGeometry(place);
    const int inner = place.width() - sbxContent->verticalScrollBar()->sizeHint().width() - 2;
    lblContent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblContent->resize(inner, textHeight(inner));
    sbxContent->setWidget(lblContent);
    sbxContent->show();
    sbxContent->verticalScrollBar()->setValue(0);
}

void TfrmMsg::ShowCaption() {
    // The caption is the product's name and the window's kind; only the name
    // gives way when the room is short.
    QString product = m_info.caption;
    QString kind;
    const QString reminderKind = MsgText(4, 47);
    const QString separator = QStringLiteral(" - ");
    if (!reminderKind.isEmpty() && product.endsWith(reminderKind)) {
        product.chop(reminderKind.size());
        kind = reminderKind;
    } else if (const qsizetype dash = product.lastIndexOf(separator); dash > 0) {
        kind = product.mid(dash);
        product.truncate(dash);
    }
    // A task's power countdown is titled by the action it is about to run.
    if (m_info.msgNumber == TMsgInfo::TaskMessage && m_info.buttons == TMsgInfo::ButtonsCancel &&
        IsPowerAction(m_info.notifyCode)) {
        const QString action =
            TTaskNames::FromMessageTable().actionsByCode.value(m_info.notifyCode);
        if (!action.isEmpty()) kind = separator + action;
    }
    const QString whole = product + kind;
    setWindowTitle(whole);
    lblCaption->ensurePolished();
    const QFontMetrics metrics(lblCaption->font());
    const int room = lblCaption->width() - metrics.horizontalAdvance(kind);
    const QString shown = metrics.elidedText(product, Qt::ElideRight, std::max(0, room)) + kind;
    lblCaption->setText(shown);
    lblCaption->setToolTip(shown == whole ? QString() : whole);
    lblCaption->setAccessibleName(whole);
}

bool TfrmMsg::TakesFocus() const {
    return m_info.countdown > 0 && m_info.buttons != TMsgInfo::ButtonsNone;
}

void TfrmMsg::TakeFocus() {
    raise();
    activateWindow();
    sbCancel->setFocus(Qt::ActiveWindowFocusReason);
}

void TfrmMsg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (TakesFocus()) TakeFocus();
}

void TfrmMsg::ShowTimelapse(int steps) {
    // Long countdowns show their number only from the last minute on.
    if (steps <= 60) lblTimelapse->setText(QStringLiteral("( %1 )").arg(steps));
}

void TfrmMsg::Timer1Timer() {
    if (m_stepsLeft <= 0) {
        Timer1->stop();
        return;
    }
    --m_stepsLeft;
    if (m_stepsLeft == 0)
        Finish(false);
    else
        ShowTimelapse(m_stepsLeft);
}

void TfrmMsg::sbConfirmClick() {
    Finish(false);
}

void TfrmMsg::sbCancelClick() {
    Finish(true);
}

bool TfrmMsg::FormCloseQuery() const {
    return m_info.buttons != TMsgInfo::ButtonsCancel;
}

void TfrmMsg::FormClose() {
    Finish(true);
}

void TfrmMsg::lblContentClick() {
    const bool noButtons = sbConfirm->isHidden() && sbCancel->isHidden();
    if ((!lblContent->Url().isEmpty() && noButtons) || Plain()) Finish(true);
}

bool TfrmMsg::CanSnooze() const {
    return m_info.msgNumber == TMsgInfo::TaskMessage && m_info.buttons == TMsgInfo::ButtonsNone;
}

void TfrmMsg::Snooze(int minutes) {
    if (!CanSnooze()) return;
    const TMsgInfo info = m_info;
    Finish(true);
    if (OnSnooze) OnSnooze(info, minutes);
}

bool TfrmMsg::Plain() const {
    return m_info.buttons == TMsgInfo::ButtonsNone && m_info.countdown == 0;
}

void TfrmMsg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && Plain()) {
        Finish(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMsg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && Plain()) {
        Finish(true);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TfrmMsg::Finish(bool cancelled) {
    Timer1->stop();
    if (m_info.msgNumber == TMsgInfo::TaskMessage) m_info.cancelled = cancelled;
    if (OnFinished)
        OnFinished(m_info);
    else
        hide();
}

void TfrmMsg::closeEvent(QCloseEvent* event) {
    // The window is never destroyed by closing: it is hidden and reused.
    event->ignore();
    if (!FormCloseQuery()) return;
    FormClose();
}

void TfrmMsg::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The one-pixel frame of a window without system decoration, in the
    // skin's shadow colour (a style sheet would override the skin's rules).
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TfrmMsg::eventFilter(QObject* watched, QEvent* event) {
    // The caption strip moves the window.
    if (watched == pnlTitle || watched == lblCaption) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // The window system moves the window where it can (on
                // Wayland move() does nothing; on X11 the window manager
                // keeps the window within its rules); where it cannot
                // (no window manager), the window follows the pointer.
                if (QWindow* window = windowHandle(); window && window->startSystemMove())
                    return true;
                m_dragging = true;
                m_dragOffset = mouse->globalPosition().toPoint() - pos();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
                move(mouse->globalPosition().toPoint() - m_dragOffset);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // The release ends a drag; it must not reach the window, where a
            // release closes a plain reminder.
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
