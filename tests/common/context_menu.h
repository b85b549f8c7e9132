#pragma once
#include <QString>

class QWidget;

// Opens the context menu a right click on `widget` opens (its
// customContextMenuRequested) and triggers the item named `item`. Returns
// whether the menu had it.
bool ChooseFromContextMenu(QWidget* widget, const QString& item);
// The same for an item of the submenu named `submenu` ("行尾", "加 CR").
bool ChooseFromContextMenu(QWidget* widget, const QString& submenu, const QString& item);
