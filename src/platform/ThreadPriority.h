#pragma once
// Priority of helper threads started beside the window's thread.

// Gives the calling thread the lowest scheduling priority (nice 19). Start-up
// work done beside the window's thread then takes a processor only while the
// window's thread and the display server leave one idle; on a machine with
// two processors it would otherwise slow the display server the window
// waits for.
void LowerThreadPriority();
