#pragma once
#include <QString>

class QWidget;

// Opens the context menu a right click on `widget` opens (its
// customContextMenuRequested) and triggers the item named `item`. Returns
// whether the menu had it.
bool ChooseFromContextMenu(QWidget* widget, const QString& item);
