#pragma once
// The program's main window.

#include "Global.h"

#include <QWidget>

class TCommandPort;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(const TSystemFacts& facts, QWidget* parent = nullptr);
    ~TfrmMain() override;

    TCommandPort* CommandPort() const { return m_port; }

public slots:
    // The command message: code 1 brings the window back to the front.
    void HandleCommand(int code, qint64 param);

private:
    void SaveState();

    TCommandPort* m_port = nullptr;
};
