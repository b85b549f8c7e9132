#include "tests/common/context_menu.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

bool ChooseFromContextMenu(QWidget* widget, const QString& item)
{
    bool found = false;
    QTimer chooser; // runs inside the menu's own event loop; gone with this call
    chooser.setSingleShot(true);
    QObject::connect(&chooser, &QTimer::timeout, [&found, &item] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                if (action->text() == item) {
                    found = true;
                    action->trigger();
                }
            menu->close();
        }
    });
    chooser.start(50);
    emit widget->customContextMenuRequested(QPoint(10, 10));
    return found;
}
