#include "Global.h"

#include "CommandPort.h"
#include "HyDataTable.h"

// ActivateRunningInstance lives apart from the rest of Global.cpp so that a
// program that never hands over (Assist) does not link the command port.

bool ActivateRunningInstance(const TRow* sharedRow, const QString& instanceTitle, int timeoutMs) {
    if (!sharedRow || sharedRow->CellCount() < 2) return false;
    bool ok = false;
    const quint32 handle = sharedRow->GetText(false, u',', 1, 2).toUInt(&ok);
    if (!ok || handle == 0) return false;
    const std::optional<QString> caption = QueryCommandPortCaption(handle, timeoutMs);
    if (!caption || !caption->contains(instanceTitle)) return false;
    return SendCommandPortCommand(handle, 1, 0, timeoutMs);
}
