#pragma once
// Qt's own texts in the window (the text boxes' edit menus, the file dialogs,
// the standard buttons) in Chinese, as the rest of the window speaks.

class QCoreApplication;

// Installs Qt's Chinese translations, from the folder Qt keeps them in
// (Debian's qt6-translations-l10n), into the application. False, leaving
// Qt's texts in English, when they are not there.
bool LoadQtChinese(QCoreApplication& app);
