#pragma once
// How the program's own controls report to assistive technology. Qt sends
// an accessibility event only while a reader listens (QAccessible::isActive);
// the offscreen platform of the tests never has one, so a test may take the
// reports itself through a hook instead.

#include <QString>

#include <functional>

class QAccessibleEvent;

using TAccessReportHook = std::function<void(QAccessibleEvent* event)>;

// True when a report would reach anyone: a reader listens or a hook is set.
bool AccessReporting();
// Hands the event to the hook when one is set, else to Qt's accessibility.
void ReportAccessEvent(QAccessibleEvent* event);
// Sets the hook that takes every report; an empty one restores Qt's.
void SetAccessReportHook(TAccessReportHook hook);

// --- Names and mnemonics ---

class QLabel;
class QWidget;

// `text` with a mnemonic: the first of `keys` that occurs in it is marked
// ("&Start"); a text with none of them (Chinese) gets the first key in
// brackets before a trailing colon ("开始时间(&S):"). A text that has a
// mnemonic already is returned as it is.
QString WithMnemonic(const QString& text, const QString& keys);
// `text` without its mnemonic marker, "(&S)" or "&", and "&&" read as "&".
QString StripMnemonic(const QString& text);
// A caption as a name: no mnemonic, no trailing colon (ASCII or full-width),
// no trailing "..." and no surrounding blanks.
QString PlainCaption(const QString& caption);
// The label names the field: it becomes the label's buddy (its mnemonic
// focuses the field) and the field's accessible name is the label's caption.
void NameByLabel(QLabel* label, QWidget* field);
// Gives every combo box under `root` a name for its drop-down list: the
// combo box's own accessible name, else its buddy label's caption.
void NameComboLists(QWidget* root);
