#pragma once
// The reminder window for screen-reader and keyboard users. The window reads
// as an alert: its name is the caption, its description the title and the
// message, and when it appears (without taking the focus) it raises the
// accessibility alert event, so a reader speaks it. Once the user turns to
// it, Tab reaches its buttons, Escape cancels (or closes a window without
// buttons, as the window system's close does) and Enter confirms.

//
// The window does not call this code: it registers itself with every
// reminder window (TfrmMsg::AddExtension) when the program starts.

class TfrmMsg;

// Run once the window has been created.
void SetupMsgAccess(TfrmMsg& form);
// Run after the window was filled from a record.
void DescribeReminder(TfrmMsg& form);
