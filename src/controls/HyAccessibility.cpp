#include "HyAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QChildEvent>
#include <QComboBox>
#include <QLabel>

namespace {

TAccessReportHook& Hook() {
    static TAccessReportHook hook;
    return hook;
}

// The name a combo box's drop-down list is to be given.
const char* const kListNameProperty = "hyListName";

// A combo box makes its drop-down list (a popup holding the list view) the
// first time it is opened or asked for it. The namer watches the box for the
// popup and the popup for the view, and names the view as it is put in,
// so the box need not make a list it may never show.
class TComboListNamer : public QObject {
public:
    static TComboListNamer& Instance() {
        static auto* namer = new TComboListNamer;
        return *namer;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ChildAdded) return false;
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (qobject_cast<QComboBox*>(watched)) {
            // The popup, still being made: its view comes next.
            if (child->isWidgetType()) child->installEventFilter(this);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(child)) {
            if (auto* box = qobject_cast<QComboBox*>(watched->parent()))
                view->setAccessibleName(box->property(kListNameProperty).toString());
        }
        return false;
    }
};

} // namespace

bool AccessReporting() {
    return Hook() || QAccessible::isActive();
}

void ReportAccessEvent(QAccessibleEvent* event) {
    if (Hook())
        Hook()(event);
    else
        QAccessible::updateAccessibility(event);
}

void SetAccessReportHook(TAccessReportHook hook) {
    Hook() = std::move(hook);
}

// --- Names and mnemonics ---

namespace {

// Position after the caption's text, before a trailing colon.
qsizetype CaptionEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 &&
           (text[end - 1] == u':' || text[end - 1] == u'\uFF1A' || text[end - 1] == u' '))
        --end;
    return end;
}

bool HasMnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] != u'&') return true;
        ++i;
    }
    return false;
}

QLabel* BuddyLabelOf(const QWidget* field) {
    QWidget* window = field->window();
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (label->buddy() == field) return label;
    return nullptr;
}

} // namespace

QString WithMnemonic(const QString& text, const QString& keys) {
    if (keys.isEmpty() || text.isEmpty() || HasMnemonic(text)) return text;
    for (const QChar key : keys) {
        const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
        if (at >= 0) return text.left(at) + u'&' + text.mid(at);
    }
    const qsizetype end = CaptionEnd(text);
    return text.left(end) + QStringLiteral("(&") + keys.at(0).toUpper() + u')' + text.mid(end);
}

QString StripMnemonic(const QString& text) {
    // Bracketed keys ("(&S)") go whole; scanned by hand, so that the labels
    // of the first window compile no regular expression.
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'(' && i + 3 < text.size() && text[i + 1] == u'&' && text[i + 2] != u'&' &&
            text[i + 3] == u')') {
            i += 3;
            continue;
        }
        plain += text[i];
    }
    QString result;
    result.reserve(plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain[i] == u'&' && i + 1 < plain.size()) ++i;
        result += plain[i];
    }
    return result;
}

QString PlainCaption(const QString& caption) {
    QString plain = StripMnemonic(caption).trimmed();
    while (plain.endsWith(u':') || plain.endsWith(u'\uFF1A') || plain.endsWith(u'.') ||
           plain.endsWith(u'\u2026'))
        plain.chop(1);
    return plain.trimmed();
}

void NameByLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    // Read without the bracketed key of a Chinese caption ("周期(R):").
    label->setAccessibleName(PlainCaption(label->text()));
    field->setAccessibleName(PlainCaption(label->text()));
}

void NameComboLists(QWidget* root) {
    const QList<QComboBox*> boxes = root->findChildren<QComboBox*>();
    for (QComboBox* box : boxes) {
        QString name = box->accessibleName();
        if (name.isEmpty())
            if (const QLabel* label = BuddyLabelOf(box)) name = PlainCaption(label->text());
        if (name.isEmpty()) continue;
        box->setProperty(kListNameProperty, name);
        // A list made already is named now; one made later, as it is made.
        if (auto* view = box->findChild<QAbstractItemView*>()) view->setAccessibleName(name);
        box->installEventFilter(&TComboListNamer::Instance());
        for (QObject* child : box->children())
            if (child->isWidgetType()) child->installEventFilter(&TComboListNamer::Instance());
    }
}
