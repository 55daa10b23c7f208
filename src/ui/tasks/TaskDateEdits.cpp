/*
 * Turns QDate values into the program's date text and back through TFormatSettings, and gives a
 * line edit a trailing drop-down button that opens a calendar. ReadDate separates three cases: an
 * empty edit gives a null QDate, text that does not parse gives nullopt, and parsed text gives its
 * date part. AttachCalendar builds a fresh menu on each click, preselects the edit's date through
 * ReadDate, and writes the clicked day back through DateText.
 */
#include "TaskDateEdits.h"

#include <QAction>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

namespace {

// A small grey down-pointing triangle, the look of a drop-down button.
QIcon DropDownIcon() {
    QPixmap pixmap(12, 12);
    // Filled transparent first, so only the triangle is drawn and the corners stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(96, 96, 96));
    const QPointF points[] = {{2.5, 4.0}, {9.5, 4.0}, {6.0, 8.0}};
    painter.drawPolygon(points, 3);
    return QIcon(pixmap);
}

} // namespace

QString DateText(const QDate& date, const TFormatSettings& fs) {
    return DateToStr(EncodeDateTime(date.year(), date.month(), date.day()), fs);
}

std::optional<QDate> ReadDate(const QLineEdit* edit, const TFormatSettings& fs) {
    const QString text = edit->text().trimmed();
    // An empty edit is a null QDate rather than nullopt, so callers can tell no date from text
    // that is not a date.
    if (text.isEmpty()) return QDate();
    const std::optional<TDateTime> value = TryStrToDateTime(text, fs);
    if (!value) return std::nullopt;
    return DateOfDateTime(*value);
}

void AttachCalendar(QLineEdit* edit, const TFormatSettings& fs) {
    QAction* open = edit->addAction(DropDownIcon(), QLineEdit::TrailingPosition);
    QObject::connect(open, &QAction::triggered, edit, [edit, fs]() {
        if (!edit->isEnabled()) return;
        auto* menu = new QMenu(edit);
        // Deleted when closed, taking the calendar and its action, both parented to the menu, with
        // it.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        auto* calendar = new QCalendarWidget(menu);
        calendar->setGridVisible(true);
        const std::optional<QDate> current = ReadDate(edit, fs);
        // Both a null date and nullopt fall back to today.
        calendar->setSelectedDate(current && current->isValid() ? *current : QDate::currentDate());
        // The size hint leaves out the skin's cell paddings: with some room
        // added the last week and the day names show whole.
        calendar->ensurePolished();
        calendar->setMinimumSize(calendar->sizeHint() + QSize(40, 28));
        auto* holder = new QWidgetAction(menu);
        holder->setDefaultWidget(calendar);
        menu->addAction(holder);
        QObject::connect(calendar, &QCalendarWidget::clicked, menu, [edit, menu, fs](QDate date) {
            edit->setText(DateText(date, fs));
            menu->close();
        });
        // Opens just below the edit's lower-left corner.
        menu->popup(edit->mapToGlobal(QPoint(0, edit->height())));
    });
}
