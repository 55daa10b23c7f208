#pragma once
// How the program's own controls report to assistive technology. Qt sends
// an accessibility event only while a reader listens (QAccessible::isActive);
// the offscreen platform of the tests never has one, so a test may take the
// reports itself through a hook instead.

#include <functional>

class QAccessibleEvent;

using TAccessReportHook = std::function<void(QAccessibleEvent* event)>;

// True when a report would reach anyone: a reader listens or a hook is set.
bool AccessReporting();
// Hands the event to the hook when one is set, else to Qt's accessibility.
void ReportAccessEvent(QAccessibleEvent* event);
// Sets the hook that takes every report; an empty one restores Qt's.
void SetAccessReportHook(TAccessReportHook hook);
