#pragma once
// The two system dialogs the helpers show: an information box and a folder
// chooser. The widget layer provides the real ones; tests use a fake.

#include <QString>

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;
    // Shows the text with an information icon and an OK button and waits for
    // the user; an empty caption means the application's title.
    virtual void InformationBox(const QString& text, const QString& caption) = 0;
    // Lets the user pick an existing folder, starting in `startFolder` (or
    // the home folder when it is empty); empty when cancelled.
    virtual QString ChooseFolder(const QString& title, const QString& startFolder) = 0;
};
