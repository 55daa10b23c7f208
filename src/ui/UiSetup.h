#pragma once
// Application-wide pieces of the user interface set up once at start:
// Qt's own texts (standard buttons, context menus) in the interface
// language, and how long hints stay up.

class QObject;

// Installs Qt's translations of its standard texts for the interface
// language (0 Chinese, 2 English); English needs none and removes them.
// False when the translation files are missing (the texts stay English).
bool InstallQtTranslations(int languageIndex);

// Keeps every hint up for the time in milliseconds held by the
// application's "hintHidePause" property (a widget's own hint duration
// wins). Call once after the application object exists.
void InstallHintPause(QObject* application);
