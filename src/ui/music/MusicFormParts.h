#pragma once
// What the units of the music page share (MusicForm.cpp and its menus,
// search and information panel, and add-files queue): the skin cells it
// reads, its message group and small builders of its controls.

#include "HyMsgText.h"
#include "HyStdCtrls.h"
#include "LazyIcon.h"
#include "TableCells.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QStyle>

#include <exception>

namespace MusicPage {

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

inline QColor WindowsColour(const QString& text, const QColor& fallback) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > 0xFFFFFF) return fallback;
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

inline int CellInt(TRow* row, int index, int fallback = 0) {
    bool ok = false;
    const int value = CellText(row, index).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

inline bool CellBool(TRow* row, int index) {
    const QString text = CellText(row, index).trimmed();
    return !text.isEmpty() && text != QLatin1String("0");
}

// A page text of the message table; an empty text when the program's table
// lacks it (so the page never fails over a missing caption).
inline QString PageText(int group, int entry, bool colon = false) {
    try {
        return MsgText(group, entry, colon);
    } catch (const std::exception&) {
        return QString();
    }
}

inline THySpeedButton* IconButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
    auto* button = new THySpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetFlat(true);
    // Looked up when first painted: the page is often never shown at all.
    button->setIcon(LazyStandardIcon(parent, icon));
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

inline QLabel* Label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace MusicPage
