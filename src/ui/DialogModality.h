#pragma once
// Reminder windows stay usable while a dialog is open.
//
// A dialog run with exec() is modal to the whole application by default, which
// blocks every other window, the reminder windows among them: a shut-down
// countdown could then not be cancelled while, say, a delete question waits
// for an answer. Dialogs that belong to a window are made modal to that
// window only; reminder windows belong to none, so they keep taking clicks and
// keys. Dialogs without a parent stay modal to the application.

class QApplication;

// Installs the rule for every dialog the application shows.
void KeepReminderWindowsUsable(QApplication& app);
