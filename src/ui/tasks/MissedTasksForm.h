#pragma once
// The list of missed tasks: occurrences that were not carried out while the
// program was closed, the computer was off or asleep, or the clock jumped.
// One window, kept by its owner, collects them until the user closes it; a
// selected row can still be run from it.

#include "MissedTask.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// No Q_OBJECT: see MsgForm.h.
class TfrmMissedTasks : public QDialog {
public:
    explicit TfrmMissedTasks(QWidget* parent = nullptr);
    ~TfrmMissedTasks() override;

    QLabel* lblMissed = nullptr;
    QTreeWidget* lstMissed = nullptr; // columns: task, due, what it would have done
    QPushButton* btnRunNow = nullptr;
    QPushButton* btnClose = nullptr;

    // Called with a row's entry when the user runs it; the row is gone by then.
    std::function<void(const TMissedTask&)> OnRunNow;

    // Appends the entries not listed yet (same task number and due moment)
    // and shows the window; an open window is raised but not activated, so
    // that typing elsewhere goes on.
    void AddTasks(const std::vector<TMissedTask>& tasks);
    int Count() const;
    // The listed entries, in the order of the rows.
    const std::vector<TMissedTask>& Tasks() const { return m_tasks; }

    // Skin, fonts, texts and accessible names.
    void FormCreate();
    // Runs the selected row: removes it and hands it to OnRunNow; no row is
    // selected afterwards, and the window hides when no row is left.
    void btnRunNowClick();
    // Clears the list and hides the window.
    void btnCloseClick();

    // Escape and the title bar's close button act as Close.
    void reject() override;

private:
    void UpdateButtons();

    std::vector<TMissedTask> m_tasks;
};
