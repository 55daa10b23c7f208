#pragma once
// The task page for keyboard and screen-reader users: every field named in
// the interface language (by its label where it has one), mnemonics on the
// labels, check boxes and buttons (the list's caption leads to the list), a tab order that follows the editor from
// top to bottom and then the list, and keys for the date fields: F4 or
// Alt+Down opens the calendar (Enter takes the day), Delete or Backspace
// clears the end.

//
// The page does not call this code: it registers itself with every task
// page (TfrmTimer::AddExtension) when the program starts.

class TfrmTimer;

// Run once the page has been created.
void SetupTimerPageAccess(TfrmTimer& page);
// Names the content field after its caption, which changes with the action.
void NameTimerContent(TfrmTimer& page);
