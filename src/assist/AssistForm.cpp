/*
 * Builds the companion window as a word-wrapped message label above a progress bar running from 0
 * to 100, and ShowStep updates both in place.
 */
#include "AssistForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

TfrmAssist::TfrmAssist(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAssist"));
    setWindowTitle(title);
    // Without a close-button hint the title bar shows no close button, so together with the empty
    // reject() the user cannot dismiss the window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    lblMsg->setMinimumWidth(420);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(lblMsg);
    layout->addWidget(pbProgress);
}

void TfrmAssist::ShowStep(const QString& text, int percent) {
    // The label and its accessible name are reset only when the text changes, so repeated progress
    // calls for one step leave them alone.
    if (lblMsg->text() != text) {
        lblMsg->setText(text);
        lblMsg->setAccessibleName(text);
    }
    // Out-of-range values are pinned, e.g. 130 shows 100 and -5 shows 0.
    pbProgress->setValue(std::clamp(percent, 0, 100));
}
