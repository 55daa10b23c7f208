#pragma once
// Test double of IPowerActions: records the actions' names in order.

#include "PowerActions.h"

#include <QStringList>

class TFakePowerActions : public IPowerActions {
public:
    void Suspend() override { actions << QStringLiteral("Suspend"); }
    void PowerOff() override { actions << QStringLiteral("PowerOff"); }
    void Reboot() override { actions << QStringLiteral("Reboot"); }
    void LogOff() override { actions << QStringLiteral("LogOff"); }
    void Lock() override { actions << QStringLiteral("Lock"); }

    QStringList actions;
};
