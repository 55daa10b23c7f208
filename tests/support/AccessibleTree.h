#pragma once
// Walks the accessibility tree under a window as a screen reader does and
// lists the controls it could not name: buttons, fields, boxes, tabs, menu
// items and list headers without an accessible name. Hidden controls count
// too, since they show as soon as the page's state changes.

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QWidget>

inline bool AccessibleNeedsName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::ColumnHeader:
    case QAccessible::Link:
    case QAccessible::Dialog:
    case QAccessible::Window:
        return true;
    default:
        return false;
    }
}

inline QString AccessibleLabel(QAccessibleInterface* iface) {
    QString what = QStringLiteral("role 0x%1").arg(int(iface->role()), 0, 16);
    if (QObject* object = iface->object()) {
        QString name = object->objectName();
        if (name.isEmpty()) name = QString::fromLatin1(object->metaObject()->className());
        if (QObject* parent = object->parent()) name = parent->objectName() + u'/' + name;
        what += u' ' + name;
    }
    return what;
}

inline void CollectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 40) return;
    if (AccessibleNeedsName(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << AccessibleLabel(iface);
    const int count = iface->childCount();
    for (int i = 0; i < count && i < 2000; ++i) CollectUnnamed(iface->child(i), unnamed, depth + 1);
}

// The controls under `root` and in its menus that have no name.
inline QStringList UnnamedControls(QWidget* root) {
    QStringList unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(root), unnamed);
    const QList<QMenu*> menus = root->findChildren<QMenu*>();
    for (QMenu* menu : menus) CollectUnnamed(QAccessible::queryAccessibleInterface(menu), unnamed);
    return unnamed;
}
