#include "MainForm.h"

#include <QLabel>
#include <QVBoxLayout>

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quintor Orbalume"));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Quintor Orbalume"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 8);
    title->setFont(font);
    layout->addWidget(title);
}
