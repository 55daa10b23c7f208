// The main window's own frame: it has no title bar from the window system, so
// its edges resize it and its body moves it.

#include "MainForm.h"

#include "AboutForm.h"
#include "CommandDispatcher.h"
#include "CommandPort.h"
#include "CornerGrip.h"
#include "DataBackupForm.h"
#include "DataSafety.h"
#include "HyFormUtils.h"
#include "HyMsgText.h"
#include "HySysUtils.h"
#include "MainPage.h"
#include "MainWindowRules.h"
#include "MprisService.h"
#include "TaskService.h"
#include "TaskSongs.h"
#include "MusicForm.h"
#include "MusicLibrary.h"
#include "MusicPlayback.h"
#include "MusicTray.h"
#include "OptionForm.h"
#include "Placement.h"
#include "PlatformUi.h"
#include "PowerActions.h"
#include "ProgramIcon.h"
#include "Settings.h"
#include "Skins.h"
#include "TimerForm.h"
#include "TitleButton.h"
#include "TitleLayout.h"
#include "TrayMusic.h"
#include "UiFonts.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Width of the band along the window's edges that resizes it.
constexpr int kBorderGrip = 4;

} // namespace

// Gives the frame edges under a widget-local point, each within kBorderGrip pixels of its side; a
// maximised window has none. For example, with a width of 400 and x = 397, 397 >= 396 gives
// RightEdge, and a y of 2 adds TopEdge for the top-right corner.
Qt::Edges TfrmMain::EdgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    if (isMaximized()) return edges;
    if (pos.x() < kBorderGrip) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kBorderGrip) edges |= Qt::RightEdge;
    if (pos.y() < kBorderGrip) edges |= Qt::TopEdge;
    if (pos.y() >= height() - kBorderGrip) edges |= Qt::BottomEdge;
    return edges;
}

// Focusing the page's list first means a click on the frame hands the keyboard back to the page.
// Buttons other than the left one go to QWidget unchanged.
void TfrmMain::mousePressEvent(QMouseEvent* event) {
    FocusCurrentList();
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    const Qt::Edges edges = EdgesAt(mapFromGlobal(event->globalPosition().toPoint()));
    // A press on the body of a maximised window is accepted but starts nothing, since a maximised
    // window neither moves nor resizes.
    if (!edges && isMaximized()) return;
    // A click is no drag: the move or resize starts once the pointer has
    // gone the platform's drag distance with the button down.
    m_pressPending = true;
    m_dragEdges = edges;
    m_dragStart = event->globalPosition().toPoint();
    // The press point and the geometry at the press are the base that every later move measures
    // from.
    m_dragGeometry = geometry();
}

// The pending press is cleared first so that later move events do not start it again. A set
// m_systemDrag stands in for the window handle's system resize or move, and with no handle the
// answer is false.
void TfrmMain::BeginDrag() {
    m_pressPending = false;
    const bool bySystem = m_systemDrag ? m_systemDrag(m_dragEdges) : [this] {
        QWindow* handle = windowHandle();
        if (!handle) return false;
        return m_dragEdges ? handle->startSystemResize(m_dragEdges) : handle->startSystemMove();
    }();
    // Without the window manager's help the window follows the pointer itself.
    if (!bySystem) m_drag = m_dragEdges ? TDrag::Resize : TDrag::Move;
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    // The button is no longer held, so the press is dropped as a plain click.
    if (m_pressPending) {
        if (!(event->buttons() & Qt::LeftButton))
            m_pressPending = false;
        else if ((global - m_dragStart).manhattanLength() >= QApplication::startDragDistance())
            BeginDrag();
    }
    // This branch also covers a drag the window manager took over. Only the cursor follows the
    // edges here: the top-left and bottom-right corners share one diagonal cursor, and the other
    // two corners share the other.
    if (m_drag == TDrag::None) {
        const Qt::Edges edges = EdgesAt(mapFromGlobal(global));
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return QWidget::mouseMoveEvent(event);
    }
    // The offset is taken from the press point and applied to the geometry at the press, not added
    // step by step, so the window stays exactly under the pointer.
    const QPoint delta = global - m_dragStart;
    if (m_drag == TDrag::Move) {
        move(m_dragGeometry.topLeft() + delta);
    } else {
        QRect r = m_dragGeometry;
        const int minW = minimumWidth();
        const int minH = minimumHeight();
        // QRect's right is left + width - 1, so each clamp keeps the width at least minW. For
        // example, with left 100, right 499 and minW 300, dragging left by +200 gives min(300, 299
        // - 300 + 1 + 200)… the left stops at 200, leaving a width of 300.
        if (m_dragEdges & Qt::LeftEdge)
            r.setLeft(std::min(r.left() + delta.x(), r.right() - minW + 1));
        if (m_dragEdges & Qt::RightEdge)
            r.setRight(std::max(r.right() + delta.x(), r.left() + minW - 1));
        if (m_dragEdges & Qt::TopEdge)
            r.setTop(std::min(r.top() + delta.y(), r.bottom() - minH + 1));
        if (m_dragEdges & Qt::BottomEdge)
            r.setBottom(std::max(r.bottom() + delta.y(), r.top() + minH - 1));
        setGeometry(r);
    }
    event->accept();
}

// A release ends a self-driven drag and a press that never went the drag distance alike.
void TfrmMain::mouseReleaseEvent(QMouseEvent* event) {
    m_drag = TDrag::None;
    m_pressPending = false;
    QWidget::mouseReleaseEvent(event);
}
