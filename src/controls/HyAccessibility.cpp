#include "HyAccessibility.h"

#include <QAccessible>

namespace {

TAccessReportHook& Hook() {
    static TAccessReportHook hook;
    return hook;
}

} // namespace

bool AccessReporting() {
    return Hook() || QAccessible::isActive();
}

void ReportAccessEvent(QAccessibleEvent* event) {
    if (Hook())
        Hook()(event);
    else
        QAccessible::updateAccessibility(event);
}

void SetAccessReportHook(TAccessReportHook hook) {
    Hook() = std::move(hook);
}
