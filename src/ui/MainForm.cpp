#include "MainForm.h"

#include "CommandPort.h"
#include "HyMsgText.h"
#include "Settings.h"

#include <QLabel>
#include <QVBoxLayout>

TfrmMain::TfrmMain(const TSystemFacts& facts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMain"));
    TGlobal& g = Global();

    // The command port's number is this window's handle for other processes.
    m_port = new TCommandPort(this);
    const quint32 handle = m_port->Listen();
    PrepareSharedValues(g, handle, facts);
    ApplyFirstRunDefaults(g);
    SetMsgLanguage(g.languageIndex);
    LoadMsgText();

    // The caption is the product title; a second start finds this instance
    // by the instance title inside it.
    QString title = MsgText(1, 125);
    if (!title.contains(g.instanceTitle)) title = g.instanceTitle;
    setWindowTitle(title);
    m_port->captionProvider = [this] { return windowTitle(); };
    connect(m_port, &TCommandPort::commandReceived, this, &TfrmMain::HandleCommand);
    if (handle != 0) {
        try {
            UpdateSharedCells(g.sharedTableFile, g.programKey, 1, QString::number(handle));
        } catch (const EFileError&) {
            // Without the shared table a second start cannot find this one;
            // the program itself works on.
        }
    }

    resize(g.defaultWindowSize);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(title, this);
    caption->setAlignment(Qt::AlignCenter);
    QFont font = caption->font();
    font.setPointSize(font.pointSize() + 8);
    caption->setFont(font);
    layout->addWidget(caption);
}

TfrmMain::~TfrmMain() {
    SaveState();
}

void TfrmMain::SaveState() {
    try {
        SaveSettings(Global());
    } catch (const EFileError&) {
    }
}

void TfrmMain::HandleCommand(int code, qint64 /*param*/) {
    if (code == 1) {
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
    }
}
